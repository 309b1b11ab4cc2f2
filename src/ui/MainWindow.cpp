#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>

#include "records/ExamDatabase.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/login/LoginPage.h"
#include "ui/records/RecordsPage.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {
const char* const kWorkPageCaptions[] = {"诊断", "记录", "设置"};
}

MainWindow::MainWindow(AppState& state, QWidget* parent, Build build)
    : QWidget(parent), state_(state), store_(std::make_unique<records::RecordStore>()) {
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("澄影超声工作站 V3.1"));
    // Outer 1002 x 719 at 50,50 on the old desktop; the client area is what we control here.
    setGeometry(50, 50, 994, 687);
    setFixedSize(994, 687);

    auto* tabs = ui_.pages = usws::named(new QTabWidget(this), "高级选择夹1");
    tabs->setGeometry(4, 4, 988, 679);
    auto* login = new LoginPage(this);
    ui_.login = login->controls();
    tabs->addTab(login, QStringLiteral("登录"));
    workPagesBuilt_ = build == Build::Whole;
    for (int i = DiagnosisPageIndex; i <= SettingsPageIndex; ++i)
        tabs->addTab(workPagesBuilt_ ? makeWorkPage(i) : new QWidget(this), QString::fromUtf8(kWorkPageCaptions[i - 1]));
    ui_.knowledgePage = new QWidget(this);
    ui_.knowledgePage->setObjectName(QStringLiteral("知识页"));
    tabs->addTab(ui_.knowledgePage, QStringLiteral("知识"));
    ui_.helpPage = new QWidget(this);
    ui_.helpPage->setObjectName(QStringLiteral("帮助页"));
    tabs->addTab(ui_.helpPage, QStringLiteral("帮助"));
    for (int i = DiagnosisPageIndex; i <= KnowledgePageIndex; ++i) tabs->setTabVisible(i, false);

    // The hint line lies to the right of the page tabs, above the page control.
    ui_.hint = new HintLine(this);
    ui_.hint->setGeometry(368, 4, 620, 20);
    ui_.hint->raise();

    // The hotkey's receiver on the old desktop; kept hidden so its name still exists.
    auto* reflect = usws::named(new QLabel(this), "反射标签");
    reflect->hide();

    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::onCurrentChanged);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeWorkPage(int index) {
    switch (index) {
    case DiagnosisPageIndex: {
        auto* diagnosis = new DiagnosisPage(this);
        ui_.diagnosis = diagnosis->controls();
        return diagnosis;
    }
    case RecordsPageIndex: {
        auto* records = new RecordsPage(this);
        ui_.records = records->controls();
        return records;
    }
    default:
        ui_.settingsPage = new SettingsPage;
        ui_.settings = ui_.settingsPage->controls();
        return wrapSettingsPage(ui_.settingsPage, this);
    }
}

void MainWindow::buildWorkPages() {
    if (workPagesBuilt_) return;
    workPagesBuilt_ = true;
    // The swap changes neither the current page nor what the page control announces.
    const QSignalBlocker quiet(ui_.pages);
    for (int i = DiagnosisPageIndex; i <= SettingsPageIndex; ++i) {
        QWidget* empty = ui_.pages->widget(i);
        const bool visible = ui_.pages->isTabVisible(i);
        QWidget* page = makeWorkPage(i);
        ui_.pages->removeTab(i);
        delete empty;
        ui_.pages->insertTab(i, page, QString::fromUtf8(kWorkPageCaptions[i - 1]));
        ui_.pages->setTabVisible(i, visible);
    }
}

void MainWindow::releaseFirstActivation() {
    holdActivation_ = false;
    if (activationHeld_) {
        activationHeld_ = false;
        emit firstActivated();
    }
}

void MainWindow::unlockWorkPages() {
    for (int i = DiagnosisPageIndex; i <= KnowledgePageIndex; ++i) ui_.pages->setTabVisible(i, true);
    ui_.pages->setCurrentIndex(DiagnosisPageIndex);
}

void MainWindow::lockWorkPages() {
    for (int i = KnowledgePageIndex; i >= DiagnosisPageIndex; --i) ui_.pages->setTabVisible(i, false);
}

bool MainWindow::workPagesVisible() const { return ui_.pages->isTabVisible(DiagnosisPageIndex); }

void MainWindow::onCurrentChanged(int index) {
    if (index == LoginPageIndex && state_.loggedIn) {
        lockWorkPages();
        ui_.login.password->setFocus();
    } else if (index == RecordsPageIndex) {
        if (recordsFocus_) recordsFocus_->setFocus();
    } else if (index == SettingsPageIndex) {
        ui_.settings.paper->setCurrentIndex(state_.paperSize == PaperSize::PaperA4 ? 1 : 0);
    }
    emit pageChanged(index);
    ui_.hint->show(QString());
}

void MainWindow::setTabCycle(int page, QList<QWidget*> order) {
    if (page >= 0 && page <= HelpPageIndex) tabCycles_[page] = std::move(order);
}

bool MainWindow::moveFocus(bool next) {
    const QList<QWidget*>& cycle = tabCycles_[ui_.pages->currentIndex()];
    QWidget* f = QApplication::focusWidget();
    if (cycle.isEmpty() || !f) return false;
    qsizetype at = cycle.indexOf(f);
    for (qsizetype i = 0; at < 0 && i < cycle.size(); ++i)
        if (cycle[i]->isAncestorOf(f)) at = i;
    if (at < 0) return false;
    const qsizetype n = cycle.size();
    for (qsizetype step = 1; step < n; ++step) {
        QWidget* c = cycle[((at + (next ? step : -step)) % n + n) % n];
        if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            c->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// Qt's own walk through the focus chain stops at windows parented to this one (menus, the template
// window) and leaves the focus on the last control; the page's cycle goes round.
bool MainWindow::focusNextPrevChild(bool next) { return moveFocus(next) || QWidget::focusNextPrevChild(next); }

bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !activatedOnce_) {
        activatedOnce_ = true;
        if (holdActivation_)
            activationHeld_ = true;
        else
            emit firstActivated();
        ui_.login.password->setFocus();
    }
    return QWidget::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    for (const auto& check : closeChecks_)
        if (!check()) {
            e->ignore();
            return;
        }
    emit closing();
    e->accept();
}

}  // namespace usws
