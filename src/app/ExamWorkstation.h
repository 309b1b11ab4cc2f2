#pragma once
#include <QObject>

class QApplication;
class QCoreApplication;
class QTranslator;

#include <memory>
#include <string>

#include "settings/AppState.h"
#include "ui/AttachControllers.h"

namespace usws {

class MainWindow;

// Where the workstation keeps its files. Production derives them from the program file and the
// desktop; tests pass their own folders.
struct StartOptions {
    std::string programPath;         // the program file, for the desktop launcher
    std::string runDirectory;        // set.dll, 个人模板.txt, the auxiliary tables
    std::string desktopDirectory;    // the launcher and the image folder
    std::string documentsDirectory;  // where file dialogs start
    std::string tempDirectory;       // the single-instance marker when there is no runtime folder
    std::string runtimeDirectory;    // $XDG_RUNTIME_DIR: the single-instance marker
    std::string installedDataDirectory;  // <prefix>/share/usws of an installed program, else empty
    bool registerHotkey = true;
    bool showWindow = true;
};

// The folders of a normal run: runDirectory is the program's folder when writable, else the per-user
// data folder; desktop, documents and temp from the desktop environment; the single-instance marker in
// $XDG_RUNTIME_DIR (else the temporary folder).
StartOptions defaultStartOptions();

// <prefix>/share/usws when programDir is <prefix>/bin of an installed program (a package, `cmake
// --install`, a package unpacked with `dpkg-deb -x`), else empty.
std::string installedDataDirectory(const QString& programDir);

// Where set.dll and the other per-user files go for a program in programDir: the program's own folder
// when it is writable and not an installed layout (a build tree, an unpacked folder), else perUserDir.
// An installed program never writes beside itself, even when run by root, who may write to /usr/bin.
std::string chooseRunDirectory(const QString& programDir, const QString& perUserDir);

// The name of the program's icon in the icon theme (the menu entry's and the launcher's Icon=).
extern const char* const kIconName;
// The launcher's Categories=, the same as the menu entry's (data/desktop/usws.desktop.in).
extern const char* const kDesktopCategories;

// The application object: owns AppState and the main window, runs start-up and shutdown.
class ExamWorkstation : public QObject {
    Q_OBJECT
public:
    explicit ExamWorkstation(StartOptions options);
    ~ExamWorkstation() override;

    // MarkerBlocked: the marker's name is taken by something that is not this user's regular file
    // (another account's marker, a symlink); the program does not start and says so.
    enum class StartResult { Started, SecondInstance, MarkerBlocked };
    // Start-up in order: single instance, settings into AppState and the controls, the launcher,
    // the scratch table, the hotkey, the window shown. A second instance stops before any window.
    StartResult start();
    // The rest of a start whose window was shown with the login page only: the work pages, the
    // scratch table, the controllers, the hotkey. Runs by itself once the window has been painted
    // (at the latest kFinishAfterMs after start); at once when called earlier. Once.
    void finishStart();
    bool startFinished() const { return finished_; }
    static constexpr int kFinishAfterMs = 500;
    // Closes every table and deletes the auxiliary tables. Safe to call twice.
    void shutdown();

    AppState& state() { return state_; }
    MainWindow* window() { return window_.get(); }
    // What attachControllers made (empty before start).
    const AttachedControllers& controllers() const { return controllers_; }
    const StartOptions& options() const { return options_; }
    // cyusws.txt in the runtime folder, else cyusws-<uid>.txt in the temporary folder.
    std::string markerPath() const;

signals:
    // The window shown by start() has been painted once (the rest of the start follows at once).
    void firstPainted();
    // Everything of the start is in place (controllers attached).
    void started();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    StartResult takeSingleInstanceMarker();
    void writeLauncherIfMissing();

    StartOptions options_;
    AppState state_;
    std::unique_ptr<MainWindow> window_;
    AttachedControllers controllers_;
    int markerFd_ = -1;
    bool shutDown_ = false;
    bool finished_ = false;
};

// Reads set.dll into AppState and pushes the values into the window's controls (start-up steps
// that need no other subsystem). Clamped capture-region values are written back.
void applySettingsAtStart(AppState& state, MainWindow& w);
// Its two halves: what the login page shows, and what the work pages show.
void applyLoginSettingsAtStart(AppState& state, MainWindow& w);
void applyWorkSettingsAtStart(AppState& state, MainWindow& w);

// Installs Qt's own Chinese translations (qtbase) from Qt's translations folder; nullptr when they
// are missing (Qt's dialogs then stay in English).
QTranslator* installQtTranslations(QCoreApplication& app);
// Application name, the window font and Qt's translations (the installed translator is returned);
// no display name (Qt would add it to every title).
QTranslator* setUpApplication(QApplication& app);
// What the start says when the marker is blocked.
std::string markerBlockedText(const std::string& marker);

// The process entry: QApplication, start-up, event loop, shutdown. Returns the exit code.
int runWorkstation(int argc, char** argv);

}  // namespace usws
