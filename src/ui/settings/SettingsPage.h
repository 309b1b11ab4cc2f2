#pragma once
#include <QWidget>

#include "ui/settings/SettingsControls.h"

class QGroupBox;

namespace usws {

class MainWindow;

// Page 3 "设置": the groups of doctors, password, departments, referring doctors, title, report type,
// paper and font size, and the bottom row of capture method and display options.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
    const SettingsControls& controls() const { return ui_; }

    // A further settings group below the others (printer, backup, DICOM …): a group box named name,
    // 892 wide and height tall; the page grows and its scroll area scrolls down to it.
    QGroupBox* addGroup(const char* name, const QString& title, int height);

private:
    SettingsControls ui_;
    int nextGroupTop_ = 0;
};

// The page's scroll area: the groups below the first screenful are reached by scrolling.
QWidget* wrapSettingsPage(SettingsPage* page, QWidget* parent);

// Connects the page's buttons, combo boxes and check boxes to their operations. Every change is
// written to set.dll at once and applied to the open window (other pages' lists kept in step).
void attachSettingsPage(MainWindow& w);

}  // namespace usws
