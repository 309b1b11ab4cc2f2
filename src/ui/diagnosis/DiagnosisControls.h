#pragma once
// The controls of page 1 "诊断", as DiagnosisPage builds them. Each comment is the control's name (its
// objectName and accessible name). The video, image list and organ groups are filled by their own
// subsystems (CaptureControls, OrganControls).
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace usws {

struct PatientLine {
    QLineEdit* name = nullptr;           // 姓名编辑框
    QLineEdit* sex = nullptr;            // 性别编辑框
    QLineEdit* age = nullptr;            // 年龄编辑框
    QLabel* ageUnit = nullptr;           // 岁标签
    QLabel* addressCaption = nullptr;    // 地址标签
    QLineEdit* address = nullptr;        // 地址编辑框
    QLabel* departmentCaption = nullptr; // 科室标签
    QComboBox* department = nullptr;     // 送检科室组合框
    QLabel* nameCaption = nullptr;       // 姓名标签
    QLabel* sexCaption = nullptr;        // 性别标签
    QLabel* ageCaption = nullptr;        // 年龄标签
};

struct DiagnosisControls {
    QGroupBox* video = nullptr;          // 视频分组框
    QFrame* imageListFrame = nullptr;    // 外形框2
    QGroupBox* organs = nullptr;         // 快捷分组框
    QGroupBox* form = nullptr;           // 诊断分组框
    PatientLine patient;
    QToolButton* templateButton = nullptr;  // 个人模板按钮
    QPlainTextEdit* findings = nullptr;  // 超声所见编辑框
    QPlainTextEdit* impression = nullptr;  // 超声提示编辑框
    QPlainTextEdit* remark = nullptr;    // 备注编辑框
    QDateTimeEdit* examDate = nullptr;   // 检查日期框
    QComboBox* referrer = nullptr;       // 送检医师组合框
    QComboBox* examiner = nullptr;       // 检查医师组合框
    QPushButton* file = nullptr;         // 记录备案按钮
    QPushButton* print = nullptr;        // 打印诊断报告按钮
    QPushButton* newExam = nullptr;      // 新建按钮
    QLabel* findingsCaption = nullptr;   // 超声所见透明标签
    QLabel* impressionCaption = nullptr; // 超声提示透明标签
    QLabel* remarkCaption = nullptr;     // 备注透明标签
};

}  // namespace usws
