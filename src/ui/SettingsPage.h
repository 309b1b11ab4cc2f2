#pragma once
#include <QWidget>

namespace usws {

// Page 3 "设置": the groups of doctors, password, departments, referring doctors, title, report type,
// paper and font size, and the bottom row of capture method and display options.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
};

}  // namespace usws
