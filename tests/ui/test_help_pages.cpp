// Pages 4 "知识" and 5 "帮助": their topics, the help-file check on opening and the browsers.
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

#include "support/TestSupport.h"
#include "app/ExamWorkstation.h"
#include "common/AtomicFile.h"
#include "ui/help/HelpBrowser.h"
#include "ui/help/HelpFile.h"
#include "ui/help/HelpHeldCopy.h"
#include "ui/help/HelpPages.h"
#include "support/WorkstationFixture.h"
#include "ui/MainWindow.h"

namespace usws::test {
namespace {

using help::HelpBrowser;

// Fixture for the 知识 and 帮助 pages, built on the running workstation; helpFile() is the help file
// under the run directory and heldCopy() is the content it should be restored to.
class HelpPagesTest : public WorkstationTest {
protected:
    void SetUp() override {
        WorkstationTest::SetUp();
        start();
        // Work pages are unlocked so that the tests can switch straight to pages 4 and 5.
        resetSeams();
        window().unlockWorkPages();
    }
    std::string helpFile() const { return help::helpFilePath(path("run")); }
    HelpBrowser* browser(int page) {
        return test::findNamed<HelpBrowser>(window(), page == MainWindow::KnowledgePageIndex ? "知识超文本浏览框" : "帮助超文本浏览框");
    }
    QRadioButton* radio(const char* name) { return test::findNamed<QRadioButton>(window(), name); }
    void openPage(int page) {
        // Moves to a different page first, 1 when the target is the login page and 0 otherwise, so
        // that setting the target index is a real change and the page's opening check runs each
        // time.
        window().pages()->setCurrentIndex(MainWindow::LoginPageIndex == page ? 1 : 0);
        window().unlockWorkPages();
        window().pages()->setCurrentIndex(page);
        ASSERT_EQ(window().pages()->currentIndex(), page);
    }
    // True only when the file on disk matches the held copy byte for byte, so both a missing file
    // and an altered one read as false.
    bool fileIsHeldCopy() { return readFile(helpFile()) == std::string(help::heldCopy()); }
};

TEST_F(HelpPagesTest, GroupsButtonsAndBrowsersInPlace) {
    struct PageLayout {
        int page;
        const char* group;
        const char* caption;
        QRect groupRect;
        const char* browserName;
        QRect browserRect;
        const std::vector<help::Topic>& topics;
    } pages[] = {
        {MainWindow::KnowledgePageIndex, "分组框1", "选项", {23, 20, 944, 56}, "知识超文本浏览框", {23, 96, 944, 540},
         help::knowledgeTopics()},
        {MainWindow::HelpPageIndex, "分组框2", "帮助", {23, 16, 944, 56}, "帮助超文本浏览框", {23, 92, 944, 544},
         help::helpTopics()},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.group);
        auto* group = test::findNamed<QGroupBox>(window(), p.group);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->parentWidget(), window().page(p.page));
        EXPECT_EQ(group->title(), QString::fromUtf8(p.caption));
        // Page widgets start below the tab row: the page control's y 44 is the page's y 20.
        EXPECT_EQ(group->geometry(), p.groupRect);
        auto* b = test::findNamed<HelpBrowser>(window(), p.browserName);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), p.browserRect);
        // Each page's buttons must sit left to right in table order, so every x must be strictly
        // greater than the one before it; -1 lets the first button pass.
        int lastX = -1;
        for (const auto& t : p.topics) {
            auto* r = radio(t.button);
            ASSERT_NE(r, nullptr) << t.button;
            EXPECT_EQ(r->parentWidget(), group);
            EXPECT_EQ(r->text(), QString::fromUtf8(t.caption));
            EXPECT_EQ(r->x(), t.x);
            EXPECT_GT(r->x(), lastX);
            lastX = r->x();
        }
    }
    // The layout tables above are checked one topic at a time, so the counts pin how many topics
    // there must be: 10 for 知识 and 5 for 帮助.
    EXPECT_EQ(help::knowledgeTopics().size(), 10u);
    EXPECT_EQ(help::helpTopics().size(), 5u);
}

