#pragma once
// The controls of page 0 "登录", as LoginPage builds them. Each comment is the control's name (its
// objectName and accessible name).
class QLabel;
class QLineEdit;
class QPushButton;

namespace usws {

struct LoginControls {
    QLabel* panel = nullptr;             // 图片框1
    QLabel* databaseCaption = nullptr;   // 数据库标签
    QLineEdit* database = nullptr;       // 数据库编辑框
    QPushButton* newDatabase = nullptr;  // 新建数据库按钮
    QPushButton* browseDatabase = nullptr;  // 浏览数据库按钮
    QLabel* passwordCaption = nullptr;   // 登录码标签
    QLineEdit* password = nullptr;       // 登陆码编辑框
    QPushButton* login = nullptr;        // 确定登录按钮
    QLabel* firstUse = nullptr;          // 首次标签
    QLabel* version = nullptr;           // 版本标签
    QLabel* upgrading = nullptr;         // 升级数据库标签
    QLabel* upgradePicture = nullptr;    // 升级提醒图片框
    // Shown only while the database has personal accounts switched on (placeAccountRow).
    QLabel* accountCaption = nullptr;    // 账户标签 ("账户名")
    QLineEdit* account = nullptr;        // 账户编辑框
};

}  // namespace usws
