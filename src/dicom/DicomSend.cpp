/*
 * Turns a filed examination into DICOM objects (the report picture as a secondary capture, the
 * printed report as an encapsulated PDF, and the stills), sends them to a PACS and writes down
 * what happened. prepareSend and prepareSendRowid gather the row, its kept identifiers, its
 * patient and its stills into a SendJob. transmit renders the PDF, builds the objects, drops those
 * the PACS already kept, stores the rest and, when the server asks for it, requests storage
 * commitment for all of them. recordOutcome then writes the log, the commitment request and
 * reports, the kept UIDs and the new send state. sendExamination does this for one 项目索引;
 * deliverDue does it for each due outbox entry.
 */
#include "dicom/DicomSend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "common/Text.h"
#include "dicom/DicomAmend.h"
#include "dicom/DicomCommit.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomObjects.h"
#include "dicom/DicomStills.h"
#include "dicom/DicomText.h"
#include "output/ReportPrinter.h"
#include "output/ReportRecord.h"
#include "records/Amend.h"
#include "records/Audit.h"

namespace usws::dicom {

namespace {

// A backslash would split a text into several values: typed texts never get to do that.
void put(DcmItem& d, const DcmTagKey& k, const std::string& v) {
    // Each backslash becomes "/" before the value is stored, so "A\B" goes out as the single value
    // "A/B".
    d.putAndInsertString(k, replaceAll(v, "\\", "/").c_str());
}

// The hospital's name: the report title without its "超声影像报告单".
std::string institutionOf(const std::string& reportTitle) {
    std::string h = reportTitle;
    // The longest tail is tried first and only one is removed: "某院超声影像报告单" gives "某院", not
    // "某院超声影像". A title with none of the tails is kept whole, spaces removed.
    for (const char* tail : {"超声影像报告单", "超声报告单", "报告单"})
        if (h.ends_with(tail)) {
            h.resize(h.size() - std::string_view(tail).size());
            break;
        }
    return removeSpaces(h);
}

// A date that is one: "1980", "1980.03.05" or 30 February travel as an empty attribute.
std::string validDate(const std::string& da) { return isDicomDate(da) ? da : std::string(); }

}  // namespace

// The attributes every object of the study shares.
void putStudy(DcmDataset& d, const SendJob& job) {
    const records::ExamRecord& r = job.record;
    const Order& o = job.identity.order;
    // ISO_IR 192 declares UTF-8, so the Chinese texts below go out as the std::string bytes they
    // already are.
    put(d, DCM_SpecificCharacterSet, "ISO_IR 192");
    put(d, DCM_PatientName, personNameOf(job));
    put(d, DCM_PatientID, patientIdOf(job));
    put(d, DCM_IssuerOfPatientID, issuerOf(job));
    put(d, DCM_PatientBirthDate, validDate(job.identity.birthDate));
    put(d, DCM_PatientSex, sexOf(job));
    put(d, DCM_PatientAge, ageString({r.age, r.ageUnit}));
    put(d, DCM_StudyInstanceUID, job.identity.studyUid);
    // A record without a valid time takes the current time, so its study and content dates can
    // differ from one send to the next.
    const QDateTime t = r.time.isValid() ? r.time : QDateTime::currentDateTime();
    put(d, DCM_StudyDate, t.date().toString(QStringLiteral("yyyyMMdd")).toStdString());
    put(d, DCM_StudyTime, t.time().toString(QStringLiteral("HHmmss")).toStdString());
    put(d, DCM_AccessionNumber, job.identity.accessionNumber);
    put(d, DCM_ReferringPhysicianName, o.referringPhysician.empty() ? r.referrer : o.referringPhysician);
    // The study ID is the examination's 项目索引, not a worklist value.
    put(d, DCM_StudyID, std::to_string(job.index));
    put(d, DCM_StudyDescription, o.procedureDescription.empty() ? "超声检查" : o.procedureDescription);
    put(d, DCM_InstitutionName, job.institution);
    put(d, DCM_InstitutionalDepartmentName, r.department);
    // Unlike the other attributes, which are written even when empty, the station name is left out
    // when it is not set.
    if (!job.stationName.empty()) put(d, DCM_StationName, job.stationName);
    put(d, DCM_ContentDate, t.date().toString(QStringLiteral("yyyyMMdd")).toStdString());
    put(d, DCM_ContentTime, t.time().toString(QStringLiteral("HHmmss")).toStdString());
    put(d, DCM_Manufacturer, "usws");
    put(d, DCM_SoftwareVersions, kImplementationVersion);
    put(d, DCM_ConversionType, "WSD");
    // The order the examination answers, when it came from the worklist.
    if (!o.requestedProcedureId.empty() || !o.scheduledStepId.empty() || !job.identity.accessionNumber.empty()) {
        DcmItem* req = nullptr;
        if (d.findOrCreateSequenceItem(DCM_RequestAttributesSequence, req, 0).good() && req) {
            put(*req, DCM_RequestedProcedureID, o.requestedProcedureId);
            put(*req, DCM_ScheduledProcedureStepID, o.scheduledStepId);
            put(*req, DCM_AccessionNumber, job.identity.accessionNumber);
        }
    }
}

// Writes the picture as 8-bit interleaved RGB (planar configuration 0), one value per sample,
// unsigned.
void putRgbPixels(DcmDataset& d, const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    d.putAndInsertUint16(DCM_SamplesPerPixel, 3);
    put(d, DCM_PhotometricInterpretation, "RGB");
    d.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    // Rows and columns are 16-bit; buildObjects passes only pictures up to 65535 on each side, so
    // the cast keeps the size.
    d.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(rgb.height()));
    d.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(rgb.width()));
    d.putAndInsertUint16(DCM_BitsAllocated, 8);
    d.putAndInsertUint16(DCM_BitsStored, 8);
    d.putAndInsertUint16(DCM_HighBit, 7);
    d.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // Rows of the QImage are padded to 4 bytes; the pixel data is packed.
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    // The value length must be even, so one zero byte is added when the pixel bytes are odd: 3 × 1
    // pixels give rowBytes 9 and a 10-byte buffer.
    std::vector<Uint8> pixels(rowBytes * static_cast<std::size_t>(rgb.height()) + (rowBytes * rgb.height()) % 2);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + rowBytes * static_cast<std::size_t>(y), rgb.constScanLine(y), rowBytes);
    d.putAndInsertUint8Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
}

