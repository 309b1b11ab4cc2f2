#pragma once
#include <QList>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "settings/AppState.h"
#include "ui/HintLine.h"
#include "ui/diagnosis/DiagnosisControls.h"
#include "ui/login/LoginControls.h"
#include "ui/records/RecordsControls.h"
#include "ui/settings/SettingsControls.h"

namespace usws {

namespace records {
class RecordStore;
}

class SettingsPage;

// What the main window and its pages build: controllers take the part they work on.
struct MainWindowControls {
    QTabWidget* pages = nullptr;         // 高级选择夹1
    HintLine* hint = nullptr;
    LoginControls login;                 // page 0 "登录"
    DiagnosisControls diagnosis;         // page 1 "诊断"
    RecordsControls records;             // page 2 "记录"
    SettingsControls settings;           // page 3 "设置"
    SettingsPage* settingsPage = nullptr;  // groups of other subsystems are added to it
    QWidget* knowledgePage = nullptr;    // 知识页
    QWidget* helpPage = nullptr;         // 帮助页
};

// The main window "澄影超声工作站 V3.1": the page control "高级选择夹1" with its six pages and the
// HintLine. Subsystems attach their behaviour to the controls() in attachControllers
// (AttachControllers.cpp).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum Page { LoginPageIndex = 0, DiagnosisPageIndex, RecordsPageIndex, SettingsPageIndex, KnowledgePageIndex,
                HelpPageIndex };

    // Whole: every page built at once. LoginFirst: pages 1 to 3 ("诊断", "记录", "设置") stand empty
    // until buildWorkPages, so that a start paints the login page without waiting for them.
    enum class Build { Whole, LoginFirst };
    explicit MainWindow(AppState& state, QWidget* parent = nullptr, Build build = Build::Whole);
    ~MainWindow() override;

    // Puts the real pages 1 to 3 in place of the empty ones (tab captions and visibility kept), and
    // fills their controls(); nothing when they are built already.
    void buildWorkPages();
    bool workPagesBuilt() const { return workPagesBuilt_; }

    // While held, the first activation is remembered instead of announced: what acts on it
    // (firstActivated) may be attached after the window was shown. Releasing announces a held one.
    void holdFirstActivation() { holdActivation_ = true; }
    void releaseFirstActivation();

    AppState& state() { return state_; }
    // The process's record store: the open tables ("超声库" after login, "临时库") and the
    // examination database. Login, the records page, filing, printing and export all use this one.
    records::RecordStore& store() { return *store_; }
    HintLine* hintLine() const { return ui_.hint; }
    QTabWidget* pages() const { return ui_.pages; }
    QWidget* page(int index) const { return ui_.pages->widget(index); }
    const MainWindowControls& controls() const { return ui_; }

    // The control that takes the focus when page 2 "记录" is opened (the search results, built when
    // the record store's user interface attaches).
    void setRecordsPageFocus(QWidget* control) { recordsFocus_ = control; }

    // The Tab cycle of a page: the page tabs, then the page's controls in order (attachKeyboard).
    void setTabCycle(int page, QList<QWidget*> order);
    // Tab (next) or Shift+Tab: the focus to the next control of the current page's cycle that can
    // take it, round from the last to the first; false when the focus is not in the cycle.
    bool moveFocus(bool next);

    // After a successful login: pages 1 to 4 shown, "诊断" current.
    void unlockWorkPages();
    // Pages 4, 3, 2 and 1 hidden; "帮助" stays.
    void lockWorkPages();
    bool workPagesVisible() const;

    // Asked, in the order added, when the window is to close; one answering false keeps it open
    // (work that would be lost says so first).
    void addCloseCheck(std::function<bool()> check) { closeChecks_.push_back(std::move(check)); }

signals:
    // The page control changed its current page (after the page-change rules ran).
    void pageChanged(int index);
    // The window was activated for the first time (video start, focus to the password box).
    void firstActivated();
    // The system-wide F4 hotkey was pressed.
    void hotkeyPressed();
    // A login succeeded (emitted by the login logic; pages already unlocked).
    void loggedIn();
    // The window is about to close (capture drivers disconnect here).
    void closing();

protected:
    bool event(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void onCurrentChanged(int index);
    QWidget* makeWorkPage(int index);

    AppState& state_;
    std::unique_ptr<records::RecordStore> store_;
    MainWindowControls ui_;
    QPointer<QWidget> recordsFocus_;
    QList<QWidget*> tabCycles_[HelpPageIndex + 1];
    bool activatedOnce_ = false;
    bool holdActivation_ = false;
    bool activationHeld_ = false;
    bool workPagesBuilt_ = false;
    std::vector<std::function<bool()>> closeChecks_;
};

}  // namespace usws
