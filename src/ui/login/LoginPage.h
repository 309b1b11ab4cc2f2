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

// Shows the 账户 row (personal accounts) where the database row was, the database row moving up a
// line; or hides it, the database row back in its place.
void placeAccountRow(const LoginControls& ui, bool shown);

}  // namespace usws
