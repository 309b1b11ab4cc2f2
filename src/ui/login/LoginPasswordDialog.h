#pragma once
// The window "是否设置软件登录密码", offered after a new database was created while no password is
// held: either no password, or a new one typed twice.
#include <QDialog>

#include <string>

class QLineEdit;
class QRadioButton;

namespace usws {

struct AppState;

class LoginPasswordDialog : public QDialog {
    Q_OBJECT
public:
    // loginBox: the 登录 page's password box, which receives a newly set password.
    LoginPasswordDialog(AppState& state, QLineEdit* loginBox, QWidget* parent = nullptr);

    // "确定".
    void confirm();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    AppState& state_;
    QLineEdit* loginBox_;
    QRadioButton* none_ = nullptr;
    QRadioButton* set_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
};

}  // namespace usws