TEST_F(HelpPagesTest, OpeningAPageRestoresAMissingHelpFileAndShowsTheCheckedTopic) {
    removeFile(helpFile());
    openPage(MainWindow::HelpPageIndex);
    EXPECT_TRUE(fileIsHeldCopy());
    EXPECT_EQ(browser(MainWindow::HelpPageIndex)->currentPage(), QStringLiteral("/帮助首页.htm"));

    // Second round: with 孕产 checked before the page opens, the restored file must open at that
    // topic instead of the first one.
    removeFile(helpFile());
    radio("孕产单选框")->setChecked(true);
    openPage(MainWindow::KnowledgePageIndex);
    EXPECT_TRUE(fileIsHeldCopy());
    EXPECT_EQ(browser(MainWindow::KnowledgePageIndex)->currentPage(), QStringLiteral("/孕产.htm"));
    EXPECT_TRUE(browser(MainWindow::KnowledgePageIndex)->toPlainText().contains(QStringLiteral("羊水指数")));
}

TEST_F(HelpPagesTest, AlteredFileIsReplacedWhenThePageOpensNotOnAClick) {
    openPage(MainWindow::KnowledgePageIndex);
    // Altering the file after the page is open shows that a click does not check the file: the
    // altered content stays and the browser reports that it cannot open the help file.
    writeFile(helpFile(), "被替换的文件");
    QTest::mouseClick(radio("腹部单选框"), Qt::LeftButton);
    EXPECT_EQ(readFile(helpFile()), "被替换的文件");
    EXPECT_TRUE(browser(MainWindow::KnowledgePageIndex)->toPlainText().startsWith(QStringLiteral("无法打开帮助文件：")));

    // Reopening the page restores the file, and the browser still shows 腹部, the topic clicked
    // while the file was altered.
    openPage(MainWindow::KnowledgePageIndex);
    EXPECT_TRUE(fileIsHeldCopy());
    EXPECT_EQ(browser(MainWindow::KnowledgePageIndex)->currentPage(), QStringLiteral("/腹部.htm"));
}

TEST_F(HelpPagesTest, EveryButtonShowsItsPage) {
    openPage(MainWindow::HelpPageIndex);
    for (const auto& [page, topics] : {std::pair{MainWindow::KnowledgePageIndex, &help::knowledgeTopics()},
                                       std::pair{MainWindow::HelpPageIndex, &help::helpTopics()}}) {
        for (const auto& t : *topics) {
            SCOPED_TRACE(t.button);
            QTest::mouseClick(radio(t.button), Qt::LeftButton);
            EXPECT_TRUE(radio(t.button)->isChecked());
            EXPECT_EQ(browser(page)->currentPage(), QString::fromUtf8(t.page));
            // A topic page that the held copy lacks would show this text instead of failing
            // outright.
            EXPECT_FALSE(browser(page)->toPlainText().startsWith(QStringLiteral("帮助文件中没有此页")));
        }
    }
}

TEST_F(HelpPagesTest, NoCheckedButtonLeavesTheBrowserAsItIs) {
    for (const auto& t : help::knowledgeTopics()) {
        // Auto-exclusive buttons cannot be unchecked one by one, so exclusivity is turned off to
        // leave no topic checked.
        radio(t.button)->setAutoExclusive(false);
        radio(t.button)->setChecked(false);
    }
    browser(MainWindow::KnowledgePageIndex)->setPlainText(QStringLiteral("原来的内容"));
    removeFile(helpFile());
    openPage(MainWindow::KnowledgePageIndex);
    EXPECT_EQ(browser(MainWindow::KnowledgePageIndex)->toPlainText(), QStringLiteral("原来的内容"));
    // Without a checked topic the browser is left as it was, but opening the page still restores
    // the missing file.
    EXPECT_TRUE(fileIsHeldCopy()) << "the file is still checked";
}

}  // namespace
}  // namespace usws::test
