#pragma once
// Deleting from the record tree, in words: what deleting row n removes, the question asked before it
// and the line said after it. The 记录 page's menu and `uswsctl db delete` share them, so both name
// the same examination, month or year with the same count.
#include <optional>
#include <string>

#include "records/ExamDatabase.h"

namespace usws::records {

struct DeletionTarget {
    RowKind kind = RowKind::Examination;
    int index = 0;         // 项目索引 of the row deleted with its subtree
    int lastIndex = 0;     // 项目索引 of the subtree's last row
    int examinations = 0;  // examinations that go with it
    std::string label;     // 项目名称 of the row
    std::string what;      // 检查记录“5—张三”, 2026年12月的全部记录（共3人）, 2026年的全部记录（共5人）
};

// What deleting row n would remove; nothing when there is no row n.
std::optional<DeletionTarget> deletionTarget(ExamDatabase& db, int n);

// The question asked before deleting, naming what goes and, for a folder, how many examinations.
std::string deletionQuestion(const DeletionTarget& t);
// "已删除…": said after the deletion.
std::string deletionDone(const DeletionTarget& t);

// A record number (1-based, 0 = none) as it stands after t was deleted: 0 when the row was deleted,
// moved down by the subtree's size when it came after it, unchanged before it.
int recordNumberAfterDeletion(int recordNumber, const DeletionTarget& t);

// Inside the deletion's transaction, after the rows of the subtree that ended at 项目索引 `last`
// (`size` rows under the folder `parent`) are gone: every later row moves down by size, and a
// 父项索引 after parent with it. Returns SQLITE_DONE, or the code of the step that failed.
int renumberAfterDeletion(Table& t, int last, int size, int parent);
// Test hook: from how many moved rows (when they are also at least half the table) the indexes on
// the numbers are built again after the renumbering instead of updated row by row; negative: the
// built-in number.
void setRenumberRebuildFrom(long long rows);

}  // namespace usws::records