namespace {

// The picture's instance keeps the same SOP instance UID on every send; only the instance number
// follows the count of versions.
std::shared_ptr<DcmDataset> pictureObject(const SendJob& job, const QImage& picture) {
    auto d = std::make_shared<DcmDataset>();
    putStudy(*d, job);
    put(*d, DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    put(*d, DCM_SOPInstanceUID, job.identity.imageUid);
    put(*d, DCM_SeriesInstanceUID, job.identity.imageSeriesUid);
    put(*d, DCM_Modality, "US");
    put(*d, DCM_SeriesNumber, "1");
    put(*d, DCM_InstanceNumber, std::to_string(job.instanceNumber));
    put(*d, DCM_SeriesDescription, "报告图像");
    // A grab of the scanner's screen: its text (name, date, measurements) is in the pixels.
    put(*d, DCM_BurnedInAnnotation, "YES");
    d->insertEmptyElement(DCM_PatientOrientation);
    d->insertEmptyElement(DCM_Laterality);
    // The stored picture is a JPEG: the pixels sent are its decoded, lossy copy.
    if (!job.record.picture.empty()) {
        // The ratio compares the decoded RGB size with the stored JPEG: 800 × 600 pixels are
        // 1,440,000 bytes, and a 120,000-byte JPEG gives "12.00".
        const double raw = double(picture.width()) * picture.height() * 3;
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", raw / double(job.record.picture.size()));
        put(*d, DCM_LossyImageCompression, "01");
        put(*d, DCM_LossyImageCompressionRatio, ratio);
        put(*d, DCM_LossyImageCompressionMethod, "ISO_10918_1");
    } else {
        put(*d, DCM_LossyImageCompression, "00");
    }
    putRgbPixels(*d, picture);
    return d;
}

// The PDF forms series 2 beside the picture's series 1, with its own kept series and instance
// UIDs.
std::shared_ptr<DcmDataset> pdfObject(const SendJob& job, const std::string& pdf) {
    auto d = std::make_shared<DcmDataset>();
    putStudy(*d, job);
    put(*d, DCM_SOPClassUID, UID_EncapsulatedPDFStorage);
    put(*d, DCM_SOPInstanceUID, job.identity.pdfUid);
    put(*d, DCM_SeriesInstanceUID, job.identity.pdfSeriesUid);
    put(*d, DCM_Modality, "DOC");
    put(*d, DCM_SeriesNumber, "2");
    put(*d, DCM_InstanceNumber, std::to_string(job.instanceNumber));
    put(*d, DCM_SeriesDescription, "超声检查报告单");
    put(*d, DCM_DocumentTitle, "超声检查报告单");
    put(*d, DCM_BurnedInAnnotation, "YES");
    put(*d, DCM_MIMETypeOfEncapsulatedDocument, "application/pdf");
    put(*d, DCM_AcquisitionDateTime, (job.record.time.isValid() ? job.record.time : QDateTime::currentDateTime())
                                         .toString(QStringLiteral("yyyyMMddHHmmss"))
                                         .toStdString());
    d->insertEmptyElement(DCM_ConceptNameCodeSequence);
    // The value has an even length; a PDF reader ignores the pad byte after %%EOF.
    std::string bytes = pdf;
    // An odd PDF gains one NUL byte: 12,345 bytes go out as 12,346.
    if (bytes.size() % 2) bytes.push_back('\0');
    d->putAndInsertUint8Array(DCM_EncapsulatedDocument, reinterpret_cast<const Uint8*>(bytes.data()),
                              static_cast<unsigned long>(bytes.size()));
    return d;
}

}  // namespace

// Finds the 项目索引 of a rowid and continues as prepareSend; the statement is reset so that it can be
// used again.
std::optional<SendJob> prepareSendRowid(records::ExamDatabase& db, long long rowid, std::string& error) {
    sqlite3_stmt* st = db.table().statement("SELECT \"项目索引\" FROM records WHERE rowid=?1");
    int index = -1;
    if (st) {
        sqlite3_bind_int64(st, 1, rowid);
        if (sqlite3_step(st) == SQLITE_ROW) index = sqlite3_column_int(st, 0);
        sqlite3_reset(st);
    }
    // The index stays -1 when the statement is not available or no row has this rowid, and both
    // cases report the row as gone.
    if (index < 0) {
        error = "该检查记录已不存在";
        return std::nullopt;
    }
    return prepareSend(db, index, error);
}

// Fails with a message for a missing index or a folder row; otherwise the job is returned,
// possibly carrying a failure.
std::optional<SendJob> prepareSend(records::ExamDatabase& db, int index, std::string& error) {
    auto row = db.row(index, true);
    if (!row) {
        error = "没有项目索引为 " + std::to_string(index) + " 的记录";
        return std::nullopt;
    }
    if (!row->isExamination()) {
        error = "项目索引 " + std::to_string(index) + " 是文件夹“" + row->itemName + "”，不是检查记录";
        return std::nullopt;
    }
    DicomRecords dr(db.table());
    SendJob job;
    job.index = index;
    job.rowid = dr.rowidOf(index);
    // identityFor creates and keeps any missing UIDs, so a later send of the same examination
    // reuses them and the PACS replaces the objects instead of adding new ones.
    auto id = dr.identityFor(job.rowid);
    if (!id) {
        error = "无法在数据库中保存检查的 DICOM 标识";
        return std::nullopt;
    }
    job.identity = *id;
    job.record = std::move(*row);
    job.patient = records::patientOfExamination(db, index);
    // The worklist's birth date wins; the register's is used only when the worklist gave none, and
    // either one that is not a valid date is cleared.
    if (job.patient && job.identity.birthDate.empty()) job.identity.birthDate = job.patient->birthDate;
    job.identity.birthDate = validDate(job.identity.birthDate);
    bool stillsRead = true;
    job.stills = stillsToSend(db, job.rowid, &stillsRead);
    // Sending without them would report a whole examination as sent: the attempt fails and waits.
    if (!stillsRead) job.failure = "无法从数据库读取检查的静态图像";
    // Never below 1, so an examination without versions still carries instance number 1.
    job.instanceNumber = std::max(1, records::versionCount(db, index));
    job.amendmentMark = records::amendmentMark(db, index);
    return job;
}

namespace {
// The register names the patient, unless it only holds a walk-in's local id while the worklist's id
// was recorded for the examination afterwards: the hospital's own id wins then.
bool registerNames(const SendJob& job) {
    // For example, a patient whose issuer is kLocalIssuer, while the examination has the worklist
    // id "123", gives false, so patientIdOf sends "123" and issuerOf sends an empty issuer.
    return job.patient && !job.patient->id.empty() && !(job.patient->issuer == records::kLocalIssuer && !job.identity.patientId.empty());
}
}  // namespace

// The issuer goes with the register's id only; a worklist or derived id travels without one.
std::string issuerOf(const SendJob& job) { return registerNames(job) ? job.patient->issuer : std::string(); }

std::string personNameOf(const SendJob& job) {
    // The worklist's own name, whole: the form's 姓名 field may have cut it.
    if (!job.identity.order.personName.empty()) return job.identity.order.personName;
    // A name of the register with DICOM's separators came from the worklist: it goes back unchanged.
    if (job.patient && job.patient->name.find_first_of("^=") != std::string::npos) return job.patient->name;
    // Without a worklist name or a DICOM-shaped register name, the form's 姓名 field is sent.
    return job.record.name;
}

std::string sexOf(const SendJob& job) {
    const Order& o = job.identity.order;
    // Once the form's sex is kept, only M, F or O pass; anything else, the empty box included, is
    // sent empty.
    if (o.sexKnown) return o.sex == "M" || o.sex == "F" || o.sex == "O" ? o.sex : std::string();
    // Filed before the form's own words were kept: the row's 性别 is all there is.
    return job.record.sex == 1 ? "M" : job.record.sex == 2 ? "F" : "";
}

// The first one found wins: the register's id, then the worklist's, then the address field when
// addressKind is 1 or 2 and it holds 1 to 64 bytes, and last a value derived from the study UID.
std::string patientIdOf(const SendJob& job) {
    if (registerNames(job)) return job.patient->id;
    if (!job.identity.patientId.empty()) return job.identity.patientId;
    const records::ExamRecord& r = job.record;
    if ((r.addressKind == 1 || r.addressKind == 2) && !r.address.empty() && r.address.size() <= 64) return r.address;
    // The study UID's last digits: the same for every send of this examination.
    const std::string& u = job.identity.studyUid;
    // A 40-character UID gives "USWS" and its last 16 characters; a UID of 16 characters or fewer
    // is used whole.
    return "USWS" + u.substr(u.size() > 16 ? u.size() - 16 : 0);
}

// Objects come in a fixed order, picture, PDF, then stills. A null or oversized picture and an
// empty PDF are left out without an error.
std::vector<DicomObject> buildObjects(const SendJob& job, const QImage& picture, const std::string& pdfBytes) {
    std::vector<DicomObject> out;
    if (!picture.isNull() && picture.width() <= 65535 && picture.height() <= 65535)
        out.push_back({UID_SecondaryCaptureImageStorage, job.identity.imageUid, pictureObject(job, picture)});
    if (!pdfBytes.empty()) out.push_back({UID_EncapsulatedPDFStorage, job.identity.pdfUid, pdfObject(job, pdfBytes)});
    for (DicomObject& o : stillObjects(job)) out.push_back(std::move(o));
    return out;
}

bool saveObjectFile(const DicomObject& o, const std::string& path) {
    if (!o.dataset) return false;
    DcmFileFormat ff(o.dataset.get());
    DcmMetaInfo* m = ff.getMetaInfo();
    // The toolkit fills the header with its own name: ours replaces it, then the group length is
    // counted again and the header written as it stands.
    if (ff.validateMetaInfo(EXS_LittleEndianExplicit).bad()) return false;
    m->putAndInsertString(DCM_ImplementationClassUID, kImplementationClassUid);
    m->putAndInsertString(DCM_ImplementationVersionName, kImplementationVersion);
    m->computeGroupLengthAndPadding(EGL_recalcGL, EPD_noChange, EXS_LittleEndianExplicit, EET_ExplicitLength);
    // EWM_dontUpdateMeta keeps the header written above instead of letting the toolkit fill it
    // again on saving.
    return ff.saveFile(path.c_str(), EXS_LittleEndianExplicit, EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0,
                       EWM_dontUpdateMeta)
        .good();
}

namespace {
// After a send: one more association asks the PACS to take responsibility for every object of the
// examination, including those kept on an earlier attempt.
void askCommitment(const DicomServer& server, const std::vector<CommitObject>& objects, NetResult& sent) {
    // Each request gets a new transaction UID. The objects are recorded even when the request
    // fails, so the error stays paired with what was asked.
    const std::string txn = newUid();
    const NetResult c = requestCommitment(server, txn, objects);
    sent.commitObjects = objects;
    if (c.ok) sent.commitTransaction = txn;
    else sent.commitError = c.message;
    sent.commitReports = c.commitReports;
}
}  // namespace

NetResult transmit(const SendJob& sendJob, const DicomServer& server, const AppState& state) {
    // A failure found while preparing is returned at once with its message; nothing is rendered or
    // sent.
    if (!sendJob.failure.empty()) {
        NetResult r;
        r.message = sendJob.failure;
        return r;
    }
    // The job is copied because the institution and station name are filled in here and not in the
    // caller's job.
    SendJob job = sendJob;
    job.institution = institutionOf(state.reportTitle);
    job.stationName = server.stationName;
    const QImage picture = recordPicture(job.record.picture);
    AppState s = state;
    // The report sent to the PACS is rendered with the logo hidden, whatever the user's setting.
    s.logoMode = "不显";
    ReportContent content = makeReportContent(recordFormTexts(job.record), s, picture, QImage());
    content.amendmentMark = job.amendmentMark;
    // The temporary directory and its PDF stay only as long as dir, which lasts until after the
    // file is read below.
    QTemporaryDir dir;
    std::string pdf;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("report.pdf")).toStdString();
    if (!dir.isValid() || !writeReportPdf(path, content, ReportVariant::RecordReport)) {
        NetResult r;
        r.message = "无法生成报告单 PDF";
        return r;
    }
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::ReadOnly)) pdf = f.readAll().toStdString();
    // A PDF that was written but could not be read, or was empty, is reported like one that could
    // not be made.
    if (pdf.empty()) {
        NetResult r;
        r.message = "无法生成报告单 PDF";
        return r;
    }
    std::vector<DicomObject> objects = buildObjects(job, picture, pdf);
    std::vector<CommitObject> all;
    // The list for commitment is taken before the erase below, so it also names the objects kept
    // on an earlier attempt.
    for (const DicomObject& o : objects) all.push_back({o.sopClassUid, o.sopInstanceUid});
    // What the PACS already kept on an earlier attempt is not sent again.
    std::erase_if(objects, [&](const DicomObject& o) {
        return std::find(job.identity.stored.begin(), job.identity.stored.end(), o.sopInstanceUid) !=
               job.identity.stored.end();
    });
    NetResult r;
    r.ok = true;
    // When every object was already kept, nothing is stored and r stays ok, so commitment is still
    // requested and the examination is marked sent.
    if (!objects.empty()) r = store(server, objects);
    if (r.ok && server.commitment) askCommitment(server, all, r);
    return r;
}

