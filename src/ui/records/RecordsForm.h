#pragma once
// The read-only record form in "诊断分组框1" of the 记录 page: one filed examination with its
// patient line, picture, texts, date and doctors. Keeps ShownRecord in AppState.
#include <QObject>

#include "ui/records/RecordsUiControls.h"

class QGroupBox;

namespace usws {

class MainWindow;

// Builds the form's controls into the group (the form's setupUi).
RecordFormControls buildRecordForm(QGroupBox* form);

class RecordsForm : public QObject {
    Q_OBJECT
public:
    // Builds its controls into the 记录 page's group 诊断分组框1.
    RecordsForm(MainWindow& w, QGroupBox* form);
    const RecordFormControls& controls() const { return ui_; }

    // Shows the row whose 项目索引 is k; a folder or a missing row empties the form.
    void showRow(int k);
    // Shows the last row of the table.
    void showLastRow();
    // Another database is open: every field is emptied (the department too) and nothing is shown.
    void clearAll();

    // The 项目索引 of the examination the page shows now, when the page shows one and that row is
    // still the same examination (no deletion or outside change has moved another row under the
    // index); -1 otherwise. What the page prints comes from this row.
    int shownExamination() const;

signals:
    // The form now shows the examination with this 项目索引, or none (-1).
    void shown(int index);

private:
    void showRecord(int k, bool last);
    void setAddressKind(int kind);
    void forgetShown();
    MainWindow& w_;
    const RecordFormControls ui_;
    int shownIndex_ = -1;
    long long shownRowid_ = 0;
};

}  // namespace usws
