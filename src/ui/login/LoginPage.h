#pragma once
#include <QWidget>

namespace usws {

// Page 0 "登录": the login panel with the database row, the password box and the upgrade notice.
// The login logic attaches to these controls by name.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
};

}  // namespace usws
