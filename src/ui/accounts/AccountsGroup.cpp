/*
 * Builds the 个人账户 group on the 设置 page and carries out its buttons against the accounts table of
 * the open examination database. AccountsController creates the controls and wires each button to
 * one operation. It calls refresh after every operation and whenever the settings page is shown or
 * someone logs in, so the switch, table and state label are read again from the database. Each
 * operation first checks mayManage. The operations that take passwords ask through AccountDialog,
 * copy its edits into strings and wipe those strings before returning. Login and each started
 * examination also copy the logged-in account name into the examining doctor box.
 */
#include "ui/accounts/AccountsGroup.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <climits>

#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "records/Accounts.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "settings/Password.h"
#include "settings/SettingsKeys.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {

// Header captions of the five table columns, in the order refresh fills each row.
const char* const kColumns[] = {"账户", "管理员", "状态", "签名", "创建时间"};

// A signature is printed about 26 x 8 mm: a picture larger than this only makes the database grow.
constexpr int kSignatureMaxWidth = 600, kSignatureMaxHeight = 200;

// The password typed, as the login box will read it: exactly as typed (an account's password is
// compared as it is, like the one uswsctl sets).
std::string typedPassword(const QLineEdit* e) { return e ? ss(e->text()) : std::string(); }

// Zeroes the characters in the string's buffer before emptying it, so a typed password is not left
// there once the operation is done.
void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

}  // namespace

// Rows are laid out top to bottom in a fixed order, each 32 pixels below the last, and the buttons
// and window height follow the last row. With the default Rows (password only), y starts at 12, is
// 60 after the note and 92 after the password row; the buttons sit at 98 and the window is 360 by
// 138.
AccountDialog::AccountDialog(const QString& title, const QString& note, Rows rows, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("账户窗口"));
    setWindowTitle(title);
    int y = 12;
    auto* noteLabel = named(new QLabel(note, this), "账户窗口说明标签");
    noteLabel->setWordWrap(true);
    noteLabel->setGeometry(14, y, 332, 40);
    y += 48;
    auto row = [&](const char* caption, const char* name, bool masked) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setGeometry(14, y, 92, 24);
        auto* e = named(new QLineEdit(this), name);
        e->setGeometry(108, y, 238, 24);
        // Password edits accept up to 128 characters, the name edit 64.
        e->setMaxLength(masked ? 128 : 64);
        if (masked) e->setEchoMode(QLineEdit::Password);
        y += 32;
        return e;
    };
    // A row that is not asked for leaves its member null; typedPassword turns a null edit into an
    // empty string.
    if (rows.sharedPassword) sharedPassword = row("当前登录密码：", "当前密码编辑框", true);
    if (rows.name) name = row("账户名：", "账户名编辑框", false);
    if (rows.password) password = row("账户密码：", "账户密码编辑框", true);
    if (rows.confirm) confirm = row("再次确认：", "账户密码确认编辑框", true);
    if (rows.admin) {
        admin = named(new QCheckBox(QStringLiteral("管理员（可管理账户）"), this), "管理员复选框");
        admin->setGeometry(108, y, 238, 24);
        y += 32;
    }
    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), "账户确定按钮");
    ok->setGeometry(176, y + 6, 80, 28);
    ok->setDefault(true);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), "账户取消按钮");
    cancel->setGeometry(266, y + 6, 80, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(360, y + 46);
}

// Empties the password edits as the dialog goes, so their text does not outlive the stack dialog
// of the calling operation.
AccountDialog::~AccountDialog() {
    for (QLineEdit* e : {sharedPassword, password, confirm})
        if (e) e->clear();
}

