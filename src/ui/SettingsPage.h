#pragma once
#include <QWidget>

namespace usws {

class MainWindow;

// Page 3 "设置": the groups of doctors, password, departments, referring doctors, title, report type,
// paper and font size, and the bottom row of capture method and display options.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
};

// Connects the page's buttons, combo boxes and check boxes to their operations. Every change is
// written to set.dll at once and applied to the open window (other pages' lists kept in step).
void attachSettingsPage(MainWindow& w);

}  // namespace usws
