/*
 * A modal dialog offering either no login password or a new one typed twice. A click into either
 * password field switches the choice to setting one. confirm then normalizes and compares the two
 * entries, saves the one-way hash to the settings file, and puts the typed text in the login
 * page's password box.
 */
#include "ui/login/LoginPasswordDialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "settings/AppState.h"
#include "settings/SettingsKeys.h"
#include "settings/Password.h"
#include "common/Seams.h"
#include "ui/UiHelpers.h"
#include "ui/UiHelpers.h"

namespace usws {

LoginPasswordDialog::LoginPasswordDialog(AppState& state, QLineEdit* loginBox, QWidget* parent)
    : QDialog(parent), state_(state), loginBox_(loginBox) {
    setObjectName(QStringLiteral("是否设置软件登录密码"));
    setWindowTitle(QStringLiteral("是否设置软件登录密码"));
    setModal(true);
    setFixedSize(232, 132);  // the client area of the 240 x 164 window

    none_ = named(new QRadioButton(QStringLiteral("不设登录密码"), this), "单选框1");
    none_->setGeometry(12, 8, 100, 22);
    none_->setAccessibleName(QStringLiteral("不设登录密码"));
    set_ = named(new QRadioButton(QStringLiteral("我要设置密码"), this), "单选框2");
    set_->setGeometry(120, 8, 104, 22);
    set_->setAccessibleName(QStringLiteral("我要设置密码"));
    // Preselected, so confirming an untouched dialog sets no password.
    none_->setChecked(true);

    auto* l1 = new QLabel(QStringLiteral("输入密码："), this);
    l1->setGeometry(12, 40, 64, 22);
    first_ = named(new QLineEdit(this), "新密码编辑框");
    first_->setEchoMode(QLineEdit::Password);
    first_->setGeometry(78, 40, 142, 22);
    auto* l2 = new QLabel(QStringLiteral("再次确认："), this);
    l2->setGeometry(12, 68, 64, 22);
    second_ = named(new QLineEdit(this), "新密码确认编辑框");
    second_->setEchoMode(QLineEdit::Password);
    second_->setGeometry(78, 68, 142, 22);

    auto* ok = named(new QPushButton(QStringLiteral("确定"), this), "确认登录密码按钮");
    ok->setAccessibleName(QStringLiteral("确定"));
    ok->setGeometry(80, 100, 72, 26);
    // The default button, so Enter in either field confirms.
    ok->setDefault(true);
    ok->setFocus();

    first_->installEventFilter(this);
    second_->installEventFilter(this);
    connect(set_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) first_->setFocus();
    });
    connect(ok, &QPushButton::clicked, this, &LoginPasswordDialog::confirm);
}

bool LoginPasswordDialog::eventFilter(QObject* o, QEvent* e) {
    // Only a left press switches the choice; the event still goes on to the field, which takes the
    // click and the focus.
    if ((o == first_ || o == second_) && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        set_->setChecked(true);
    return QDialog::eventFilter(o, e);
}

void LoginPasswordDialog::confirm() {
    if (none_->isChecked()) {
        state_.heldPassword.clear();  // a password stored earlier stays in force
        accept();
        return;
    }
    // Both entries are normalized before they are compared, so the comparison, the hash and the
    // text put in the login box all use the same form.
    const std::string a = password::normalize(ss(first_->text()));
    const std::string b = password::normalize(ss(second_->text()));
    // On a mismatch both fields are emptied and the dialog stays open with no message, ready for
    // another try.
    if (a != b) {
        first_->clear();
        second_->clear();
        first_->setFocus();
        return;
    }
    // Stored as a one-way hash, never in a reversible form; a hash that failed must not become an
    // empty password.
    const std::string hashed = password::hash(a);
    if (hashed.empty()) {
        MessageBox::inform("密码加密失败，密码未设置。", "提示", MsgIcon::Information);
        return;
    }
    // When the setting cannot be saved, the dialog stays open and nothing below runs.
    if (!saveSetting(state_.settingsPath(), keys::kLoginPassword, hashed)) return;
    state_.heldPassword = a;
    if (loginBox_) {
        // The password is not stored yet when the box receives it, so its text-changed check could
        // not match: skip it.
        QSignalBlocker quiet(loginBox_);
        // Password echo, so the text is masked on the login page.
        loginBox_->setEchoMode(QLineEdit::Password);
        loginBox_->setText(qs(a));
    }
    accept();
}

void LoginPasswordDialog::done(int r) {
    state_.heldPassword.clear();  // however the window closes
    QDialog::done(r);
}

}  // namespace usws
