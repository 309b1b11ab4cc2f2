/*
 * Files an examination into the year and month folder tree inside one database transaction. It
 * reuses the last folders when their names match the examination's date, else appends new ones. It
 * then appends the examination row, links it to a patient when the patient tables exist, runs each
 * registered side-table writer on the new rowid and records an audit entry. Patient choice sources
 * and filing writers are kept in process-wide lists keyed by increasing ids, so they can be
 * removed later. Progress goes to a callback as steps 1 to 3, by default to one settable hook.
 */
#include "records/Filing.h"

#include "records/Audit.h"

#include <QBuffer>
#include <QImageWriter>

#include <sqlite3.h>

#include <exception>

#include "common/Text.h"
#include "records/PatientIndex.h"

namespace usws::records {

namespace {

// A function-local static, so the hook exists before any setter runs and is shared by every filing
// that uses the default step reporter.
std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void setFilingStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }

// Does nothing while no hook is set, for example after an empty function was set.
void filingStep(int step) {
    if (stepHook()) stepHook()(step);
}

std::string encodeReportPicture(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(kReportPictureQuality);
    // Huffman tables made for this picture and progressive scans: the same coefficients, so the same
    // pixels for every JPEG reader, in about an eighth fewer bytes. A gray picture is written as a
    // one-channel JPEG, which decodes to the same pixels.
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(true);
    // An empty string tells the caller the write failed.
    if (!writer.write(picture.allGray() ? picture.convertToFormat(QImage::Format_Grayscale8) : picture)) return {};
    return bytes.toStdString();
}

std::string examItemName(const QDate& date, const std::string& name) {
    return std::to_string(date.day()) + kDaySeparator + name;
}

ExamImages examImages(int sex) {
    ExamImages e;
    // Any value but 1 is filed as 2, so an unknown sex 0 gets the female image.
    e.sex = sex == 1 ? 1 : 2;
    e.image = e.sex == 1 ? img::Male : img::Female;
    e.selectedImage = e.image + 1;
    return e;
}

FolderChoice chooseFolders(const ExamDatabase::LastFolders& last, const QDate& date) {
    FolderChoice c;
    if (last.failed) {
        c.refused = true;
        return c;
    }
    // Month names carry no year: "3月" under last year's folder is not this year's March.
    if (last.year >= 0 && last.yearName == yearFolderName(date)) {
        c.year = last.year;
        if (last.month >= 0 && last.monthName == monthFolderName(date)) c.month = last.month;
    }
    // Without a reusable folder the index stays negative, which marks that folder as one to
    // create. A new year always brings a new month, because the month is only reused under a
    // reused year.
    c.newYear = c.year < 0;
    c.newMonth = c.month < 0;
    return c;
}

ExamRecord examinationRow(const ExamRecord& exam, int month) {
    ExamRecord r = exam;
    r.name = removeSpaces(exam.name);
    r.parent = month;
    const ExamImages e = examImages(exam.sex);
    r.sex = e.sex;
    r.image = e.image;
    r.selectedImage = e.selectedImage;
    r.expanded = false;
    // Uses the name with spaces removed; day 7 gives "7", then kDaySeparator, then the name.
    r.itemName = examItemName(exam.time.date(), r.name);
    return r;
}

Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam) {
    return fileExamination(db, exam, [](int step) { filingStep(step); });
}

namespace {
std::vector<std::pair<int, std::function<PatientChoice(const ExamRecord&)>>>& choiceSources() {
    static std::vector<std::pair<int, std::function<PatientChoice(const ExamRecord&)>>> v;
    return v;
}
}  // namespace

int addPatientChoiceSource(std::function<PatientChoice(const ExamRecord&)> source) {
    static int next = 0;
    // Ids start at 1 and are never reused, so 0 can stand for no registration.
    choiceSources().emplace_back(++next, std::move(source));
    return next;
}

void removePatientChoiceSource(int id) {
    auto& v = choiceSources();
    std::erase_if(v, [id](const auto& s) { return s.first == id; });
}

PatientChoice patientChoiceFor(const ExamRecord& row) {
    for (const auto& [id, source] : choiceSources()) {
        // Sources are asked in registration order. The first answer with a confirmed count above
        // zero or a non-empty id wins; if none answers, the empty choice is returned.
        PatientChoice who = source(row);
        if (who.confirmed > 0 || !who.id.empty()) return who;
    }
    return {};
}

namespace {
std::vector<std::pair<int, std::function<bool(ExamDatabase&, long long)>>>& filingWriters() {
    static std::vector<std::pair<int, std::function<bool(ExamDatabase&, long long)>>> v;
    return v;
}
}  // namespace

int addFilingWriter(std::function<bool(ExamDatabase&, long long)> writer) {
    static int next = 0;
    filingWriters().emplace_back(++next, std::move(writer));
    return next;
}

void removeFilingWriter(int id) { std::erase_if(filingWriters(), [id](const auto& w) { return w.first == id; }); }

Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam,
                                            const std::function<void(int)>& onStep) {
    // The patient is chosen before the transaction, from the row as it will be filed but with no
    // month folder yet.
    return fileExamination(db, exam, patientChoiceFor(examinationRow(exam, -1)), onStep);
}

Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam, const PatientChoice& who) {
    return fileExamination(db, exam, who, [](int step) { filingStep(step); });
}

Result<ExamDatabase::Filed> fileExamination(ExamDatabase& db, const ExamRecord& exam, const PatientChoice& who,
                                            const std::function<void(int)>& onStep) {
    ExamDatabase::Filed f;
    const QDate date = exam.time.date();
    auto step = [&](int n) {
        if (onStep) onStep(n);
    };
    Status done;
    try {
        done = db.atomically([&]() -> Status {
            const ExamDatabase::LastFolders last = db.lastFolders();
            const FolderChoice choice = chooseFolders(last, date);
            if (choice.refused) return db.failure(last.sqliteCode);
            f.year = choice.year;
            f.month = choice.month;
            f.newYear = choice.newYear;
            f.newMonth = choice.newMonth;
            // The year is appended before the month, because a new month folder needs the year's
            // index as its parent.
            if (f.newYear) {
                const Result<int> year = db.appendFolder(-1, yearFolderName(date));
                if (!year) return year.status();
                f.year = *year;
            }
            step(1);
            if (f.newMonth) {
                const Result<int> month = db.appendFolder(f.year, monthFolderName(date));
                if (!month) return month.status();
                f.month = *month;
            }
            step(2);
            const ExamRecord row = examinationRow(exam, f.month);
            const Result<int> added = db.appendRow(row);
            if (!added) return added.status();
            f.examination = *added;
            // Its patient in the same transaction (a file of an earlier build gets it at the upgrade).
            if (hasPatientTables(db.table()) && !linkFiledExamination(db, f.examination, row, who))
                return db.table().lastFailure();
            // Writers run in registration order on the new row's rowid. The first that fails ends
            // the filing with the table's last failure, and the writers after it do not run.
            for (const auto& [id, writer] : filingWriters())
                if (!writer(db, db.rowidOf(f.examination))) return db.table().lastFailure();
            if (!auditExamination(db, audit::kFiling, f.examination))
                return db.table().lastFailure();
            step(3);
            return {};
        });
    } catch (const std::exception& e) {
        // Rolled back by the transaction; the reason goes to the caller like any other.
        done = Failure{FailureCode::Failed, db.path(), e.what()};
    }
    // On failure the folder and row indexes gathered in f are dropped, and the caller gets only
    // the reason.
    if (!done) return Result<ExamDatabase::Filed>(done.failure());
    return f;
}

}  // namespace usws::records
