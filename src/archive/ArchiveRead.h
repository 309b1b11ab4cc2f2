#pragma once
// What the rooms and the IT person read from and do to the department archive: a patient's
// examinations across rooms, the keyword search, the purge of examinations marked deleted and the
// merge of two patients. Examinations marked deleted are in no view.
#include <string>
#include <vector>

#include "archive/Pg.h"
#include "records/ExamDatabase.h"

namespace usws::archive {

struct ArchivedExam {
    std::string room, station, uid, title, sexText, path, timeText, examiner, firstImpressionLine;
    std::string patientId;  // the patient's id in the register of the room that filed it (may be empty)
};

// The patient's examinations in every room, newest first. ok false (why set) when the query failed.
std::vector<ArchivedExam> archiveHistory(PgConnection& c, const std::string& patientId, const std::string& issuer,
                                         bool* ok = nullptr);
// The examinations the keyword finds (the 记录 page's keyword rule), by room, then time.
std::vector<ArchivedExam> archiveSearch(PgConnection& c, const std::string& keyword, bool* ok = nullptr);
// The 记录 page's search with all four criteria (spaces removed; 姓名, 送检医师 and 检查医师 contain
// theirs, the keyword by its rule), on every room's examinations, by room, then time. Nothing for
// empty criteria.
std::vector<ArchivedExam> archiveFind(PgConnection& c, const records::SearchCriteria& criteria, bool* ok = nullptr);

// Removes the examinations marked deleted before `date` (YYYY-MM-DD) with their versions and stills.
// Returns the number removed, -1 on failure.
long long purgeDeleted(PgConnection& c, const std::string& date);

// Moves every examination of patient `gone` to `keep` and records it (with who); later pushes of
// `gone` land on `keep`. False with why (Chinese) on bad input; nothing changes then.
struct PatientRef {
    std::string id, issuer;
};
bool mergeArchivePatients(PgConnection& c, const PatientRef& keep, const PatientRef& gone, const std::string& who,
                          std::string& why);

}  // namespace usws::archive
