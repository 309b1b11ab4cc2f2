#include "app/ExamWorkstation.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <optional>
#include <vector>

#include "app/Hotkey.h"
#include "common/AtomicFile.h"
#include "common/Codes.h"
#include "common/Seams.h"
#include "common/StartupTrace.h"
#include "common/Text.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"
#include "records/ScratchTable.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "templates/TemplateDefaults.h"
#include "ui/backup/BackupController.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/login/LoginController.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"
#include "ui/settings/WindowScale.h"

namespace usws {

const char* const kIconName = USWS_APP_ID;
const char* const kDesktopCategories = "Science;MedicalSoftware;";

std::string installedDataDirectory(const QString& programDir) {
    const QDir bin(programDir);
    if (bin.dirName() != QLatin1String("bin")) return {};
    const QFileInfo data(bin.absoluteFilePath(QStringLiteral("../share/usws")));
    return data.isDir() ? ss(data.canonicalFilePath()) : std::string();
}

std::string chooseRunDirectory(const QString& programDir, const QString& perUserDir) {
    if (installedDataDirectory(programDir).empty() && QFileInfo(programDir).isWritable()) return ss(programDir);
    QDir().mkpath(perUserDir);
    return ss(perUserDir);
}

StartOptions defaultStartOptions() {
    StartOptions o;
    o.programPath = ss(QCoreApplication::applicationFilePath());
    const QString appDir = QCoreApplication::applicationDirPath();
    o.installedDataDirectory = installedDataDirectory(appDir);
    o.runDirectory = chooseRunDirectory(
        appDir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/usws"));
    o.desktopDirectory = ss(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    o.documentsDirectory = ss(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    o.tempDirectory = ss(QDir::tempPath());
    // The user's own runtime folder keeps the marker out of reach of other accounts.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir()) o.runtimeDirectory = runtime.toStdString();
    return o;
}

ExamWorkstation::ExamWorkstation(StartOptions options) : options_(std::move(options)) {}

ExamWorkstation::~ExamWorkstation() {
    shutdown();
    if (markerFd_ >= 0) ::close(markerFd_);
}

std::string ExamWorkstation::markerPath() const {
    // Without a runtime folder (su, runuser, cron) the temporary folder is shared by every account: the
    // marker's name carries the account's uid there, so one account's marker never stops another's start.
    if (options_.runtimeDirectory.empty())
        return options_.tempDirectory + "/cyusws-" + std::to_string(::geteuid()) + ".txt";
    return options_.runtimeDirectory + "/cyusws.txt";
}

ExamWorkstation::StartResult ExamWorkstation::takeSingleInstanceMarker() {
    // The marker stays on disk; the lock dies with the process, so a stale marker never blocks. In a
    // shared temporary folder the name may be taken by another account, or be a symlink planted to make
    // us truncate what it points to: the open follows no symlink, and only our own regular file is used.
    const std::string marker = markerPath();
    int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return StartResult::MarkerBlocked;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return StartResult::MarkerBlocked;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return StartResult::SecondInstance;
    }
    if (::ftruncate(fd, 0) != 0) {
        // An empty marker is tidier but not needed: the lock is what counts.
    }
    markerFd_ = fd;
    return StartResult::Started;
}

ExamWorkstation::StartResult ExamWorkstation::start() {
    // The marker comes first so that a second instance builds no window at all.
    if (StartResult r = takeSingleInstanceMarker(); r != StartResult::Started) return r;
    startupMark("marker");

    state_.runDirectory = options_.runDirectory;
    state_.desktopDirectory = options_.desktopDirectory;
    state_.documentsDirectory = options_.documentsDirectory;
    state_.tempDirectory = options_.tempDirectory;
    state_.installedDataDirectory = options_.installedDataDirectory;
    QDir().mkpath(qs(state_.runDirectory));
    // A shown window paints its login page first; the files a first start writes, the work pages,
    // the scratch table and the controllers follow once it is on the screen (before any input is
    // handled).
    const bool loginFirst = options_.showWindow;
    if (!loginFirst) templates::writeDefaultTemplateFileIfMissing(state_.templatePath());
    state_.derivePaths();
    window_ = std::make_unique<MainWindow>(state_, nullptr, loginFirst ? MainWindow::Build::LoginFirst
                                                                         : MainWindow::Build::Whole);
    startupMark("main window built");
    installDialogHandlers(window_.get());
    if (loginFirst) {
        applyLoginSettingsAtStart(state_, *window_);
        placeAccountRowFor(state_, window_->controls().login);
    } else {
        applySettingsAtStart(state_, *window_);
    }
    startupMark("settings applied");
    if (!loginFirst) {
        writeLauncherIfMissing();
        finishStart();
        return StartResult::Started;
    }
    // Centred and whole on the screen's free area; once the window manager has framed it the
    // real frame is known and the window is placed again with it.
    centreOnScreen(*window_);
    QObject::connect(window_.get(), &MainWindow::firstActivated, window_.get(),
                     [w = window_.get()] { centreOnScreen(*w); });
    window_->holdFirstActivation();
    window_->installEventFilter(this);
    window_->show();
    startupMark("shown");
    // Should no paint come (a window manager that keeps it unmapped), the start still finishes.
    QTimer::singleShot(kFinishAfterMs, this, [this] { finishStart(); });
    return StartResult::Started;
}

bool ExamWorkstation::eventFilter(QObject* o, QEvent* e) {
    if (o == window_.get() && e->type() == QEvent::Paint && !finished_) {
        window_->removeEventFilter(this);
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            emit firstPainted();
            finishStart();
        });
    }
    return QObject::eventFilter(o, e);
}

void ExamWorkstation::finishStart() {
    if (finished_ || !window_) return;
    finished_ = true;
    window_->removeEventFilter(this);
    if (!window_->workPagesBuilt()) {
        templates::writeDefaultTemplateFileIfMissing(state_.templatePath());
        writeLauncherIfMissing();
        startupMark("template file, launcher");
        window_->buildWorkPages();
        applyWorkSettingsAtStart(state_, *window_);
        startupMark("work pages built");
    }
    // The scratch table: created and current until a login opens "超声库"; nothing else uses it.
    records::createScratchTable(state_.scratchTablePath);
    window_->store().engine().open(state_.scratchTablePath, "临时库");
    startupMark("scratch table");
    controllers_ = attachControllers(*window_);
    startupMark("controllers attached");
    if (options_.registerHotkey)
        state_.hotkeyId = registerF4Hotkey(window_.get(), window_.get(), [w = window_.get()] { emit w->hotkeyPressed(); });
    window_->releaseFirstActivation();
    emit started();
}

void ExamWorkstation::writeLauncherIfMissing() {
    if (options_.desktopDirectory.empty() || options_.programPath.empty()) return;
    const QString desktop = qs(options_.desktopDirectory);
    const QString program = qs(options_.programPath);
    QDirIterator it(desktop, {QStringLiteral("*.desktop")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        QTextStream in(&f);
        while (!in.atEnd()) {
            QString line = in.readLine().trimmed();
            if (!line.startsWith(QLatin1String("Exec="))) continue;
            QString exec = line.mid(5).trimmed();
            QString target = exec.startsWith(QLatin1Char('"')) ? exec.mid(1, exec.indexOf(QLatin1Char('"'), 1) - 1)
                                                               : exec.section(QLatin1Char(' '), 0, 0);
            if (target == program) return;  // this program already has a launcher here
        }
    }
    QDir().mkpath(desktop);
    // Desktop Entry values escape backslashes and quotes; Exec quotes the program path.
    QString quoted = program;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    const QString text = QStringLiteral(
                             "[Desktop Entry]\nType=Application\nName=澄影超声工作站\nComment=超声图文报告工作站\n"
                             "Exec=\"%1\"\nPath=%2\nIcon=%3\nTerminal=false\nCategories=%4\n")
                             .arg(quoted, qs(state_.runDirectory), QString::fromUtf8(kIconName),
                                  QString::fromUtf8(kDesktopCategories));
    writeFileAtomically(ss(desktop + QStringLiteral("/澄影超声工作站.desktop")), ss(text), 0755);
}

void ExamWorkstation::shutdown() {
    if (shutDown_ || !window_) return;
    shutDown_ = true;
    finished_ = true;  // a start cut short is not finished afterwards
    if (controllers_.backup) controllers_.backup->atExit();  // the day's backup, before the database closes
    window_->store().closeAll();
    for (const char* base : {"/排序库", "/临时库"})
        for (const char* ext : {".edb", ".edt", ".edb-journal", ".edb-wal", ".edb-shm"})
            removeFile(state_.runDirectory + base + ext);
}

namespace {

int readInt(const std::string& file, const keys::SettingKey& key) {
    return static_cast<int>(parseLeadingInt(keys::read(file, key)));
}

// Appends without choosing: Qt selects the first item added to an empty combo box, which would put
// a department or doctor on every new patient's form unasked.
void fillAppend(QComboBox* c, const std::vector<std::string>& items) {
    const int selected = c->currentIndex();
    for (const auto& i : items) c->addItem(qs(i));
    c->setCurrentIndex(selected);
}

}  // namespace

void applySettingsAtStart(AppState& st, MainWindow& w) {
    applyLoginSettingsAtStart(st, w);
    applyWorkSettingsAtStart(st, w);
}

void applyLoginSettingsAtStart(AppState& st, MainWindow& w) {
    const std::string set = st.settingsPath();
    const LoginControls& login = w.controls().login;

    QLineEdit* pw = login.password;
    auto showDbRow = [&] {
        for (QWidget* c : std::initializer_list<QWidget*>{login.databaseCaption, login.database, login.newDatabase,
                                                          login.browseDatabase})
            c->show();
    };
    if (keys::read(set, keys::kLoginPassword).empty()) {
        st.heldPassword.clear();
        pw->setEchoMode(QLineEdit::Normal);
        pw->setText(QStringLiteral("尚未设密码可直接登录"));
        showDbRow();
    } else {
        pw->setEchoMode(QLineEdit::Password);
    }

    const std::string db = keys::read(set, keys::kDatabase);
    if (!db.empty()) {
        login.database->setText(qs(containsIgnoreAsciiCase(db, ".edb") ? db : db + ".edb"));
    } else {
        login.database->setText(QStringLiteral("数据库未指定"));
        showDbRow();
        login.firstUse->show();
    }
}

void applyWorkSettingsAtStart(AppState& st, MainWindow& w) {
    const std::string set = st.settingsPath();
    const MainWindowControls& ui = w.controls();
    const DiagnosisControls& form = ui.diagnosis;
    const SettingsControls& page = ui.settings;

    st.departments = ini::listKeys(set, keys::kReferrersSection);
    for (QComboBox* c : {form.patient.department, page.departments, page.referrerDepartment, ui.records.exportDepartment})
        fillAppend(c, st.departments);

    st.examinerText = keys::read(set, keys::kExaminers);
    st.examiners = splitList(st.examinerText);
    for (QComboBox* c : {form.examiner, page.examiners}) fillAppend(c, st.examiners);

    const int kind = codes::addressKindOfSetting(keys::read(set, keys::kAddressKind));
    setAddressCaption(form.patient, kind >= 0 ? QString::fromUtf8(codes::kAddressKinds[std::size_t(kind)])
                                              : form.patient.addressCaption->text());

    int font = readInt(set, keys::kFontSize);
    if (font <= 0) font = 10;
    st.inputFontSize = font;
    for (QPlainTextEdit* e : {form.findings, form.impression, form.remark}) {
        QFont f = e->font();
        f.setPointSizeF(pointSize(font));
        e->setFont(f);
    }
    {
        const int sizes[] = {9, 10, 11, 12, 14};
        for (int i = 0; i < 5; ++i)
            if (sizes[i] == font && i < page.fontSize->count()) page.fontSize->setCurrentIndex(i);
    }

    st.reportTitle = keys::read(set, keys::kReportTitle);
    if (st.reportTitle.empty()) st.reportTitle = "XX医院超声影像报告单";
    page.reportTitle->setText(qs(st.reportTitle));
    {
        // The numbering series of a typed 门诊号/住院号 in the patient register.
        const records::Issuers d = records::defaultIssuers(st.reportTitle);
        records::setStationIssuers({keys::read(set, keys::kOutpatientIssuer, d.outpatient), keys::read(set, keys::kInpatientIssuer, d.inpatient)});
    }

    st.paperSize = keys::read(set, keys::kPaper) == "1" ? PaperSize::PaperA4 : PaperSize::Paper16K;
    page.paper->setCurrentIndex(st.paperSize == PaperSize::PaperA4 ? 1 : 0);

    st.colourReport = keys::read(set, keys::kMonochrome).empty();
    page.reportType->setCurrentIndex(st.colourReport ? 0 : 1);

    // Capture region: out-of-range values are clamped and the clamp is written back.
    auto& r = st.captureRegion;
    r.left = readInt(set, keys::kRegionLeft);
    r.width = readInt(set, keys::kRegionWidth);
    r.top = readInt(set, keys::kRegionTop);
    r.height = readInt(set, keys::kRegionHeight);
    if (r.left < 0) {
        r.left = 0;
        keys::write(set, keys::kRegionLeft, "0");
    }
    if (r.width > 458) {
        r.width = 458;
        keys::write(set, keys::kRegionWidth, "458");
    }
    if (r.top < 0) {
        r.top = 0;
        keys::write(set, keys::kRegionTop, "0");
    }
    if (r.height > 343) {
        r.height = 343;
        keys::write(set, keys::kRegionHeight, "343");
    }

    st.captureMethod = keys::read(set, keys::kCaptureMethod).empty() ? CaptureMethod::Card : CaptureMethod::VideoBox;
    page.captureByCard->setChecked(st.captureMethod == CaptureMethod::Card);
    page.captureByVideoBox->setChecked(st.captureMethod == CaptureMethod::VideoBox);

    const std::string mode = keys::read(set, keys::kTemplateButton);
    st.templateButtonMode = mode;
    if (mode == "默认") {
        page.showTemplateButton->setChecked(false);
        form.templateButton->hide();
    } else if (mode == "显示") {
        page.showTemplateButton->setChecked(true);
        form.templateButton->show();
    }

    st.logoMode = keys::read(set, keys::kLogoMode);
    st.lastLogoChoice = keys::read(set, keys::kLogoLastChoice);
    st.ownLogoFlag = keys::read(set, keys::kLogoOwnChosen);
}

namespace {

int termPipe[2] = {-1, -1};

void onTermSignal(int) {
    const char c = 1;
    const int saved = errno;
    [[maybe_unused]] const auto n = ::write(termPipe[1], &c, 1);
    errno = saved;
}

// SIGTERM (a session ending, `kill`, a service manager) and SIGINT close the window as its close
// button does, so the database is closed and the auxiliary tables are removed instead of left behind.
// The handler only writes to a pipe; the closing runs on the GUI thread.
void closeWindowsOnTermSignals(QObject* owner) {
    if (::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char buf[16];
        while (::read(termPipe[0], buf, sizeof buf) > 0) {
        }
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTermSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

std::string markerBlockedText(const std::string& marker) {
    return "无法启动：运行标记文件" + marker +
           "不是本用户的普通文件（可能属于其他账户，或是指向别处的链接）。\r\n"
           "为安全起见程序没有使用它。请删除该文件，或请系统管理员检查后再启动。";
}

namespace {

// Texts of Qt's file dialogs that the installed Chinese translation of qtbase lacks (the kind of an
// entry: "Folder", "File"); without these the dialog's type column stays English.
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "文件夹"}, {"File", "文件"}, {"Drive", "驱动器"}, {"%1 File", "%1 文件"},
            {"Alias", "别名"}, {"Shortcut", "快捷方式"}, {"File Folder", "文件夹"},
        };
        for (const auto& [en, zh] : texts)
            if (qstrcmp(source, en) == 0) return QString::fromUtf8(zh);
        return {};
    }
};

}  // namespace

QTranslator* installQtTranslations(QCoreApplication& app) {
    // Qt's own texts (file dialogs, their overwrite question, standard buttons) from the translations
    // installed with Qt; without them those dialogs speak English.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(qt)) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(new FileKindTexts(&app));
    return qt;
}

QTranslator* setUpApplication(QApplication& app) {
    // No application display name: Qt would append it to every window and message box title.
    QApplication::setApplicationName(QStringLiteral("usws"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    QApplication::setFont(font);
    return installQtTranslations(app);
}

namespace {

// Qt's own scaling off before the application object is made (unless the user's QT_SCALE_FACTOR
// is set: Qt scales then): the program scales itself and measures the screen in real pixels.
void switchOffQtScaling() {
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) return;
    for (const auto& [name, value] : scaleEnvironment()) qputenv(name.constData(), value);
}

// The stored choice (and, for 自动, the screen), read with the application object already made:
// a second, short-lived one only for this cost a whole connection to the display at every start.
// Returns the program's scale; 1 when the user's own QT_SCALE_FACTOR is set.
double chooseWindowScale() {
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) return 1.0;
    AppState st;
    st.runDirectory = defaultStartOptions().runDirectory;
    const std::string value = keys::read(st.settingsPath(), keys::kWindowScale);
    const std::optional<double> scale = startupScale(value, false, [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableSize() : QSize();
    });
    return scale.value_or(1.0);
}

}  // namespace

int runWorkstation(int argc, char** argv) {
    startupMark("main");
    switchOffQtScaling();
    QApplication app(argc, argv);
    startupMark("QApplication");
    setUpApplication(app);
    setUiScale(chooseWindowScale());
    startupMark("font, translations, scale");
    // Before start-up: a signal that comes while the window is built is acted on once the loop runs.
    closeWindowsOnTermSignals(&app);
    ExamWorkstation ws(defaultStartOptions());
    switch (ws.start()) {
    case ExamWorkstation::StartResult::SecondInstance: return 0;
    case ExamWorkstation::StartResult::MarkerBlocked:
        installDialogHandlers(nullptr);  // no window yet: the box stands alone
        MessageBox::inform(markerBlockedText(ws.markerPath()), "提示", MsgIcon::Information);
        return 1;
    case ExamWorkstation::StartResult::Started: break;
    }
    QObject::connect(&app, &QApplication::aboutToQuit, &ws, [&ws] { ws.shutdown(); });
    app.exec();
    ws.shutdown();
    return 0;
}

}  // namespace usws
