#pragma once
// The 科室服务器 group of the 设置 page (control names in the comments).
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace usws {

struct ArchiveControls {
    QGroupBox* group = nullptr;         // 科室服务器分组框
    QCheckBox* enabled = nullptr;       // 上传科室服务器复选框
    QLineEdit* room = nullptr;          // 检查室名称编辑框
    QLineEdit* hosts = nullptr;         // 科室服务器地址编辑框 (one or more hosts, comma-separated)
    QSpinBox* port = nullptr;           // 科室服务器端口框
    QLineEdit* database = nullptr;      // 科室服务器数据库编辑框
    QLineEdit* user = nullptr;          // 科室服务器用户编辑框
    QLineEdit* rootCert = nullptr;      // 科室服务器根证书编辑框
    QLineEdit* clientCert = nullptr;    // 科室服务器客户端证书编辑框
    QLineEdit* clientKey = nullptr;     // 科室服务器私钥编辑框
    QPushButton* test = nullptr;        // 科室服务器测试按钮
    QLabel* status = nullptr;           // 科室服务器状态标签
};

}  // namespace usws
