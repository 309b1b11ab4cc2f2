#pragma once
// The controls of the statistics window "统计窗口". Each comment is the control's name (its
// objectName and accessible name).
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace usws {

struct StatsControls {
    QComboBox* preset = nullptr;       // 统计时间段组合框: 今天, 本周, 本月, 上月, 本年, 自定义
    QDateEdit* from = nullptr;         // 统计起始日期框
    QDateEdit* to = nullptr;           // 统计终止日期框
    QComboBox* by = nullptr;           // 统计分组组合框
    QComboBox* then = nullptr;         // 统计交叉分组组合框 ("不交叉" first)
    QComboBox* chartKind = nullptr;    // 统计图表组合框: 柱状图, 折线图, 饼图
    QPushButton* run = nullptr;        // 开始统计按钮
    QPushButton* exportXls = nullptr;  // 统计导出按钮
    QPushButton* print = nullptr;      // 统计打印按钮
    QTableWidget* table = nullptr;     // 统计表格
    QChartView* chart = nullptr;       // 统计图表
    QTableWidget* exams = nullptr;     // 统计检查列表
    QProgressBar* progress = nullptr;  // 统计进度条
    QLabel* summary = nullptr;         // 统计合计标签
    QRadioButton* scopeLocal = nullptr;       // 统计本机单选框 (shown while a department archive is set up)
    QRadioButton* scopeDepartment = nullptr;  // 统计全科单选框
};

}  // namespace usws
