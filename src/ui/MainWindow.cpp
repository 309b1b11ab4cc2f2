#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "records/ExamDatabase.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/login/LoginPage.h"
#include "ui/records/RecordsPage.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

MainWindow::MainWindow(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), store_(std::make_unique<records::RecordStore>()) {
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("澄影超声工作站 V3.1"));
    // Outer 1002 x 719 at 50,50 on the old desktop; the client area is what we control here.
    setGeometry(50, 50, 994, 687);
    setFixedSize(994, 687);

    tabs_ = usws::named(new QTabWidget(this), "高级选择夹1");
    tabs_->setGeometry(4, 4, 988, 679);
    tabs_->addTab(new LoginPage(this), QStringLiteral("登录"));
    tabs_->addTab(new DiagnosisPage(this), QStringLiteral("诊断"));
    tabs_->addTab(new RecordsPage(this), QStringLiteral("记录"));
    tabs_->addTab(wrapSettingsPage(new SettingsPage, this), QStringLiteral("设置"));
    auto* knowledge = new QWidget(this);
    knowledge->setObjectName(QStringLiteral("知识页"));
    tabs_->addTab(knowledge, QStringLiteral("知识"));
    auto* help = new QWidget(this);
    help->setObjectName(QStringLiteral("帮助页"));
    tabs_->addTab(help, QStringLiteral("帮助"));
    for (int i = DiagnosisPageIndex; i <= KnowledgePageIndex; ++i) tabs_->setTabVisible(i, false);

    // The hint line lies to the right of the page tabs, above the page control.
    hint_ = new HintLine(this);
    hint_->setGeometry(368, 4, 620, 20);
    hint_->raise();

    // The hotkey's receiver on the old desktop; kept hidden so its name still exists.
    auto* reflect = usws::named(new QLabel(this), "反射标签");
    reflect->hide();

    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::onCurrentChanged);
}

MainWindow::~MainWindow() = default;

void MainWindow::unlockWorkPages() {
    for (int i = DiagnosisPageIndex; i <= KnowledgePageIndex; ++i) tabs_->setTabVisible(i, true);
    tabs_->setCurrentIndex(DiagnosisPageIndex);
}

void MainWindow::lockWorkPages() {
    for (int i = KnowledgePageIndex; i >= DiagnosisPageIndex; --i) tabs_->setTabVisible(i, false);
}

bool MainWindow::workPagesVisible() const { return tabs_->isTabVisible(DiagnosisPageIndex); }

void MainWindow::onCurrentChanged(int index) {
    if (index == LoginPageIndex && state_.loggedIn) {
        lockWorkPages();
        if (auto* pw = named<QLineEdit>("登陆码编辑框")) pw->setFocus();
    } else if (index == RecordsPageIndex) {
        if (auto* results = named<QWidget>("搜索结果超级列表框")) results->setFocus();
    } else if (index == SettingsPageIndex) {
        if (auto* paper = named<QComboBox>("报告单纸张组合框"))
            paper->setCurrentIndex(state_.paperSize == PaperSize::PaperA4 ? 1 : 0);
    }
    emit pageChanged(index);
    hint_->show(QString());
}

bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !activatedOnce_) {
        activatedOnce_ = true;
        emit firstActivated();
        if (auto* pw = named<QLineEdit>("登陆码编辑框")) pw->setFocus();
    }
    return QWidget::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    emit closing();  // closing is always allowed
    e->accept();
}

}  // namespace usws
