#pragma once
// The controls of page 3 "设置", as SettingsPage builds them. Each comment is the control's name (its
// objectName and accessible name). Groups added below by other subsystems (printer, backup, DICOM,
// window scale) keep their controls in their own structs.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace usws {

struct SettingsControls {
    QComboBox* examiners = nullptr;          // 检查医师设置组合框
    QComboBox* examinerAction = nullptr;     // 名单增删组合框
    QPushButton* examinerApply = nullptr;    // 检查医师增删按钮
    QLineEdit* oldPassword = nullptr;        // 原密码编辑框
    QLineEdit* newPassword = nullptr;        // 新密码编辑框
    QLineEdit* confirmPassword = nullptr;    // 新确认编辑框
    QPushButton* changePassword = nullptr;   // 修改密码按钮
    QComboBox* departments = nullptr;        // 送检科室设置组合框
    QComboBox* departmentAction = nullptr;   // 送检科室操作组合框
    QPushButton* departmentApply = nullptr;  // 送检科室操作按钮
    QComboBox* referrerDepartment = nullptr; // 送检医师所在科组合框
    QComboBox* referrers = nullptr;          // 送检医师设置组合框
    QComboBox* referrerAction = nullptr;     // 送检医师操作组合框
    QPushButton* referrerApply = nullptr;    // 送检医师操作按钮
    QLineEdit* reportTitle = nullptr;        // 报告单标题编辑框
    QPushButton* reportTitleApply = nullptr; // 报告单标题按钮
    QComboBox* reportType = nullptr;         // 报告类型组合框
    QComboBox* paper = nullptr;              // 报告单纸张组合框
    QComboBox* fontSize = nullptr;           // 字体大小组合框
    QRadioButton* captureByCard = nullptr;   // 采集卡取图单选框
    QRadioButton* captureByVideoBox = nullptr;  // 视频框取图单选框
    QCheckBox* showTemplateButton = nullptr; // 显示个人模板按钮选择框
    QCheckBox* showLogo = nullptr;           // 显示标志选择框
};

}  // namespace usws