// The controller is parented to the window, which owns and deletes it; its group is added to the
// settings page.
AccountsController::AccountsController(MainWindow& w, FilingController& filing) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("账户控制"));
    ui_.group = w.controls().settingsPage->addGroup("个人账户分组框", QStringLiteral("个人账户"), 250);
    ui_.enable = named(new QCheckBox(QStringLiteral("启用个人账户"), ui_.group), "启用个人账户复选框");
    ui_.enable->setGeometry(16, 24, 130, 24);
    ui_.state = named(new QLabel(ui_.group), "账户状态标签");
    ui_.state->setGeometry(156, 24, 720, 24);
    ui_.list = named(new QTableWidget(0, 5, ui_.group), "账户列表");
    ui_.list->setGeometry(16, 56, 700, 180);
    QStringList heads;
    for (const char* h : kColumns) heads << QString::fromUtf8(h);
    ui_.list->setHorizontalHeaderLabels(heads);
    ui_.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.list->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.list->verticalHeader()->hide();
    // The first four columns get fixed widths; the last column, 创建时间, takes the remaining width.
    const int widths[] = {160, 70, 70, 70};
    for (int k = 0; k < 4; ++k) ui_.list->setColumnWidth(k, widths[k]);
    ui_.list->horizontalHeader()->setStretchLastSection(true);
    auto button = [&](const char* caption, const char* name, int y) {
        auto* b = named(new QPushButton(QString::fromUtf8(caption), ui_.group), name);
        b->setGeometry(728, y, 148, 28);
        return b;
    };
    ui_.add = button("添加账户", "添加账户按钮", 56);
    ui_.disable = button("停用账户", "停用账户按钮", 92);
    ui_.reset = button("重设密码", "重设密码按钮", 128);
    ui_.signature = button("签名图片…", "签名图片按钮", 164);

    connect(ui_.enable, &QCheckBox::clicked, this, &AccountsController::switchAccounts);
    connect(ui_.add, &QPushButton::clicked, this, &AccountsController::addAccount);
    connect(ui_.disable, &QPushButton::clicked, this, &AccountsController::disableSelected);
    connect(ui_.reset, &QPushButton::clicked, this, &AccountsController::resetSelected);
    connect(ui_.signature, &QPushButton::clicked, this, &AccountsController::signatureForSelected);
    // The table is read again each time the settings page is shown.
    connect(&w, &MainWindow::pageChanged, this, [this](int index) {
        if (index == MainWindow::SettingsPageIndex) refresh();
    });
    // The examining doctor is the physician logged in, at login and for each new examination.
    connect(&w, &MainWindow::loggedIn, this, [this] {
        refresh();
        examinerToUser();
    });
    connect(&filing, &FilingController::examinationStarted, this, &AccountsController::examinerToUser);
}

// Acts only with a personal account logged in. With the shared password the name is empty and the
// examining doctor box is left as it is.
void AccountsController::examinerToUser() {
    const std::string& who = w_.state().accountName;
    if (!who.empty()) w_.controls().diagnosis.examiner->setEditText(qs(who));
}

// With no open database nobody may manage accounts. With accounts off, whoever is logged in may;
// with them on, only an administrator account.
bool AccountsController::mayManage() const {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return false;
    return !records::accountsEnabled(db->table()) || w_.state().accountAdmin;
}

// Empty when no row is selected or the row has no first cell.
std::string AccountsController::selectedName() const {
    const int r = ui_.list->currentRow();
    if (r < 0 || !ui_.list->item(r, 0)) return {};
    return ss(ui_.list->item(r, 0)->text());
}

// The selected account name is kept across the rebuild and selected again if it is still listed.
void AccountsController::refresh() {
    records::ExamDatabase* db = w_.store().exam();
    const std::string keep = selectedName();
    ui_.list->setRowCount(0);
    const bool on = db && records::accountsEnabled(db->table());
    {
        // The blocker keeps the check box from signalling while it is set to the stored state.
        const QSignalBlocker quiet(ui_.enable);
        ui_.enable->setChecked(on);
    }
    // Every control, the switch included, is disabled for someone who may not manage accounts.
    const bool may = mayManage();
    for (QWidget* c : std::initializer_list<QWidget*>{ui_.enable, ui_.add, ui_.disable, ui_.reset, ui_.signature})
        c->setEnabled(may);
    const AppState& st = w_.state();
    QString state;
    if (!db) state = QStringLiteral("未打开数据库。");
    else if (!on) state = QStringLiteral("未启用：登录使用共用的登录密码。启用后每位医师用自己的账户名和密码登录。");
    else if (st.accountName.empty()) state = QStringLiteral("已启用；当前以共用密码登录，账户只能由管理员账户更改。");
    else state = QStringLiteral("已启用；当前账户：%1%2").arg(qs(st.accountName), st.accountAdmin ? QStringLiteral("（管理员）")
                                                                                                 : QStringLiteral("，账户只能由管理员更改"));
    ui_.state->setText(state);
    // Without a database only the label is set, and the table stays empty.
    if (!db) return;
    const auto accounts = records::listAccounts(*db);
    ui_.list->setRowCount(int(accounts.size()));
    for (int r = 0; r < int(accounts.size()); ++r) {
        const auto& a = accounts[std::size_t(r)];
        const QString cells[] = {qs(a.name), a.admin ? QStringLiteral("是") : QString(),
                                 a.disabled ? QStringLiteral("已停用") : QStringLiteral("正常"),
                                 a.signature.empty() ? QString() : QStringLiteral("有"), qs(a.created)};
        for (int k = 0; k < 5; ++k) ui_.list->setItem(r, k, new QTableWidgetItem(cells[k]));
        if (a.name == keep) ui_.list->selectRow(r);
    }
}

