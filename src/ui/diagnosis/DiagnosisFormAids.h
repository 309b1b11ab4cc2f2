#pragma once
#include <QObject>
#include <QString>

#include <array>

#include "ui/diagnosis/DiagnosisControls.h"

class QCheckBox;
class QMenu;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace usws {

class MainWindow;
struct OrganControls;

// What the form aids add to the window: "快速备注" in the organ group and the three menus.
struct FormAidControls {
    QPushButton* quickRemark = nullptr;  // 快速备注按钮
    QMenu* ageUnitMenu = nullptr;        // 年龄单位右键
    QMenu* addressMenu = nullptr;        // 地址标识右键
    QMenu* reportMenu = nullptr;         // 报告右键
};

// The small typing aids of the diagnosis form: one-click sex entry, the Num Lock aid, the age-unit and
// address-caption menus, the report boxes' menu and caption double clicks, the department box that
// offers its referring doctors, the paper hints, and "快速备注".
class DiagnosisFormAids : public QObject {
    Q_OBJECT
public:
    // "快速备注" reads the pregnancy boxes of `organs`.
    DiagnosisFormAids(MainWindow& w, const DiagnosisControls& form, const OrganControls& organs);

    const FormAidControls& controls() const { return aids_; }
    QMenu* ageUnitMenu() const { return aids_.ageUnitMenu; }
    QMenu* addressMenu() const { return aids_.addressMenu; }
    QMenu* reportMenu() const { return aids_.reportMenu; }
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

    // The report box (findings, impression, remark) whose viewport or caption is `watched`: 0..2, or -1.
    int reportBoxOf(const QObject* watched) const;
    int reportCaptionOf(const QObject* watched) const;

    MainWindow& w_;
    const DiagnosisControls ui_;
    const std::array<QPlainTextEdit*, 3> reportBoxes_;
    QCheckBox* const midLatePregnancy_;
    QCheckBox* const earlyMidPregnancy_;
    FormAidControls aids_;
    std::string previousDepartment_;
};

// Empties a report box as one step of its undo history.
void clearUndoably(QPlainTextEdit* box);

// Presses Num Lock when its light is off, so the number pad types digits (X11 only).
void ensureNumLockOn();

}  // namespace usws
