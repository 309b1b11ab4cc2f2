#pragma once
// "导出全员" and "导出此人" on the 记录 page: the save dialog, the range and department from the page's
// controls, and the export itself under a cancellable progress dialog that keeps the window alive.
#include <QObject>

#include <string>

#include "ui/records/RecordsControls.h"
#include "ui/records/RecordsUiControls.h"

namespace usws {

class MainWindow;

class ExportController : public QObject {
    Q_OBJECT
public:
    // The page's range, department and buttons; the person is the one the record form shows.
    ExportController(MainWindow& w, const RecordsControls& page, const RecordFormControls& form);

    void exportAll();
    void exportPerson();

private:
    void run(bool person, const std::string& name, int sex);

    MainWindow& w_;
    const RecordsControls ui_;
    const RecordFormControls form_;
    bool busy_ = false;
};

}  // namespace usws
