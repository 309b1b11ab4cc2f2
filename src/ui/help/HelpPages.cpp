#include "ui/help/HelpPages.h"

#include <QGroupBox>
#include <QRadioButton>

#include "ui/help/HelpBrowser.h"
#include "ui/help/HelpFile.h"
#include "ui/help/HelpHeldCopy.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws::help {

const std::vector<Topic>& knowledgeTopics() {
    static const std::vector<Topic> topics = {
        {"参考值单选框", "参考值", "/参考值.htm", 56}, {"头颅单选框", "头颅", "/头颅.htm", 133},
        {"颈部单选框", "颈部", "/颈部.htm", 201},     {"胸部单选框", "胸部", "/胸部.htm", 269},
        {"腹部单选框", "腹部", "/腹部.htm", 337},     {"外阴单选框", "外阴", "/外阴.htm", 405},
        {"四肢单选框", "四肢", "/四肢.htm", 473},     {"体表单选框", "体表", "/体表.htm", 541},
        {"妇科单选框", "妇科", "/妇科.htm", 609},     {"孕产单选框", "孕产", "/孕产.htm", 677},
    };
    return topics;
}

const std::vector<Topic>& helpTopics() {
    static const std::vector<Topic> topics = {
        {"欢迎使用单选框", "欢迎使用", "/帮助首页.htm", 36},
        {"设备连接单选框", "设备连接", "/物理连接.htm", 140},
        {"使用方法单选框", "软件使用", "/软件使用.htm", 244},
        {"技术支持单选框", "技术支持", "/技术支持.htm", 350},
        {"其他软件单选框", "其他软件", "/其他软件.htm", 458},
    };
    return topics;
}

// ui_ is const and is built here. build() uses w_, which is declared before ui_ and so is already
// bound.
HelpPages::HelpPages(MainWindow& w)
    : QObject(&w), w_(w),
      ui_{build(MainWindow::KnowledgePageIndex, "分组框1", QStringLiteral("选项"), 44, "知识超文本浏览框", 120, 540,
                knowledgeTopics()),
          build(MainWindow::HelpPageIndex, "分组框2", QStringLiteral("帮助"), 40, "帮助超文本浏览框", 116, 544,
                helpTopics())} {
    setObjectName(QStringLiteral("知识帮助页控制"));
    // Each page change reaches pageOpened, which ignores pages other than 4 and 5.
    connect(&w, &MainWindow::pageChanged, this, &HelpPages::pageOpened);
}

HelpPageControls HelpPages::build(int pageIndex, const char* groupName, const QString& groupCaption, int groupY,
                                  const char* browserName, int browserY, int browserHeight,
                                  const std::vector<Topic>& topics) {
    HelpPageControls ui;
    QWidget* page = w_.page(pageIndex);
    auto* group = ui.group = named(new QGroupBox(groupCaption, page), groupName);
    // groupY and browserY are given in window coordinates and moved up by kPageTop into the page's
    // coordinates.
    group->setGeometry(23, groupY - kPageTop, 944, 56);
    auto* browser = ui.browser = named(new HelpBrowser(page), browserName);
    // The expected digest is the held copy's MD5, so the browser opens only a file identical to
    // the embedded copy.
    browser->setExpectedDigest(QString::fromLatin1(heldDigest().data(), static_cast<qsizetype>(heldDigest().size())));
    browser->setGeometry(23, browserY - kPageTop, 944, browserHeight);
    for (const Topic& t : topics) {
        auto* button = new QRadioButton(QString::fromUtf8(t.caption), group);
        button->setObjectName(QString::fromUtf8(t.button));
        button->setGeometry(t.x, 22, 90, 24);
        ui.topics.push_back(button);
        const QString pagePath = QString::fromUtf8(t.page);
        // A click shows the page at once, without checking the file.
        connect(button, &QRadioButton::clicked, this,
                [this, browser, pagePath] { show(browser, helpFile(), pagePath); });
    }
    // The first topic is chosen when the page is first opened.
    ui.topics.front()->setChecked(true);
    return ui;
}

// A null browser gives false and shows nothing.
bool HelpPages::show(HelpBrowser* browser, const std::string& helpFile, const QString& page) {
    if (!browser) return false;
    return browser->showPage(qs(helpFile), page);
}

std::string HelpPages::helpFile() const {
    // Before any page has been opened, helpFile_ is empty and the run-folder path is used without
    // a check.
    return helpFile_.empty() ? helpFilePath(w_.state().runDirectory) : helpFile_;
}

void HelpPages::pageOpened(int index) {
    const std::vector<Topic>* topics = nullptr;
    const HelpPageControls* ui = nullptr;
    if (index == MainWindow::KnowledgePageIndex) {
        topics = &knowledgeTopics();
        ui = &ui_.knowledge;
    } else if (index == MainWindow::HelpPageIndex) {
        topics = &helpTopics();
        ui = &ui_.help;
    } else {
        return;
    }
    // The file is chosen again, and may be rewritten, each time either page is opened.
    helpFile_ = HelpFile::fileToShow(w_.state().runDirectory, w_.state().installedDataDirectory);
    // Relies on ui->topics having the same order as the topic table: the first checked button's
    // page is shown, and nothing is shown when none is checked.
    for (std::size_t i = 0; i < topics->size(); ++i) {
        if (ui->topics[i]->isChecked()) {
            show(ui->browser, helpFile_, QString::fromUtf8((*topics)[i].page));
            return;
        }
    }
}

// The object is parented to the window, which owns and deletes it; the pointer is not kept.
void attachHelpPages(MainWindow& w) {
    new HelpPages(w);
}

}  // namespace usws::help
