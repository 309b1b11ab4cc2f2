#pragma once
// The scope switch 本机 / 全科 of the 记录 page's search and of the statistics window. 全科 asks the
// department archive (on the thread pool, the window stays usable): the search lists every room's
// examinations, each marked with its room; the statistics count every room's. While the archive is
// not set up, or cannot be reached, 全科 says so and the room's own search and statistics work on.
// The search's switch is shown while the 设置 page's link to the archive is on.
#include <QObject>

#include <string>
#include <vector>

#include "archive/ArchiveRead.h"
#include "records/ExamDatabase.h"

class QRadioButton;

namespace usws {

class ArchiveSync;
class MainWindow;
class RecordsUi;
class SearchPanel;

struct ArchiveScopeControls {
    QRadioButton* local = nullptr;       // 搜索本机单选框
    QRadioButton* department = nullptr;  // 搜索全科单选框
};

class ArchiveScope : public QObject {
    Q_OBJECT
public:
    ArchiveScope(MainWindow& w, SearchPanel& panel, ArchiveSync& sync);
    const ArchiveScopeControls& controls() const { return ui_; }
    // The link's connection string, or why there is none (Chinese).
    std::string connectionString(std::string& why) const;

signals:
    // A 全科 search finished (listed, or said why not).
    void departmentSearched();

private:
    bool search(const records::SearchCriteria& c);
    void show(const std::vector<archive::ArchivedExam>& exams);
    void opened();
    void updateSwitch();

    MainWindow& w_;
    SearchPanel& search_;
    ArchiveScopeControls ui_;
    int generation_ = 0;  // a late answer for an earlier search is dropped
    bool shifted_ = false;
};

// Adds the switch to the 记录 page's search and the 全科 source to the statistics window.
ArchiveScope* attachArchiveScopes(MainWindow& w, RecordsUi& records, ArchiveSync& sync);

}  // namespace usws
