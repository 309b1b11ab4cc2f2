#pragma once
// The 设置 page's printer choice: "默认打印机" (the system's default) first, then every CUPS queue;
// the choice is written to set.dll at once and used by the next press of a 打印报告 button.
class QComboBox;
class QGroupBox;
class QPushButton;

namespace usws {

class MainWindow;

// The group "打印机". Each comment is the control's name (its objectName and accessible name).
struct PrinterControls {
    QGroupBox* group = nullptr;          // 打印机分组框
    QComboBox* printer = nullptr;        // 打印机组合框
    QPushButton* refresh = nullptr;      // 刷新打印机按钮
};

// Adds the group to the 设置 page (once per window, from attachControllers).
PrinterControls attachPrinterSettings(MainWindow& w);

}  // namespace usws
