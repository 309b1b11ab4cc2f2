/*
 * Handles this station's side of storage commitment: a listener that receives the PACS's
 * N-EVENT-REPORT messages, and the records_dicom_commit table that tracks each sent object from
 * request to answer. recordCommitRequest stores the objects of a request as waiting, or as failed
 * when asking did not succeed. The listener decodes each report with commitReportOf and hands it
 * to a handler, and recordCommitReport applies it through CommitRecords::applyReport. A report can
 * be applied before its request is written, so reports for unknown objects wait up to a day in
 * records_dicom_commit_early and are merged when addRequest stores the matching transaction. Each
 * CommitRecords query method calls ensureTable before using the tables.
 */
#include "dicom/DicomCommit.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/dcmtls/tlslayer.h>
#include <dcmtk/oflog/oflog.h>

#include <sqlite3.h>

#include <cstdio>
#include <mutex>

#include "dicom/DicomLog.h"
#include "records/SqlHelpers.h"

namespace usws::dicom {

using records::sql::Stmt;

// Known failure codes get the user's words; any other code is shown in hex, so 0x0120 becomes
// "失败原因 0x0120".
std::string failureReasonText(unsigned reason) {
    switch (reason) {
    case 0x0110: return "PACS 处理失败";
    case 0x0112: return "PACS 没有这个对象";
    case 0x0119: return "对象类型与 PACS 保存的不符";
    case 0x0122: return "PACS 不支持这种对象";
    case 0x0131: return "PACS 的资源不足";
    case 0xA770: return "PACS 的存储空间不足";
    case 0xA771: return "PACS 的归档空间不足";
    default: break;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", reason);
    return std::string("失败原因 ") + buf;
}

// ---- the listener ----

namespace {

// A null item or a missing attribute yields the empty string, so absent UIDs read as empty.
std::string str(DcmItem* item, const DcmTagKey& k) {
    OFString v;
    if (item && item->findAndGetOFString(k, v).good()) return std::string(v.c_str());
    return {};
}

// Accepts reports from whoever this station asked: any calling AE, its own title as called AE.
class ReportScp : public DcmSCP {
public:
    // The stop flag is held by reference. It lives in CommitListener::Impl, which stop() keeps
    // alive until the listening thread has been joined.
    ReportScp(CommitListener::Handler h, std::atomic<bool>& stop) : handler_(std::move(h)), stop_(stop) {}

protected:
    // Only N-EVENT-REPORT requests are handled here; other commands, such as the verification
    // echo, go to the base class. The handler is called only for a report that has a transaction
    // UID, on this listener thread. The received dataset is deleted here whether or not it was
    // handed on.
    OFCondition handleIncomingCommand(T_DIMSE_Message* msg, const DcmPresentationContextInfo& info) override {
        if (msg->CommandField != DIMSE_N_EVENT_REPORT_RQ) return DcmSCP::handleIncomingCommand(msg, info);
        DcmDataset* ds = nullptr;
        Uint16 eventType = 0;
        const OFCondition c = handleEVENTREPORTRequest(msg->msg.NEventReportRQ, info.presentationContextID, ds, eventType);
        if (c.good() && ds) {
            const CommitReport report = commitReportOf(ds);
            if (handler_ && !report.transactionUid.empty()) handler_(report, getPeerAETitle().c_str(), getPeerIP().c_str());
        }
        delete ds;
        return c;
    }
    // The acceptance names this program, not the toolkit: the parameters handed here are the ones the
    // answer is made from (const only in the interface).
    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override {
        T_ASC_Parameters& ours = const_cast<T_ASC_Parameters&>(params);
        // The copies are bounded by the destination field sizes.
        OFStandard::strlcpy(ours.ourImplementationClassUID, kImplementationClassUid, sizeof ours.ourImplementationClassUID);
        OFStandard::strlcpy(ours.ourImplementationVersionName, kImplementationVersion, sizeof ours.ourImplementationVersionName);
        DcmSCP::notifyAssociationRequest(params, desiredAction);
    }
    // Both hooks read the shared flag. Once stop() sets it, the accept loop returns after the
    // one-second connection timeout or after the current association.
    OFBool stopAfterConnectionTimeout() override { return stop_.load(); }
    OFBool stopAfterCurrentAssociation() override { return stop_.load(); }

private:
    CommitListener::Handler handler_;
    std::atomic<bool>& stop_;
};

}  // namespace

CommitReport commitReportOf(DcmDataset* ds) {
    CommitReport r;
    r.transactionUid = str(ds, DCM_TransactionUID);
    // Items are fetched by position, using the count already collected as the next index, and the
    // loop ends at the first position with no item. A null dataset gives an empty report.
    for (DcmItem* item = nullptr; ds && ds->findAndGetSequenceItem(DCM_ReferencedSOPSequence, item, static_cast<int>(r.committed.size())).good();)
        r.committed.push_back({str(item, DCM_ReferencedSOPClassUID), str(item, DCM_ReferencedSOPInstanceUID)});
    for (DcmItem* item = nullptr; ds && ds->findAndGetSequenceItem(DCM_FailedSOPSequence, item, static_cast<int>(r.failed.size())).good();) {
        Uint16 reason = 0;
        // An item without a failure reason keeps 0, which is shown as "失败原因 0x0000".
        item->findAndGetUint16(DCM_FailureReason, reason);
        r.failed.push_back({{str(item, DCM_ReferencedSOPClassUID), str(item, DCM_ReferencedSOPInstanceUID)}, reason});
    }
    return r;
}

struct CommitListener::Impl {
    std::atomic<bool> stop{false};
    std::unique_ptr<DcmTLSTransportLayer> tls;  // outlives the SCP using it (declared first)
    std::unique_ptr<ReportScp> scp;
};

CommitListener::CommitListener() = default;
CommitListener::~CommitListener() { stop(); }

bool CommitListener::start(int port, const std::string& aeTitle, const TlsConfig& tls, Handler onReport,
                           std::string& error) {
    // A listener that is already running is stopped and joined first, so start can also restart
    // with new settings.
    stop();
    // The library logs to stderr; the caller reports in Chinese.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    // The port must fit the 16-bit value it is cast to below.
    if (port < 1 || port > 65535) {
        error = "归档确认的接收端口必须在 1 到 65535 之间";
        return false;
    }
    impl_ = std::make_unique<Impl>();
    if (tls.enabled) {
        impl_->tls = makeTlsLayer(tls, true, error);
        if (!impl_->tls) return false;
    }
    // The SCP gets a reference to impl_->stop, the flag that stop() sets.
    impl_->scp = std::make_unique<ReportScp>(std::move(onReport), impl_->stop);
    DcmSCPConfig& cfg = impl_->scp->getConfig();
    cfg.setPort(static_cast<Uint16>(port));
    cfg.setAETitle(aeTitle.c_str());
    cfg.setRespondWithCalledAETitle(OFTrue);
    // With host lookup off, peers are known only by IP address, and that is what the handler
    // receives.
    cfg.setHostLookupEnabled(OFFalse);
    // Wakes up every second to see whether it should stop.
    cfg.setConnectionBlockingMode(DUL_NOBLOCK);
    cfg.setConnectionTimeout(1);
    cfg.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    // DIMSE messages and association negotiation each allow 30 seconds before a peer is given up.
    cfg.setDIMSETimeout(30);
    cfg.setACSETimeout(30);
    if (impl_->tls) cfg.setTransportLayer(impl_->tls.get());
    OFList<OFString> ts;
    ts.push_back(UID_LittleEndianExplicitTransferSyntax);
    ts.push_back(UID_LittleEndianImplicitTransferSyntax);
    // The PACS plays the SCP of commitment while it sends the report, whether it says so or not.
    impl_->scp->addPresentationContext(UID_StorageCommitmentPushModelSOPClass, ts, ASC_SC_ROLE_SCUSCP);
    // Verification is accepted too, so the PACS can echo this port to test the connection.
    impl_->scp->setEnableVerification();
    // On failure the half-built listener is released and no thread is started, so running() stays
    // false.
    const OFCondition c = impl_->scp->openListenPort();
    if (c.bad()) {
        error = "无法在端口 " + std::to_string(port) + " 接收归档确认（端口已被占用或没有权限）";
        impl_.reset();
        return false;
    }
    // The thread captures the raw Impl pointer. It stays valid because stop() joins the thread
    // before it releases impl_.
    Impl* impl = impl_.get();
    thread_ = std::thread([impl] { impl->scp->acceptAssociations(); });
    return true;
}

void CommitListener::stop() {
    // The flag is set before the join so the accept loop can return. Impl is released only after
    // the join, because the thread uses its SCP until then.
    if (impl_) impl_->stop = true;
    if (thread_.joinable()) thread_.join();
    impl_.reset();
}

// ---- the side table ----

namespace {
// The same fixed-width format as the other tables, so the SQL comparisons of asked_at, answered_at
// and at follow time order.
std::string timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : std::string();
}
QDateTime timeFrom(const std::string& s) {
    return QDateTime::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// The texts stored in the state columns; every query compares against these same constants.
constexpr const char* kPending = "待确认";
constexpr const char* kCommitted = "已归档";
constexpr const char* kFailed = "失败";
}  // namespace

// None gives no text, so an examination that was never asked shows nothing.
std::string commitStateText(const CommitStatus& s) {
    switch (s.state) {
    case CommitState::None: return {};
    case CommitState::Pending: return "已发送，待确认";
    case CommitState::Committed: return "已归档";
    case CommitState::Failed: return "归档失败：" + s.reason;
    }
    return {};
}

// Called at the start of every CommitRecords query method; each statement is IF NOT EXISTS, so
// repeated calls change nothing. The trigger removes an examination's commitment rows together
// with its records row. The early table is keyed by transaction and instance, so a repeated report
// replaces its earlier copy.
bool CommitRecords::ensureTable() {
    return sqlite3_exec(t_.handle(),
                        "CREATE TABLE IF NOT EXISTS records_dicom_commit (id INTEGER NOT NULL, uid TEXT NOT NULL,"
                        " sop_class TEXT NOT NULL, txn TEXT NOT NULL, state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',"
                        " asked_at TEXT NOT NULL, answered_at TEXT NOT NULL DEFAULT '', PRIMARY KEY (id, uid));"
                        "CREATE INDEX IF NOT EXISTS records_dicom_commit_txn ON records_dicom_commit(txn);"
                        "CREATE TRIGGER IF NOT EXISTS records_dicom_commit_删除 AFTER DELETE ON records BEGIN"
                        " DELETE FROM records_dicom_commit WHERE id=old.rowid; END;"
                        // A report may come before its request is written (the send's outcome is
                        // recorded on another thread than the one receiving): kept here until then.
                        "CREATE TABLE IF NOT EXISTS records_dicom_commit_early (txn TEXT NOT NULL, uid TEXT NOT NULL,"
                        " state TEXT NOT NULL, reason TEXT NOT NULL, at TEXT NOT NULL, PRIMARY KEY (txn, uid));",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CommitRecords::addRequest(long long rowid, const std::string& txn, const std::vector<CommitObject>& objects,
                               const QDateTime& now, const std::string& failedReason) {
    // A rowid of 0 or below is refused before the database is touched.
    if (rowid <= 0 || !ensureTable()) return false;
    return t_.transaction([&] {
        // A new request replaces the examination's earlier one: its objects were sent again.
        Stmt d(t_.handle(), "DELETE FROM records_dicom_commit WHERE id=?1");
        Stmt s(t_.handle(), "INSERT INTO records_dicom_commit (id, uid, sop_class, txn, state, asked_at, reason, answered_at)"
                            " VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
        if (!d || !s) return false;
        d.integer(1, rowid);
        if (d.step() != SQLITE_DONE) return false;
        for (const CommitObject& o : objects) {
            s.integer(1, rowid);
            s.text(2, o.sopInstanceUid);
            s.text(3, o.sopClassUid);
            s.text(4, txn);
            // When the request failed, each object is 失败 at once, with the reason and an answer
            // time of now; otherwise it is 待确认 with no answer time.
            s.text(5, failedReason.empty() ? kPending : kFailed);
            s.text(6, timeText(now));
            s.text(7, failedReason);
            s.text(8, failedReason.empty() ? std::string() : timeText(now));
            if (s.step() != SQLITE_DONE) return false;
            s.reset();
        }
        // What the PACS already answered for this transaction.
        Stmt early(t_.handle(), "UPDATE records_dicom_commit AS c SET state=e.state, reason=e.reason, answered_at=e.at"
                                " FROM records_dicom_commit_early AS e WHERE c.txn=e.txn AND c.uid=e.uid AND c.txn=?1");
        // Early rows of this transaction are removed once merged, together with any received more
        // than a day before now.
        Stmt gone(t_.handle(), "DELETE FROM records_dicom_commit_early WHERE txn=?1 OR at<?2");
        if (!early || !gone) return false;
        early.text(1, txn);
        gone.text(1, txn);
        gone.text(2, timeText(now.addDays(-1)));
        // Both steps must finish for the lambda to return true.
        return early.step() == SQLITE_DONE && gone.step() == SQLITE_DONE;
    });
}

int CommitRecords::applyReport(const CommitReport& report, const QDateTime& now) {
    // A report without a transaction UID settles nothing and is not kept.
    if (report.transactionUid.empty() || !ensureTable()) return 0;
    int settled = 0;
    const bool ok = t_.transaction([&] {
        Stmt u(t_.handle(), "UPDATE records_dicom_commit SET state=?3, reason=?4, answered_at=?5"
                            " WHERE txn=?1 AND uid=?2 AND state=?6");
        if (!u) return false;
        Stmt known(t_.handle(), "SELECT 1 FROM records_dicom_commit WHERE txn=?1 AND uid=?2");
        Stmt keep(t_.handle(), "INSERT OR REPLACE INTO records_dicom_commit_early (txn, uid, state, reason, at)"
                               " VALUES (?1,?2,?3,?4,?5)");
        if (!known || !keep) return false;
        auto set = [&](const CommitObject& o, const char* state, const std::string& reason) {
            u.text(1, report.transactionUid);
            u.text(2, o.sopInstanceUid);
            u.text(3, state);
            u.text(4, reason);
            u.text(5, timeText(now));
            u.text(6, kPending);
            if (u.step() != SQLITE_DONE) return false;
            // The rows this update changed are added to the settled count.
            const int changed = sqlite3_changes(t_.handle());
            settled += changed;
            u.reset();
            if (changed > 0) return true;
            known.text(1, report.transactionUid);
            known.text(2, o.sopInstanceUid);
            const bool isKnown = known.step() == SQLITE_ROW;
            known.reset();
            if (isKnown) return true;  // answered before
            // Not asked for yet as far as this database knows: kept for its request (a day at most).
            keep.text(1, report.transactionUid);
            keep.text(2, o.sopInstanceUid);
            keep.text(3, state);
            keep.text(4, reason);
            keep.text(5, timeText(now));
            const bool ok = keep.step() == SQLITE_DONE;
            keep.reset();
            return ok;
        };
        // Committed objects are applied before failed ones.
        for (const CommitObject& o : report.committed)
            if (!set(o, kCommitted, {})) return false;
        for (const CommitReport::Failed& f : report.failed)
            if (!set(f.object, kFailed, failureReasonText(f.reason))) return false;
        // Reports nobody here asked for are kept a day, even when no request follows to clear them.
        Stmt gone(t_.handle(), "DELETE FROM records_dicom_commit_early WHERE at<?1");
        if (!gone) return false;
        gone.text(1, timeText(now.addDays(-1)));
        return gone.step() == SQLITE_DONE;
    });
    // When the transaction fails, the result is 0 even if rows were counted inside it.
    return ok ? settled : 0;
}

std::vector<CommitRecords::Row> CommitRecords::rows(long long rowid) {
    std::vector<Row> out;
    if (!ensureTable()) return out;
    // Rows come back in insertion order, which is the order of the request's objects.
    Stmt s(t_.handle(), "SELECT sop_class, uid, txn, state, reason FROM records_dicom_commit WHERE id=?1 ORDER BY rowid");
    if (!s) return out;
    s.integer(1, rowid);
    while (s.step() == SQLITE_ROW)
        out.push_back({records::sql::text(s.st, 0), records::sql::text(s.st, 1), records::sql::text(s.st, 2),
                       records::sql::text(s.st, 3), records::sql::text(s.st, 4)});
    return out;
}

std::vector<CommitRecords::Unsettled> CommitRecords::unsettled() {
    std::vector<Unsettled> out;
    if (!ensureTable()) return out;
    // Every state except 已归档 is listed, so failed objects stay here until a new request replaces
    // them. The join with records supplies the item index and name.
    Stmt s(t_.handle(), "SELECT r.\"项目索引\", r.\"项目名称\", c.sop_class, c.uid, c.txn, c.state, c.reason, c.asked_at"
                        " FROM records_dicom_commit c JOIN records r ON r.rowid=c.id WHERE c.state<>?1"
                        " ORDER BY c.asked_at, c.id, c.rowid");
    if (!s) return out;
    s.text(1, kCommitted);
    while (s.step() == SQLITE_ROW) {
        Unsettled u;
        u.index = sqlite3_column_int(s.st, 0);
        u.itemName = records::sql::text(s.st, 1);
        u.row = {records::sql::text(s.st, 2), records::sql::text(s.st, 3), records::sql::text(s.st, 4),
                 records::sql::text(s.st, 5), records::sql::text(s.st, 6)};
        u.askedAt = timeFrom(records::sql::text(s.st, 7));
        out.push_back(std::move(u));
    }
    return out;
}

int CommitRecords::pendingCount() {
    if (!ensureTable()) return 0;
    Stmt s(t_.handle(), "SELECT count(*) FROM records_dicom_commit WHERE state=?1");
    if (!s) return 0;
    s.text(1, kPending);
    return s.step() == SQLITE_ROW ? sqlite3_column_int(s.st, 0) : 0;
}

int CommitRecords::answeredSince(const QDateTime& since) {
    if (!ensureTable()) return 0;
    // Only answered rows whose time is at or after since are counted; the text comparison works
    // because both sides use the stored format.
    Stmt s(t_.handle(), "SELECT count(*) FROM records_dicom_commit WHERE state<>?1 AND answered_at>=?2");
    if (!s) return 0;
    s.text(1, kPending);
    s.text(2, timeText(since));
    return s.step() == SQLITE_ROW ? sqlite3_column_int(s.st, 0) : 0;
}

CommitStatus CommitRecords::status(long long rowid) {
    CommitStatus r;
    if (!ensureTable()) return r;
    // An examination's rows all come from one addRequest, so they share asked_at, and the last row
    // read gives the request time.
    Stmt s(t_.handle(), "SELECT state, reason, asked_at, answered_at FROM records_dicom_commit WHERE id=?1 ORDER BY rowid");
    if (!s) return r;
    s.integer(1, rowid);
    while (s.step() == SQLITE_ROW) {
        ++r.objects;
        const std::string state = records::sql::text(s.st, 0);
        const std::string reason = records::sql::text(s.st, 1);
        if (state == kCommitted) ++r.committed;
        if (state == kFailed) {
            ++r.failed;
            // Each distinct reason is added once, joined by "；"; a reason already found inside the
            // text is skipped.
            if (r.reason.find(reason) == std::string::npos) r.reason += (r.reason.empty() ? "" : "；") + reason;
        }
        r.askedAt = timeFrom(records::sql::text(s.st, 2));
        const QDateTime answered = timeFrom(records::sql::text(s.st, 3));
        // The answer time is the latest of the objects' answers; an empty answered_at reads as an
        // invalid time and is ignored.
        if (answered.isValid() && (!r.answeredAt.isValid() || answered > r.answeredAt)) r.answeredAt = answered;
    }
    // Failed outranks everything. For example, 3 objects with 2 committed and 1 failed are Failed,
    // 2 committed and 1 waiting are Pending, and no rows at all give None.
    if (r.objects == 0) r.state = CommitState::None;
    else if (r.failed > 0) r.state = CommitState::Failed;
    else if (r.committed == r.objects) r.state = CommitState::Committed;
    else r.state = CommitState::Pending;
    return r;
}

void recordCommitRequest(records::ExamDatabase& db, long long rowid, const NetResult& sent, const QDateTime& now,
                         const DicomServer* server) {
    CommitRecords cr(db.table());
    NetResult asked;
    // A non-empty transaction UID means the PACS accepted the N-ACTION. The log entry then reads
    // as a success; otherwise it reads as refused, with the commit error.
    asked.ok = !sent.commitTransaction.empty();
    asked.refused = !asked.ok;
    asked.message = sent.commitError;
    if (asked.ok) cr.addRequest(rowid, sent.commitTransaction, sent.commitObjects, now);
    else cr.addRequest(rowid, "", sent.commitObjects, now, "未能请求归档确认（" + sent.commitError + "）");
    // Without a server nothing is logged, but the request is still recorded.
    if (server) {
        const std::string what = "请求归档确认（N-ACTION，" + std::to_string(sent.commitObjects.size()) + " 个对象）";
        appendLog(db.table(), logEntry(*server, what, asked, now));
    }
}

int recordCommitReport(records::Table& t, const CommitReport& report, const std::string& callingAe,
                       const std::string& peer, const QDateTime& now) {
    CommitRecords cr(t);
    const int settled = cr.applyReport(report, now);
    LogEntry e;
    e.time = now;
    e.peer = peer;
    e.callingAe = callingAe;
    e.calledAe = "";
    e.what = "收到归档确认（N-EVENT-REPORT，" + std::to_string(report.committed.size()) + " 个已归档，" +
             std::to_string(report.failed.size()) + " 个失败）";
    // Any failed object makes the entry 失败, with the first failure's reason as its error.
    e.status = report.failed.empty() ? "成功" : "失败";
    if (!report.failed.empty()) e.error = failureReasonText(report.failed.front().reason);
    // When nothing was settled, this message replaces that error, whether the report was kept for
    // a later request or only repeated answers already recorded.
    if (settled == 0) e.error = "本机没有在等待这次归档确认（暂存一天，等它的请求登记）";
    appendLog(t, e);
    return settled;
}

}  // namespace usws::dicom