void recordOutcome(records::ExamDatabase& db, long long rowid, const NetResult& r, const QDateTime& now,
                   const DicomServer* server) {
    DicomRecords dr(db.table());
    // The log line needs the server; the index stays -1 when the row is gone.
    if (server) {
        int index = -1;
        if (sqlite3_stmt* st = db.table().statement("SELECT \"项目索引\" FROM records WHERE rowid=?1")) {
            sqlite3_bind_int64(st, 1, rowid);
            if (sqlite3_step(st) == SQLITE_ROW) index = sqlite3_column_int(st, 0);
            sqlite3_reset(st);
        }
        appendLog(db.table(), logEntry(*server, "发送项目索引 " + std::to_string(index) + " 的检查", r, now));
    }
    if (!r.commitTransaction.empty() || !r.commitError.empty()) recordCommitRequest(db, rowid, r, now, server);
    // Reports that came back on the request's own association, applied once the request is written.
    for (const CommitReport& report : r.commitReports)
        recordCommitReport(db.table(), report, server ? server->calledAe : std::string(),
                           server ? server->host : std::string(), now);
    // Kept UIDs are added even after a failed send, so the next automatic attempt sends only what
    // the PACS did not keep.
    dr.addStored(rowid, r.stored);
    // Exactly one state change per outcome: ok marks it sent, a permanent failure refuses it
    // without retry, and any other failure waits for the back-off.
    if (r.ok) dr.markSent(rowid, now);
    else if (r.permanent) dr.markRefused(rowid, now, r.message);
    else dr.markFailed(rowid, now, r.message);
    if (r.ok) records::auditExaminationRow(db, records::audit::kSendPacs, rowid);
}

