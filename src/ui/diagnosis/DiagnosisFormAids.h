#pragma once
#include <QObject>
#include <QString>

class QMenu;
class QComboBox;
class QPlainTextEdit;

namespace usws {

class MainWindow;

// The small typing aids of the diagnosis form: one-click sex entry, the Num Lock aid, the age-unit and
// address-caption menus, the report boxes' menu and caption double clicks, the department box that
// offers its referring doctors, the paper hints, and "快速备注".
class DiagnosisFormAids : public QObject {
    Q_OBJECT
public:
    explicit DiagnosisFormAids(MainWindow& w);

    QMenu* ageUnitMenu() const { return ageMenu_; }
    QMenu* addressMenu() const { return addressMenu_; }
    QMenu* reportMenu() const { return reportMenu_; }
    // The paper hint as the hint line shows it for the current paper.
    static QString paperHint(bool a4);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleSex();
    void writeQuickRemark();
    void showReportMenu(QPlainTextEdit* box, const QPoint& globalPos);
    void departmentChosen(const QString& text);
    void departmentTyped(const QString& text);
    void fillReferrers(const std::string& department);
    void showPaperHint();

    MainWindow& w_;
    QMenu* ageMenu_ = nullptr;
    QMenu* addressMenu_ = nullptr;
    QMenu* reportMenu_ = nullptr;
    QComboBox* dept_ = nullptr;
    QComboBox* referrer_ = nullptr;
    std::string previousDepartment_;
};

// Presses Num Lock when its light is off, so the number pad types digits (X11 only).
void ensureNumLockOn();

}  // namespace usws
