#pragma once
// The read-only record form in "诊断分组框1" of the 记录 page: one filed examination with its
// patient line, picture, texts, date and doctors. Keeps ShownRecord in AppState.
#include <QObject>

namespace usws {

class MainWindow;

class RecordsForm : public QObject {
    Q_OBJECT
public:
    explicit RecordsForm(MainWindow& w);

    // Shows the row whose 项目索引 is k; a folder or a missing row empties the form.
    void showRow(int k);
    // Shows the last row of the table.
    void showLastRow();

private:
    void showRecord(int k, bool last);
    void setAddressKind(int kind);
    MainWindow& w_;
};

}  // namespace usws
