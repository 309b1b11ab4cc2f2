#pragma once
// The 设置 page's 个人账户 group: switching personal accounts on and off, the accounts of the open
// database with adding, disabling, a new password and a signature picture; and the examining doctor
// box following the physician logged in.
//
// Who may change them: while accounts are off, whoever is logged in with the shared password (the
// switch asks for it again); once on, only an administrator account. Switching on needs an
// administrator account, an existing one logging in or a new one made there and then; the session
// continues as that account.
#include <QDialog>
#include <QObject>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace usws {

class FilingController;
class MainWindow;

struct AccountControls {
    QGroupBox* group = nullptr;         // 个人账户分组框
    QCheckBox* enable = nullptr;        // 启用个人账户复选框 ("启用个人账户")
    QTableWidget* list = nullptr;       // 账户列表: 账户, 管理员, 状态, 签名, 创建时间
    QPushButton* add = nullptr;         // 添加账户按钮
    QPushButton* disable = nullptr;     // 停用账户按钮
    QPushButton* reset = nullptr;       // 重设密码按钮
    QPushButton* signature = nullptr;   // 签名图片按钮
    QLabel* state = nullptr;            // 账户状态标签: who is logged in, who may change the accounts
};

// The window that asks for an account's name and password ("账户窗口"). Which rows it has depends
// on what is asked; the texts are read once it was accepted, and cleared when it goes.
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    struct Rows {
        bool sharedPassword = false;  // 当前登录密码 (the shared password)
        bool name = false;            // 账户名
        bool password = true;         // 账户密码
        bool confirm = false;         // 再次确认
        bool admin = false;           // 管理员
    };
    AccountDialog(const QString& title, const QString& note, Rows rows, QWidget* parent);
    ~AccountDialog() override;

    QLineEdit* sharedPassword = nullptr;  // 当前密码编辑框
    QLineEdit* name = nullptr;            // 账户名编辑框
    QLineEdit* password = nullptr;        // 账户密码编辑框
    QLineEdit* confirm = nullptr;         // 账户密码确认编辑框
    QCheckBox* admin = nullptr;           // 管理员复选框
};

class AccountsController : public QObject {
    Q_OBJECT
public:
    AccountsController(MainWindow& w, FilingController& filing);
    const AccountControls& controls() const { return ui_; }

    // The list and the switch as the open database has them.
    void refresh();
    // The switch was clicked: asks, then switches (the box shows the outcome).
    void switchAccounts(bool on);
    void addAccount();
    void disableSelected();
    void resetSelected();
    void signatureForSelected();

private:
    bool mayManage() const;
    std::string selectedName() const;
    void examinerToUser();

    MainWindow& w_;
    AccountControls ui_;
};

AccountsController* attachAccounts(MainWindow& w, FilingController& filing);

}  // namespace usws