// Every path ends in refresh, which also puts the switch back to the stored state when nothing
// changed.
void AccountsController::switchAccounts(bool on) {
    records::ExamDatabase* db = w_.store().exam();
    AppState& st = w_.state();
    if (!db || !mayManage()) {
        refresh();
        return;
    }
    // Switching off asks for the password of the account logged in, checked the way a login is, so
    // the default one-row dialog is enough.
    if (!on) {
        AccountDialog d(QStringLiteral("停用个人账户"),
                        QStringLiteral("停用后改用共用的登录密码登录。请输入账户“%1”的密码确认。").arg(qs(st.accountName)),
                        {}, &w_);
        if (d.exec() == QDialog::Accepted) {
            std::string pw = typedPassword(d.password);
            const auto r = records::checkLogin(*db, st.accountName, pw, Clock::now());
            wipe(pw);
            if (r.kind != records::LoginOutcome::Accepted) MessageBox::inform(r.message(), "提示");
            else if (!records::setAccountsEnabled(db->table(), false)) MessageBox::inform("无法写入数据库，个人账户未停用。", "提示");
            else w_.hintLine()->show(QStringLiteral("个人账户已停用：以后登录使用共用的登录密码。"));
        }
        refresh();
        return;
    }

    // The shared-password row appears only when a shared login password is stored; with none
    // stored, that check is skipped.
    const std::string stored = keys::read(st.settingsPath(), keys::kLoginPassword);
    AccountDialog::Rows rows;
    rows.sharedPassword = !stored.empty();
    rows.name = rows.confirm = true;
    AccountDialog d(QStringLiteral("启用个人账户"),
                    QStringLiteral("启用后每位医师用自己的账户登录。请填写一个管理员账户：已有的管理员账户填其密码；"
                                   "新账户填两次密码，即建为管理员。"),
                    rows, &w_);
    if (d.exec() != QDialog::Accepted) {
        refresh();
        return;
    }
    // The shared password is compared after password::normalize, while account passwords are used
    // exactly as typed.
    std::string shared = d.sharedPassword ? password::normalize(ss(d.sharedPassword->text())) : std::string();
    std::string pw = typedPassword(d.password), again = typedPassword(d.confirm);
    const std::string name = removeSpaces(ss(d.name->text()));
    // Every outcome after the dialog goes through done, so all three password copies are wiped and
    // the view is refreshed.
    const auto done = [&] {
        wipe(shared);
        wipe(pw);
        wipe(again);
        refresh();
    };
    if (!stored.empty() && !password::verify(shared, stored)) {
        MessageBox::inform("当前登录密码不正确。", "提示");
        return done();
    }
    if (name.empty()) {
        MessageBox::inform("请填写管理员的账户名。", "提示");
        return done();
    }
    // An existing name must be an enabled administrator whose password passes checkLogin, and the
    // confirm row is then ignored. A new name needs both passwords to be equal and is created as
    // an administrator.
    if (const auto existing = records::findAccount(*db, name)) {
        if (!existing->admin || existing->disabled) {
            MessageBox::inform("账户“" + name + "”不是可用的管理员账户。", "提示");
            return done();
        }
        const auto r = records::checkLogin(*db, name, pw, Clock::now());
        if (r.kind != records::LoginOutcome::Accepted) {
            MessageBox::inform(r.message(), "提示");
            return done();
        }
    } else {
        if (pw != again) {
            MessageBox::inform("两次输入的密码不同。", "提示");
            return done();
        }
        std::string why;
        if (!records::addAccount(*db, name, pw, true, why)) {
            MessageBox::inform(why, "提示");
            return done();
        }
    }
    // The administrator named switches them on (the trail says so) and the session continues as them.
    records::setAuditActor({name, {}});
    // If the write fails, the audit actor goes back to the account logged in before and the
    // session is unchanged.
    if (!records::setAccountsEnabled(db->table(), true)) {
        records::setAuditActor({st.accountName, {}});
        MessageBox::inform("无法写入数据库，个人账户未启用。", "提示");
        return done();
    }
    // The session takes on the named administrator only after the write has succeeded.
    st.accountName = name;
    st.accountAdmin = true;
    examinerToUser();
    w_.hintLine()->show(QStringLiteral("个人账户已启用：以后登录请填写账户名和账户密码。"));
    done();
}

