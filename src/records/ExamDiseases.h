#pragma once
// The organs ticked and the diseases chosen for an examination, kept beside its row at filing in the
// side table "records_疾病" (one row per organ and disease; an organ ticked without a disease has an
// empty disease), keyed by the examination's rowid and removed with it by a trigger. Examinations
// filed before the table existed have no rows there; the statistics then read their organs from the
// impression text.
#include <functional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

inline constexpr const char* kDiseaseTable = "records_疾病";

struct ExamDisease {
    std::string organ;    // the organ box's caption ("肝脏")
    std::string disease;  // the disease's name in the organ's list; empty: ticked, found normal
};

// What the organ page holds at the moment of filing, written by the filing with its other side tables.
// The diagnosis form sets it; without one (or after an empty one), filing records nothing here.
void setExamDiseasesSource(std::function<std::vector<ExamDisease>()> source);

// Creates the side table and its trigger when missing.
bool ensureDiseaseTable(sqlite3* db);

// Records the organs and diseases for the examination row with 项目索引 `index` (tests, tools). True
// when there was nothing to record or it was written.
bool recordExamDiseases(ExamDatabase& db, int index, const std::vector<ExamDisease>& list);

}  // namespace usws::records
