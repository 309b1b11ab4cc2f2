#pragma once
// Verification of an examination database's invariants, for uswsctl and the tests.
#include <atomic>
#include <string>

#include "common/Failure.h"
#include "records/ExamDatabase.h"

namespace usws::records {

struct CheckResult {
    bool ok = false;
    int rows = 0;
    std::string problem;  // the first violation (Chinese), empty when ok
    // Why the check failed: the file is damaged, or (when the rows could not be read) what the
    // system or SQLite said, an I/O error for instance, which a second run may not meet.
    FailureCode code = FailureCode::Damaged;
};

// SQLite's integrity check of the whole file first; then, over every row (a row that cannot be read
// is a failure), dense indexes (项目索引 = record number − 1), tree order (every row's parent is a folder on the
// path to it, so subtrees are contiguous), parents of the right kind (year −1, month under a year,
// examination under a month), images matching kinds (folders 4/5 or 6/7, examinations 0/1 for 性别 1
// and 2/3 for 性别 2); last the examination ids and patient links (records/PatientIndex.h).
CheckResult checkDatabase(ExamDatabase& db);

// Everything a file is checked for, by `uswsctl db check`, a backup (its copy) and a restore (the
// chosen backup): checkDatabase, then the search index (checkSearchIndex). A file whose index is
// not built yet (an earlier build's; it is built at login) passes, with a note; a damaged or
// disagreeing index fails, and the message says that `uswsctl db check --repair` mends it.
struct FullCheck {
    CheckResult tree;
    std::string indexProblem;  // empty when the index is sound or only not built yet
    std::string indexNote;     // the index is not built yet
    bool ok() const { return tree.ok && indexProblem.empty(); }
    std::string problem() const;
    // The outcome as a Status for the file at path: a failure's detail is problem().
    Status status(const std::string& path) const;
};
// SQLite's part reads the file on a second connection of its own while the rest runs; cancel, when
// given, stops both parts.
FullCheck checkWholeDatabase(ExamDatabase& db, const std::atomic<bool>* cancel = nullptr);

// One line per row in table order: "项目名称" indented by two spaces per level.
std::string treeText(ExamDatabase& db);

}  // namespace usws::records
