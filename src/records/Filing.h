#pragma once
// Filing one examination ("记录备案") into the examination database: which year and month folders it
// goes under, how its tree item is named and drawn, the picture's stored form, and the one
// transaction that writes it all. The diagnosis form reads the widgets into an ExamRecord and calls
// fileExamination; the record tree adds the item it names with examItemName/examImages.
//
// One filing writes its rows (folders, examination with its picture) in one transaction: a filing
// that fails or is interrupted leaves the database as it was; once fileExamination returns indexes,
// the examination is on disk (the database syncs fully on commit).
#include <QDate>
#include <QImage>

#include <functional>
#include <string>

#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"

namespace usws::records {

// The stored report picture is a JPEG of this quality.
inline constexpr int kReportPictureQuality = 75;
// Between the day and the name in an examination's 项目名称 ("13—张三").
inline constexpr const char* kDaySeparator = "—";

// The report picture as it is stored: JPEG at kReportPictureQuality, encoded in memory, with
// optimised Huffman tables and progressive scans (a gray picture as one channel): it decodes to the
// pixels of the plain JPEG at that quality. Empty when it cannot encode.
std::string encodeReportPicture(const QImage& picture);

// 项目名称 of an examination: the day of its date, "—", the name ("13—张三").
std::string examItemName(const QDate& date, const std::string& name);

// What 性别 makes of a row: 1 stays male, anything else is filed as 2 (female); the tree draws
// the examination with the matching image (selected: the next one).
struct ExamImages {
    int sex = 2;
    int image = img::Female;
    int selectedImage = img::Female + 1;
};
ExamImages examImages(int sex);

// Where an examination of `date` goes, given the last year folder and its last month folder. Only
// those two are candidates: a date whose year (or month) name differs from theirs, earlier dates
// too, gets a new folder at the end. `refused` when the last folders could not be read (filing then
// writes nothing rather than guess and add a second folder of the same name).
struct FolderChoice {
    int year = -1, month = -1;  // the folders reused; -1 where a new one is appended
    bool newYear = false, newMonth = false;
    bool refused = false;
};
FolderChoice chooseFolders(const ExamDatabase::LastFolders& last, const QDate& date);

// The examination row as it is appended under month folder `month`: 项目名称, images, 性别 and
// 父项索引 set; spaces removed from the name; closed.
ExamRecord examinationRow(const ExamRecord& exam, int month);

// Writes the rows of one examination in one transaction: the folders chooseFolders names, new
// folders at the end otherwise, then examinationRow. Returns the indexes, or (nothing written) why a
// write failed or threw: SQLite's reason, or the exception's text; the failed result's indexes are -1.
// Calls the filing step hook.
Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam);
// The same with its own step callback in place of the filing step hook (steps 1 to 3 as below).
Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam,
                                            const std::function<void(int step)>& onStep);

// The same, linking the examination to the patient `who` names (records/PatientIndex.h) rather than
// to the one its row names.
Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam, const PatientChoice& who);
Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam, const PatientChoice& who,
                                            const std::function<void(int step)>& onStep);

// Who an examination filed without a PatientChoice is of, when something beside the form knows: the
// worklist item picked for it, a candidate the physician confirmed. Sources are asked in the order
// they were added; the first answer naming a patient (an id or a confirmed one) is taken. Returns a
// number for removePatientChoiceSource.
int addPatientChoiceSource(std::function<PatientChoice(const ExamRecord& row)> source);
void removePatientChoiceSource(int id);
// What the sources say of a row (the form's row before filing): an empty choice when none knows.
PatientChoice patientChoiceFor(const ExamRecord& row);

// Side tables written with the examination in its transaction (its stills, …), after its row and
// patient link: a writer gets the new row's storage key and returns false to undo the whole filing.
// Returns a number for removeFilingWriter.
int addFilingWriter(std::function<bool(ExamDatabase& db, long long rowid)> writer);
void removeFilingWriter(int id);

// Test hook: called inside fileExamination after each row is written (1 year folder decided or
// written, 2 month folder, 3 examination row, all before the commit); the diagnosis form reports
// through filingStep after the commit (4) and after the names reached set.dll (5).
void setFilingStepHook(std::function<void(int step)> hook);
void filingStep(int step);

}  // namespace usws::records
