#pragma once
// Amending a filed report ("更正报告"): the examination row takes the corrected content in place (its
// id, its place in the tree and its date stay), and every version, the first one included, is kept
// in a side table of the database ("records_更正版本", keyed by the row's rowid, removed with the
// row) with who made it, when and why. The versions, the row and the audit row are written in one
// transaction: a crash leaves either the old version whole or the new one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

inline constexpr const char* kVersionTable = "records_更正版本";

struct ReportVersion {
    int number = 0;         // 1 = as first filed
    std::string madeBy;     // the user who filed or amended it (empty when unknown)
    std::string madeAt;     // YYYY-MM-DD HH:MM:SS
    std::string reason;     // why it replaced the version before it (empty for version 1)
    ExamRecord content;     // the patient line, texts, doctors, 时间 and (when asked) the picture
};

struct AmendResult {
    bool ok = false;
    int version = 0;        // the number the new version got
    std::string why;        // in Chinese, when not ok
};

// Replaces the content of examination row `index` with `form` (patient line, texts, doctors,
// picture; form.time is not used: the date stays). The reason must not be empty. 项目名称 and the
// images follow the new name and sex.
AmendResult amendExamination(ExamDatabase& db, int index, const ExamRecord& form, const std::string& reason);

// The number of versions of row `index`: 0 for a report never amended, else 2 or more.
int versionCount(ExamDatabase& db, int index);
// Every version, oldest first (empty for a report never amended).
std::vector<ReportVersion> reportVersions(ExamDatabase& db, int index, bool withPicture = false);
// Version k of row `index` as a whole row (place and 项目名称 of today's row, content of version k);
// nothing when there is no such version. k = the last number gives the row as it is.
std::optional<ExamRecord> reportVersionRow(ExamDatabase& db, int index, int k);
// When the current version was made, for the printed footer; empty for a report never amended.
std::string lastAmendmentTime(ExamDatabase& db, int index);

// The printed mark of version k (0: the current one): "更正报告 2026年3月6日" for a version made by an
// amendment, "原报告（已更正）" for the first version of an amended report, empty for a report
// never amended.
std::string amendmentMark(ExamDatabase& db, int index, int k = 0);

// "已更正（共 N 版）"
std::string amendedText(int versions);

// Told after an amendment was committed (examination index, the new version's number): the PACS
// export sends the corrected report again as a new instance of the same study. Returns a number for
// removeAmendedListener.
int addAmendedListener(std::function<void(ExamDatabase& db, int index, int version)> listener);
void removeAmendedListener(int id);

// Test hook: called inside the amendment's transaction (1 after the earlier version is kept, 2
// after the row is rewritten, 3 after the new version and the audit row).
void setAmendStepHook(std::function<void(int step)> hook);

}  // namespace usws::records
