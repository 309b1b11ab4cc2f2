/*
 * Turns the stills filed with an examination into Secondary Capture objects for the send.
 * stillsToSend runs on the database thread: it loads each still's bytes and looks up its series
 * and SOP Instance UIDs in a side table, creating the table and any missing UIDs as it goes.
 * stillObjects later decodes each still and builds its dataset from the job's study attributes
 * (putStudy), the stored UIDs and the RGB pixels. stillUids reads only the stored UIDs, without
 * bytes and without creating anything.
 */
#include "dicom/DicomStills.h"

#include <QDateTime>
#include <QImage>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "common/Text.h"
#include "dicom/DicomObjects.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "records/SqlHelpers.h"
#include "records/Stills.h"

namespace usws::dicom {

namespace {

// The side table's name in double quotes, ready to splice into SQL text.
const std::string T = std::string("\"") + kStillsUidTable + "\"";

// The trigger is created last of the three statements, so finding it means the table and the index
// exist too and the statements can be skipped. The trigger deletes an examination's UID rows
// together with its records row.
bool ensureTable(records::Table& t) {
    if (records::sql::schemaHas(t.handle(), "trigger", std::string(kStillsUidTable) + "_删除")) return true;
    return records::sql::exec(t.handle(), "CREATE TABLE IF NOT EXISTS " + T +
                                              " (still INTEGER PRIMARY KEY, exam INTEGER NOT NULL,"
                                              " series_uid TEXT NOT NULL, sop_uid TEXT NOT NULL);"
                                              "CREATE INDEX IF NOT EXISTS \"records_dicom_stills_exam\" ON " + T + "(exam);"
                                              "CREATE TRIGGER IF NOT EXISTS \"records_dicom_stills_删除\" AFTER DELETE ON records"
                                              " BEGIN DELETE FROM " + T + " WHERE exam=old.rowid; END;");
}

// Backslash separates values in a DICOM string, so it becomes a slash to keep the text a single
// value.
void put(DcmItem& d, const DcmTagKey& k, const std::string& v) {
    d.putAndInsertString(k, replaceAll(v, "\\", "/").c_str());
}

// Each still becomes one instance of series kStillsSeriesNumber, with its stored UIDs and with its
// seq as the Instance Number.
std::shared_ptr<DcmDataset> stillObject(const SendJob& job, const StillToSend& s, const QImage& image) {
    auto d = std::make_shared<DcmDataset>();
    putStudy(*d, job);
    put(*d, DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    put(*d, DCM_SOPInstanceUID, s.sopUid);
    put(*d, DCM_SeriesInstanceUID, s.seriesUid);
    put(*d, DCM_Modality, "US");
    put(*d, DCM_SeriesNumber, std::to_string(kStillsSeriesNumber));
    put(*d, DCM_InstanceNumber, std::to_string(s.seq));
    put(*d, DCM_SeriesDescription, "静态图像");
    // The still's own time: when it was grabbed.
    const QDateTime taken = QDateTime::fromString(QString::fromStdString(s.taken), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A taken text that is not in exactly this form leaves Content Date and Time out entirely.
    if (taken.isValid()) {
        put(*d, DCM_ContentDate, taken.date().toString(QStringLiteral("yyyyMMdd")).toStdString());
        put(*d, DCM_ContentTime, taken.time().toString(QStringLiteral("HHmmss")).toStdString());
    }
    // A grab of the scanner's screen: its text is in the pixels.
    put(*d, DCM_BurnedInAnnotation, "YES");
    d->insertEmptyElement(DCM_PatientOrientation);
    d->insertEmptyElement(DCM_Laterality);
    if (s.format == "jpg") {
        // The pixels sent are the decoded, lossy copy of the filed JPEG.
        const double raw = double(image.width()) * image.height() * 3;
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", raw / double(s.data.size()));
        put(*d, DCM_LossyImageCompression, "01");
        put(*d, DCM_LossyImageCompressionRatio, ratio);
        put(*d, DCM_LossyImageCompressionMethod, "ISO_10918_1");
    } else {
        put(*d, DCM_LossyImageCompression, "00");
    }
    putRgbPixels(*d, image);
    return d;
}

}  // namespace

// ok stays true when nothing is returned because the row is not positive, there is no stills table
// or the examination has no stills. An empty list is then an answer, not a failure.
std::vector<StillToSend> stillsToSend(records::ExamDatabase& db, long long rowid, bool* ok) {
    if (ok) *ok = true;
    std::vector<StillToSend> out;
    records::Table& t = db.table();
    if (rowid <= 0 || !records::hasStillsTable(t)) return out;
    bool read = true;
    const std::vector<records::Still> stills = records::stillsOf(db, rowid, true, &read);
    if (!read) {
        if (ok) *ok = false;
        return out;
    }
    if (stills.empty()) return out;
    if (!ensureTable(t)) {
        if (ok) *ok = false;
        return out;
    }
    std::string series;
    for (const records::Still& s : stills) {
        StillToSend x;
        x.id = s.id;
        x.seq = s.seq;
        x.taken = s.taken;
        x.format = s.format;
        x.data = s.data;
        // A still with no row in the side table keeps empty UIDs for now.
        if (sqlite3_stmt* st = t.statement("SELECT series_uid, sop_uid FROM " + T + " WHERE still=?1")) {
            sqlite3_bind_int64(st, 1, s.id);
            if (sqlite3_step(st) == SQLITE_ROW) {
                x.seriesUid = records::sql::text(st, 0);
                x.sopUid = records::sql::text(st, 1);
            }
            sqlite3_reset(st);
        }
        // The first still that already has a series UID fixes the series. Stills added after an
        // earlier send therefore join the same series instead of starting a new one.
        if (series.empty()) series = x.seriesUid;
        out.push_back(std::move(x));
    }
    if (std::all_of(out.begin(), out.end(), [](const StillToSend& x) { return !x.sopUid.empty(); })) return out;
    // A new series is made only when no still had a UID. On a first send with three stills, for
    // example, all three share this series UID and get three new SOP UIDs.
    if (series.empty()) series = newUid();
    // Stills without UIDs get them in one transaction: all kept or none.
    const bool written = t.transaction([&] {
        sqlite3_stmt* ins = t.statement("INSERT INTO " + T + " (still, exam, series_uid, sop_uid) VALUES (?1,?2,?3,?4)");
        if (!ins) return false;
        for (StillToSend& x : out) {
            // Stills that already have UIDs keep their existing rows and are not inserted again.
            if (!x.sopUid.empty()) continue;
            x.seriesUid = series;
            x.sopUid = newUid();
            sqlite3_reset(ins);
            sqlite3_bind_int64(ins, 1, x.id);
            sqlite3_bind_int64(ins, 2, rowid);
            records::sql::bindText(ins, 3, x.seriesUid);
            records::sql::bindText(ins, 4, x.sopUid);
            if (sqlite3_step(ins) != SQLITE_DONE) {
                sqlite3_reset(ins);
                return false;
            }
        }
        sqlite3_reset(ins);
        return true;
    });
    // After a rolled-back write, the UIDs just assigned in memory exist nowhere in the table. The
    // whole list is therefore dropped rather than sent with UIDs that a later send would not
    // reuse.
    if (!written) {
        if (ok) *ok = false;
        out.clear();
    }
    return out;
}

// Both tables must exist, otherwise the result is empty. The join leaves out stills that never got
// UIDs, and data stays empty in every entry.
std::vector<StillToSend> stillUids(records::Table& t, long long rowid) {
    std::vector<StillToSend> out;
    if (!records::hasStillsTable(t) || !records::sql::schemaHas(t.handle(), "table", kStillsUidTable)) return out;
    sqlite3_stmt* st = t.statement("SELECT s.id, s.seq, s.taken, s.format, d.series_uid, d.sop_uid FROM " + T +
                                   " d JOIN \"" + records::kStillsTable + "\" s ON s.id=d.still WHERE d.exam=?1"
                                   " ORDER BY s.seq, s.id");
    if (!st) return out;
    sqlite3_bind_int64(st, 1, rowid);
    while (sqlite3_step(st) == SQLITE_ROW) {
        StillToSend x;
        x.id = sqlite3_column_int64(st, 0);
        x.seq = sqlite3_column_int(st, 1);
        x.taken = records::sql::text(st, 2);
        x.format = records::sql::text(st, 3);
        x.seriesUid = records::sql::text(st, 4);
        x.sopUid = records::sql::text(st, 5);
        out.push_back(std::move(x));
    }
    sqlite3_reset(st);
    return out;
}

std::vector<DicomObject> stillObjects(const SendJob& job) {
    std::vector<DicomObject> out;
    for (const StillToSend& s : job.stills) {
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(s.data.data()), static_cast<int>(s.data.size()));
        // Rows and Columns are 16-bit unsigned in DICOM, so a larger still cannot be described. A
        // still without a SOP UID is left out as well.
        if (image.isNull() || image.width() > 65535 || image.height() > 65535 || s.sopUid.empty()) continue;
        out.push_back({UID_SecondaryCaptureImageStorage, s.sopUid, stillObject(job, s, image)});
    }
    return out;
}

}  // namespace usws::dicom
