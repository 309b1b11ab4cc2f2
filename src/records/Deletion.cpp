#include "records/Deletion.h"

namespace usws::records {

std::optional<DeletionTarget> deletionTarget(ExamDatabase& db, int n) {
    if (n < 0) return std::nullopt;
    auto r = db.row(n, false);
    if (!r) return std::nullopt;
    const int e = db.subtreeEnd(n);
    if (e < n) return std::nullopt;
    DeletionTarget t;
    t.kind = r->kind();
    t.index = n;
    t.lastIndex = e;
    t.label = r->itemName;
    const auto count = [](int c) { return "（共" + std::to_string(c) + "人）"; };
    switch (t.kind) {
    case RowKind::Examination:
        t.examinations = 1;
        t.what = "检查记录“" + t.label + "”";
        break;
    case RowKind::Month: {
        t.examinations = db.countMonth(n);
        auto year = db.row(r->parent, false);
        t.what = (year ? year->itemName : std::string()) + t.label + "的全部记录" + count(t.examinations);
        break;
    }
    case RowKind::Year:
        t.examinations = db.countYear(n);
        t.what = t.label + "的全部记录" + count(t.examinations);
        break;
    }
    return t;
}

std::string deletionQuestion(const DeletionTarget& t) {
    if (t.kind == RowKind::Examination) return "确定要删除" + t.what + "吗？删除后无法恢复。";
    return "此操作将会删除" + t.what + "，删除后无法恢复，请问是否继续？";
}

std::string deletionDone(const DeletionTarget& t) { return "已删除" + t.what; }

int recordNumberAfterDeletion(int recordNumber, const DeletionTarget& t) {
    const int index = recordNumber - 1;
    if (recordNumber <= 0 || index < t.index) return recordNumber;
    if (index <= t.lastIndex) return 0;
    return recordNumber - (t.lastIndex - t.index + 1);
}

}  // namespace usws::records