// Whether the new account is an administrator follows the check box. Spaces are removed from the
// name, and any other refusal comes from records::addAccount, whose reason is shown.
void AccountsController::addAccount() {
    records::ExamDatabase* db = w_.store().exam();
    if (!db || !mayManage()) return;
    AccountDialog::Rows rows;
    rows.name = rows.confirm = rows.admin = true;
    AccountDialog d(QStringLiteral("添加账户"), QStringLiteral("新账户的账户名（医师姓名）和初始密码。"), rows, &w_);
    if (d.exec() != QDialog::Accepted) return;
    std::string pw = typedPassword(d.password), again = typedPassword(d.confirm);
    const std::string name = removeSpaces(ss(d.name->text()));
    std::string why;
    if (pw != again) MessageBox::inform("两次输入的密码不同，账户未添加。", "提示");
    else if (!records::addAccount(*db, name, pw, d.admin->isChecked(), why)) MessageBox::inform(why, "提示");
    else w_.hintLine()->show(QStringLiteral("已添加账户“%1”。").arg(qs(name)));
    // Both passwords are wiped whatever the outcome.
    wipe(pw);
    wipe(again);
    refresh();
}

void AccountsController::disableSelected() {
    records::ExamDatabase* db = w_.store().exam();
    const std::string name = selectedName();
    if (!db || !mayManage() || name.empty()) return;
    // The account logged in cannot disable itself.
    if (name == w_.state().accountName) {
        MessageBox::inform("不能停用当前登录的账户。", "提示");
        return;
    }
    // While accounts are on, disabling is refused if no other enabled administrator would remain.
    // With accounts off this count is not made.
    if (records::accountsEnabled(db->table())) {
        int admins = 0;
        for (const auto& a : records::listAccounts(*db))
            if (a.admin && !a.disabled && a.name != name) ++admins;
        if (admins == 0) {
            MessageBox::inform("这是最后一个可用的管理员账户，停用后将无人能管理账户。", "提示");
            return;
        }
    }
    // Nothing changes unless the user confirms.
    if (!MessageBox::askDestructive("停用账户“" + name + "”？停用后该账户不能再登录；账户本身保留，审计记录仍指向它。", "询问"))
        return;
    std::string why;
    if (!records::disableAccount(*db, name, why)) MessageBox::inform(why, "提示");
    refresh();
}

// Only the new password and its confirmation are asked for; the current password is not.
void AccountsController::resetSelected() {
    records::ExamDatabase* db = w_.store().exam();
    const std::string name = selectedName();
    if (!db || !mayManage() || name.empty()) return;
    AccountDialog::Rows rows;
    rows.confirm = true;
    AccountDialog d(QStringLiteral("重设密码"), QStringLiteral("账户“%1”的新密码（输入两次）。").arg(qs(name)), rows, &w_);
    if (d.exec() != QDialog::Accepted) return;
    std::string pw = typedPassword(d.password), again = typedPassword(d.confirm);
    std::string why;
    if (pw != again) MessageBox::inform("两次输入的密码不同，密码未更改。", "提示");
    else if (!records::resetPassword(*db, name, pw, why)) MessageBox::inform(why, "提示");
    else w_.hintLine()->show(QStringLiteral("账户“%1”的密码已重设。").arg(qs(name)));
    wipe(pw);
    wipe(again);
    refresh();
}

// The chosen picture is decoded, shrunk if needed and stored as PNG bytes for the selected
// account.
void AccountsController::signatureForSelected() {
    records::ExamDatabase* db = w_.store().exam();
    const std::string name = selectedName();
    if (!db || !mayManage() || name.empty()) return;
    AppState& st = w_.state();
    const std::string file =
        FileDialog::getOpenFileName("选择签名图片", dialogFolder(st, "qmtp"), "图片文件 (*.png *.jpg *.jpeg *.bmp)");
    if (file.empty()) return;
    // The folder is remembered as soon as a file is chosen, even if the picture then fails to
    // load.
    rememberDialogFolder(st, "qmtp", file);
    QImage image;
    // The length passed to loadFromData is capped at INT_MAX because it takes an int. When reading
    // gives nothing, the image stays null and the failure message follows.
    if (const auto bytes = readWholeFile(file))
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(std::min<std::size_t>(bytes->size(), INT_MAX)));
    if (image.isNull()) {
        MessageBox::inform("无法读取图片文件" + file + "。", "提示");
        return;
    }
    // Only a picture that is too large is scaled, keeping its aspect ratio inside 600 by 200. For
    // example, 1200 by 300 gives a factor of min(0.5, 0.67) = 0.5, so the result is 600 by 150.
    if (image.width() > kSignatureMaxWidth || image.height() > kSignatureMaxHeight)
        image = image.scaled(kSignatureMaxWidth, kSignatureMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The picture is re-encoded to PNG in memory, whatever format it was read from.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    std::string why;
    if (!records::setSignature(*db, name, png.toStdString(), why)) MessageBox::inform(why, "提示");
    else w_.hintLine()->show(QStringLiteral("已设置账户“%1”的签名图片。").arg(qs(name)));
    refresh();
}

// The window is the controller's parent, so the caller does not own the returned pointer.
AccountsController* attachAccounts(MainWindow& w, FilingController& filing) { return new AccountsController(w, filing); }

}  // namespace usws