// A one-off send of one index: the outcome goes through recordOutcome just as an outbox delivery
// does.
NetResult sendExamination(records::ExamDatabase& db, int index, const DicomServer& server, const AppState& state,
                          const QDateTime& now) {
    std::string error;
    auto job = prepareSend(db, index, error);
    if (!job) {
        NetResult r;
        r.message = error;
        return r;
    }
    const NetResult r = transmit(*job, server, state);
    recordOutcome(db, job->rowid, r, now, &server);
    return r;
}

int deliverDue(records::ExamDatabase& db, const DicomServer& server, const AppState& state, const QDateTime& now,
               std::string* lastError) {
    DicomRecords dr(db.table());
    // Amendments not yet queued are added first, so they can already be among the entries due now.
    queueMissedAmendments(db, now);
    int delivered = 0;
    for (long long rowid : dr.due(now)) {
        std::string error;
        auto job = prepareSendRowid(db, rowid, error);
        if (!job) {
            dr.markSent(rowid, now);  // nothing left to send
            continue;
        }
        const NetResult r = transmit(*job, server, state);
        recordOutcome(db, rowid, r, now, &server);
        if (r.ok) {
            ++delivered;
        } else {
            if (lastError) *lastError = r.message;
            // An unreachable PACS ends this round; the remaining entries stay due and are tried on
            // the next call. Any other failure moves on to the next entry.
            if (r.unreachable) break;
        }
    }
    // Only successful sends are counted; lastError holds the message of the last failure in this
    // round.
    return delivered;
}

}  // namespace usws::dicom
