#pragma once
#include <QWidget>

#include "ui/login/LoginControls.h"

namespace usws {

// Page 0 "登录": the login panel with the database row, the password box and the upgrade notice.
// The login logic attaches to these controls through controls().
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
    const LoginControls& controls() const { return ui_; }

private:
    LoginControls ui_;
};

}  // namespace usws
