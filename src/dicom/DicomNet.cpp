/*
 * Runs the DICOM network services over DCMTK's DcmSCU: verification echo, modality worklist query,
 * storage, storage commitment request, and MPPS N-CREATE and N-SET. Each call builds a Deadline
 * from the server's timeout and an Scu bound to it. It then connects through associate, which
 * checks the settings, proposes presentation contexts, applies TLS and this program's identity,
 * and negotiates. One exchange follows before the association ends. Every wait takes what is left
 * of that one deadline. Failures come back as a NetResult with unreachable, refused or permanent
 * set and a message for the user in Chinese.
 */
#include "dicom/DicomNet.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/dcmtls/tlslayer.h>
#include <dcmtk/oflog/oflog.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "dicom/DicomCommit.h"
#include "dicom/DicomMpps.h"
#include "dicom/DicomText.h"

namespace usws::dicom {

namespace {

// call_once makes concurrent first calls from several threads configure the log only once per
// process.
void quietLibrary() {
    static std::once_flag once;
    // The library logs warnings to stderr; our callers report in Chinese instead.
    std::call_once(once, [] { OFLog::configure(OFLogger::FATAL_LOG_LEVEL); });
}

std::string where(const DicomServer& s) { return s.host + ":" + std::to_string(s.port); }

// The flags steer callers: unreachable stops deliver's round, and refused marks an answer from a
// server that was reached.
NetResult failure(bool unreachable, bool refused, std::string message) {
    NetResult r;
    r.unreachable = unreachable;
    r.refused = refused;
    r.message = std::move(message);
    return r;
}

// Returns the first problem found, or empty when the host is set, the port is within 1–65535 and
// both AE titles pass. An AE title message is prefixed with which side it concerns.
std::string checkServer(const DicomServer& s) {
    if (s.host.empty()) return "未设置服务器地址";
    if (s.port < 1 || s.port > 65535) return "端口必须在 1 到 65535 之间";
    if (std::string e = checkAeTitle(s.callingAe); !e.empty()) return "本机" + e;
    if (std::string e = checkAeTitle(s.calledAe); !e.empty()) return "服务器" + e;
    return {};
}

// One deadline for the whole exchange: every wait gets what is left of the server's timeout.
class Deadline {
public:
    // A timeout of zero or less falls back to 10 seconds.
    explicit Deadline(int seconds) : seconds_(seconds > 0 ? seconds : 10) { t_.start(); }
    int seconds() const { return seconds_; }
    bool passed() const { return t_.elapsed() >= static_cast<qint64>(seconds_) * 1000; }
    // Whole seconds left, at least 1 (the library counts in seconds).
    Uint32 left() const {
        const qint64 ms = static_cast<qint64>(seconds_) * 1000 - t_.elapsed();
        // Rounds up, and anything at or below one second, including an overrun, gives 1. For
        // example 2500 ms left gives 3, while 800 ms or -200 ms gives 1.
        return static_cast<Uint32>(ms <= 1000 ? 1 : (ms + 999) / 1000);
    }

private:
    int seconds_;
    QElapsedTimer t_;
};

// DcmSCU writes the toolkit's own Implementation Class UID and Version Name into its association
// request and has no setter for them. Its parameters are reached through an explicit instantiation
// (where the language does not check access) after initNetwork() has made them and before
// negotiateAssociation() sends them.
template <typename Tag, typename Tag::type Member>
struct Reach {
    // The friend defined here returns the member pointer given as the template argument. Explicit
    // instantiation may name the private m_params, and member(ScuParameters{}) then yields that
    // pointer.
    friend typename Tag::type member(Tag) { return Member; }
};
struct ScuParameters {
    using type = T_ASC_Parameters* DcmSCU::*;
    friend type member(ScuParameters);
};
template struct Reach<ScuParameters, &DcmSCU::m_params>;

// The TLS layer outlives the association that uses it: as a base listed first it is destroyed last.
struct TlsHolder {
    // Owned here rather than by DcmSCU; see the base order of Scu.
    std::unique_ptr<DcmTLSTransportLayer> tls;
};

// DcmSCU that gives up a query whose answers keep trickling in past the deadline.
class Scu : private TlsHolder, public DcmSCU {
public:
    // Holds a reference to the Deadline. Every caller declares the Deadline on the stack before
    // the Scu, so it outlives the Scu.
    explicit Scu(const Deadline& d) : d_(d) {}
    // Wraps the connection in TLS; false with the reason when the files cannot be used.
    bool secure(const TlsConfig& cfg, std::string& error) {
        // False when makeTlsLayer gives no layer (error then carries its reason) or the SCU does
        // not take the layer.
        tls = makeTlsLayer(cfg, false, error);
        return tls && useSecureConnection(tls.get()).good();
    }
    OFCondition handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse* response,
                                   OFBool& waitForNextResponse) override {
        // The base handler runs first. If it still wants more answers after the deadline, the
        // query is cut short and late() reports it, which findWorklist turns into a timeout.
        const OFCondition c = DcmSCU::handleFINDResponse(presID, response, waitForNextResponse);
        if (waitForNextResponse && d_.passed()) {
            waitForNextResponse = OFFalse;
            late_ = true;
            return DIMSE_NODATAAVAILABLE;
        }
        // Otherwise the next wait shrinks to what is left of the deadline.
        setDIMSETimeout(d_.left());
        return c;
    }
    bool late() const { return late_; }
    const Deadline& deadline() const { return d_; }

    // This program's identity in the association request (the file meta of its objects names it too).
    bool announceOurselves() {
        // Null, and so false, before initNetwork has created the parameters.
        T_ASC_Parameters* p = this->*member(ScuParameters{});
        if (!p) return false;
        // strlcpy truncates to the fixed-size fields.
        OFStandard::strlcpy(p->ourImplementationClassUID, kImplementationClassUid, sizeof p->ourImplementationClassUID);
        OFStandard::strlcpy(p->ourImplementationVersionName, kImplementationVersion, sizeof p->ourImplementationVersionName);
        return true;
    }

    // Listens up to `seconds` (within the deadline) for commitment reports the PACS sends on this
    // association, answering each. Stops at the report of `transactionUid`, at a release the peer asks
    // for (then `closed` is set), or at anything else arriving (then the association is aborted).
    void collectReports(int seconds, const std::string& transactionUid, std::vector<CommitReport>& out, bool& closed) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const qint64 ms = static_cast<qint64>(seconds) * 1000 - t.elapsed();
            if (ms <= 0 || d_.passed()) return;
            // Each wait is the smaller of what is left of this listening window and the overall
            // deadline, rounded up to whole seconds.
            const Uint32 wait = std::min(static_cast<Uint32>((ms + 999) / 1000), d_.left());
            T_ASC_PresentationContextID pc = 0;
            T_DIMSE_Message msg{};
            DcmDataset* detail = nullptr;
            OFCondition c = receiveDIMSECommand(&pc, &msg, &detail, nullptr, wait);
            // The command's own dataset is not used and is freed at once.
            delete detail;
            if (c == DUL_PEERREQUESTEDRELEASE) {
                closeAssociation(DCMSCU_PEER_REQUESTED_RELEASE);
                closed = true;
                return;
            }
            // A quiet poll just loops.
            if (c == DIMSE_NODATAAVAILABLE) continue;  // the time is checked above
            // An error, or a command other than an event report, ends the association by abort.
            if (c.bad() || msg.CommandField != DIMSE_N_EVENT_REPORT_RQ) {
                abortAssociation();
                closed = true;
                return;
            }
            const T_DIMSE_N_EventReportRQ rq = msg.msg.NEventReportRQ;
            DcmDataset* ds = nullptr;
            if (rq.DataSetType != DIMSE_DATASET_NULL && receiveDIMSEDataset(&pc, &ds).bad()) {
                delete ds;
                abortAssociation();
                closed = true;
                return;
            }
            // The dataset may be null here when the report carried none.
            CommitReport report = commitReportOf(ds);
            delete ds;
            T_DIMSE_Message rsp{};
            rsp.CommandField = DIMSE_N_EVENT_REPORT_RSP;
            T_DIMSE_N_EventReportRSP& r = rsp.msg.NEventReportRSP;
            r.MessageIDBeingRespondedTo = rq.MessageID;
            OFStandard::strlcpy(r.AffectedSOPClassUID, rq.AffectedSOPClassUID, sizeof r.AffectedSOPClassUID);
            OFStandard::strlcpy(r.AffectedSOPInstanceUID, rq.AffectedSOPInstanceUID, sizeof r.AffectedSOPInstanceUID);
            // A report without a transaction cannot be matched to anything: processing failure.
            r.DimseStatus = report.transactionUid.empty() ? 0x0110 : STATUS_Success;
            r.EventTypeID = rq.EventTypeID;
            r.DataSetType = DIMSE_DATASET_NULL;
            r.opts = O_NEVENTREPORT_AFFECTEDSOPCLASSUID | O_NEVENTREPORT_AFFECTEDSOPINSTANCEUID | O_NEVENTREPORT_EVENTTYPEID;
            c = sendDIMSEMessage(pc, &rsp, nullptr);
            // The match is decided before the report is moved into out. Reports of other
            // transactions are kept too, and listening goes on.
            const bool ours = report.transactionUid == transactionUid;
            if (!report.transactionUid.empty()) out.push_back(std::move(report));
            if (c.bad()) {
                abortAssociation();
                closed = true;
                return;
            }
            // Returns only after the reply to our own report has been sent, leaving the
            // association open for finish.
            if (ours) return;
        }
    }

    // N-CREATE (create) or N-SET of instance `uid` of `sopClass` carrying `data`; the answer's status.
    OFCondition normalized(bool create, T_ASC_PresentationContextID pc, const char* sopClass, const std::string& uid,
                           DcmDataset* data, Uint16& status) {
        T_DIMSE_Message req{};
        // Each call takes the next message ID, starting at 1 for a new Scu.
        const Uint16 id = ++messageId_;
        if (create) {
            req.CommandField = DIMSE_N_CREATE_RQ;
            T_DIMSE_N_CreateRQ& c = req.msg.NCreateRQ;
            c.MessageID = id;
            OFStandard::strlcpy(c.AffectedSOPClassUID, sopClass, sizeof c.AffectedSOPClassUID);
            OFStandard::strlcpy(c.AffectedSOPInstanceUID, uid.c_str(), sizeof c.AffectedSOPInstanceUID);
            c.DataSetType = DIMSE_DATASET_PRESENT;
            // The N-CREATE names the instance UID chosen by this side.
            c.opts = O_NCREATE_AFFECTEDSOPINSTANCEUID;
        } else {
            req.CommandField = DIMSE_N_SET_RQ;
            T_DIMSE_N_SetRQ& c = req.msg.NSetRQ;
            c.MessageID = id;
            OFStandard::strlcpy(c.RequestedSOPClassUID, sopClass, sizeof c.RequestedSOPClassUID);
            OFStandard::strlcpy(c.RequestedSOPInstanceUID, uid.c_str(), sizeof c.RequestedSOPInstanceUID);
            c.DataSetType = DIMSE_DATASET_PRESENT;
        }
        OFCondition c = sendDIMSEMessage(pc, &req, data);
        if (c.bad()) return c;
        T_DIMSE_Message rsp{};
        DcmDataset* detail = nullptr;
        T_ASC_PresentationContextID rpc = pc;
        // The answer must arrive within what is left of the deadline.
        c = receiveDIMSECommand(&rpc, &rsp, &detail, nullptr, d_.left());
        delete detail;
        if (c.bad()) return c;
        // A response of the wrong type is reported as a bad command type, which protocolFault
        // counts as a protocol fault.
        if (rsp.CommandField != (create ? DIMSE_N_CREATE_RSP : DIMSE_N_SET_RSP)) return DIMSE_BADCOMMANDTYPE;
        status = create ? rsp.msg.NCreateRSP.DimseStatus : rsp.msg.NSetRSP.DimseStatus;
        // A dataset that comes with the answer is read off the wire and then discarded.
        const bool more = (create ? rsp.msg.NCreateRSP.DataSetType : rsp.msg.NSetRSP.DataSetType) != DIMSE_DATASET_NULL;
        if (more) {
            DcmDataset* ds = nullptr;
            c = receiveDIMSEDataset(&rpc, &ds);
            delete ds;
        }
        return c;
    }

private:
    const Deadline& d_;
    bool late_ = false;
    Uint16 messageId_ = 0;
};

// Ends the association: released politely while there is time, else aborted at once.
void finish(Scu& scu) {
    // Past the deadline there is no time left for the release handshake.
    if (scu.deadline().passed()) {
        scu.abortAssociation();
    } else {
        scu.setACSETimeout(scu.deadline().left());
        scu.releaseAssociation();
    }
}

// These codes mean the peer answered, but not in DICOM. They let the message suggest a wrong port.
bool protocolFault(const OFCondition& c) {
    return c == DUL_ILLEGALPDU || c == DUL_ILLEGALPDULENGTH || c == DUL_UNEXPECTEDPDU || c.code() == DULC_UNRECOGNIZEDPDUTYPE ||
           c == DIMSE_BADMESSAGE || c == DIMSE_BADCOMMANDTYPE ||
           c == DIMSE_PARSEFAILED || c == DUL_UNSUPPORTEDPEERPROTOCOL || c == DUL_WRONGDATATYPE ||
           c == DUL_INCORRECTBUFFERLENGTH;
}
std::string protocolText(const DicomServer& s) {
    return "DICOM 服务器 " + where(s) + " 的应答不符合 DICOM 协议（请检查端口是否是 DICOM 服务的端口）";
}

// Why an exchange failed, in the user's words (never the library's English).
NetResult linkFailure(const DicomServer& s, const OFCondition& c, const Deadline& d) {
    // Timeout comes first: any failure after the deadline is reported as no answer within the
    // configured seconds, whatever the code.
    if (c == DIMSE_NODATAAVAILABLE || c == DUL_READTIMEOUT || d.passed())
        return failure(true, false, "DICOM 服务器 " + where(s) + " 在 " + std::to_string(d.seconds()) + " 秒内没有应答");
    if (protocolFault(c)) return failure(true, false, protocolText(s));
    if (c == DUL_PEERABORTEDASSOCIATION || c == DUL_NETWORKCLOSED || c == DIMSE_READPDVFAILED)
        return failure(true, false, "DICOM 服务器 " + where(s) + " 中断了连接");
    // Every link failure is marked unreachable; this fallback message carries the library's text.
    return failure(true, false, "与 DICOM 服务器 " + where(s) + " 的通信失败（" + std::string(c.text()) + "）");
}

// An SCU with the timeouts set and the presentation contexts proposed, associated with the server.
// On failure `result` says why.
bool associate(Scu& scu, const DicomServer& s, const std::vector<std::string>& sopClasses, NetResult& result) {
    // Order matters. The settings are checked before any network use, and timeouts and contexts
    // are set before initNetwork. announceOurselves must follow initNetwork, which creates the
    // parameters, and precede negotiateAssociation, which sends them.
    quietLibrary();
    if (std::string e = checkServer(s); !e.empty()) {
        // Invalid settings are marked neither unreachable nor refused, so deliver does not stop
        // its round on them.
        result = failure(false, false, e);
        return false;
    }
    const Deadline& d = scu.deadline();
    scu.setAETitle(s.callingAe.c_str());
    scu.setPeerHostName(s.host.c_str());
    scu.setPeerPort(static_cast<Uint16>(s.port));
    scu.setPeerAETitle(s.calledAe.c_str());
    scu.setConnectionTimeout(static_cast<Sint32>(d.left()));
    scu.setACSETimeout(d.left());
    // Non-blocking DIMSE with a timeout, so every read is bounded by the deadline.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(d.left());
    scu.setVerbosePCMode(OFFalse);
    OFList<OFString> ts;
    // Both little-endian transfer syntaxes are offered for every SOP class.
    ts.push_back(UID_LittleEndianExplicitTransferSyntax);
    ts.push_back(UID_LittleEndianImplicitTransferSyntax);
    for (const std::string& sop : sopClasses) scu.addPresentationContext(sop.c_str(), ts);
    OFCondition c = scu.initNetwork();
    if (c.bad()) {
        result = failure(true, false, "无法启动网络（" + std::string(c.text()) + "）");
        return false;
    }
    if (s.tls.enabled) {
        std::string why;
        if (!scu.secure(s.tls, why)) {
            // A TLS setup failure is not marked unreachable.
            result = failure(false, false, "无法建立加密连接：" + (why.empty() ? std::string("TLS 设置无效") : why));
            return false;
        }
    }
    if (!scu.announceOurselves()) {
        result = failure(true, false, "无法启动网络（连接参数未建立）");
        return false;
    }
    c = scu.negotiateAssociation();
    // Rejection and missing presentation contexts are refusals, not unreachable. Callers match the
    // 不支持所需的服务 text to replace the latter with their own message.
    if (c == DUL_ASSOCIATIONREJECTED) {
        result = failure(false, true,
                         "DICOM 服务器 " + where(s) + " 拒绝了连接（请检查本机 AE 名称“" + s.callingAe +
                             "”和服务器 AE 名称“" + s.calledAe + "”）");
        return false;
    }
    if (c == NET_EC_NoAcceptablePresentationContexts) {
        result = failure(false, true, "DICOM 服务器 " + where(s) + " 不支持所需的服务");
        return false;
    }
    // With TLS a connection that was made but not negotiated failed in the handshake (the library
    // reports it under several codes).
    if (c.bad() && s.tls.enabled && c.code() != DULC_TCPINITERROR && !d.passed()) {
        result = failure(true, false,
                         "与 DICOM 服务器 " + where(s) + " 的加密连接（TLS）没有建立：服务器证书未通过 CA 证书的验证、"
                         "服务器不接受本机证书，或服务器没有启用 TLS");
        return false;
    }
    if (c.bad()) {
        // Something answered, but not in DICOM: a web server or another service on that port.
        if (!d.passed() && protocolFault(c)) {
            result = failure(true, false, protocolText(s));
            return false;
        }
        result = failure(true, false,
                         "无法连接 DICOM 服务器 " + where(s) + "（" + std::to_string(d.seconds()) +
                             " 秒内无应答或连接被拒绝，请检查地址、端口和服务器是否开启）");
        return false;
    }
    // Negotiation can succeed with no time left; the association is then aborted and reported as a
    // timeout.
    if (d.passed()) {
        scu.abortAssociation();
        result = linkFailure(s, DIMSE_NODATAAVAILABLE, d);
        return false;
    }
    // The DIMSE timeout is reset to what is left after negotiation.
    scu.setDIMSETimeout(d.left());
    return true;
}

// Reads all values of the attribute, drops trailing spaces and NULs (DICOM padding), then decodes
// by the dataset's character set. A null item or a missing attribute gives empty.
std::string text(DcmItem* item, const DcmTagKey& key, const std::string& charset) {
    OFString v;
    if (item && item->findAndGetOFStringArray(key, v).good()) {
        std::string s(v.c_str(), v.length());
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return decodeText(s, charset);
    }
    return {};
}

}  // namespace

// An echo with message ID 0 checks the settings and reachability; on success the association is
// released.
NetResult echo(const DicomServer& server) {
    const Deadline d(server.timeoutSeconds);
    Scu scu(d);
    NetResult r;
    if (!associate(scu, server, {UID_VerificationSOPClass}, r)) return r;
    const OFCondition c = scu.sendECHORequest(0);
    if (c.bad()) {
        r = linkFailure(server, c, d);
        scu.abortAssociation();
        return r;
    }
    finish(scu);
    r.ok = true;
    return r;
}

NetResult findWorklist(const DicomServer& server, const QDate& date, std::vector<WorklistEntry>& out,
                       const std::string& modality) {
    // Cleared first, so on every failure path the caller sees no entries.
    out.clear();
    const Deadline d(server.timeoutSeconds);
    Scu scu(d);
    NetResult r;
    if (!associate(scu, server, {UID_FINDModalityWorklistInformationModel}, r)) return r;

    DcmDataset keys;
    // The empty elements ask the server to return those attributes; the scheduled step item below
    // carries the matching values.
    keys.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    for (const DcmTagKey& k : {DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex,
                               DCM_AccessionNumber, DCM_ReferringPhysicianName, DCM_StudyInstanceUID,
                               DCM_RequestedProcedureDescription, DCM_RequestedProcedureID,
                               DCM_RequestingService, DCM_AdmissionID, DCM_IssuerOfPatientID})
        keys.insertEmptyElement(k);
    DcmItem* step = nullptr;
    keys.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step, 0);
    if (step) {
        // Matches only steps scheduled for this station's calling AE title, on date, for modality.
        step->putAndInsertString(DCM_ScheduledStationAETitle, server.callingAe.c_str());
        step->putAndInsertString(DCM_ScheduledProcedureStepStartDate, dateToDicom(date).c_str());
        step->insertEmptyElement(DCM_ScheduledProcedureStepStartTime);
        step->putAndInsertString(DCM_Modality, modality.c_str());
        step->insertEmptyElement(DCM_ScheduledPerformingPhysicianName);
        step->insertEmptyElement(DCM_ScheduledProcedureStepDescription);
        step->insertEmptyElement(DCM_ScheduledProcedureStepID);
    }

    const T_ASC_PresentationContextID pc = scu.findPresentationContextID(UID_FINDModalityWorklistInformationModel, "");
    OFList<QRResponse*> responses;
    const OFCondition c = scu.sendFINDRequest(pc, &keys, &responses);
    // A late query counts as a timeout even when the library returned success, and its partial
    // answers are dropped.
    if (c.bad() || scu.late()) {
        r = linkFailure(server, scu.late() ? DIMSE_NODATAAVAILABLE : c, d);
        for (QRResponse* q : responses) delete q;
        scu.abortAssociation();
        return r;
    }
    bool failed = false;
    unsigned failStatus = 0;
    for (QRResponse* q : responses) {
        // Any status other than pending, pending with warning, or success marks the query as
        // failed, and the last such status is the one reported.
        if (q->m_status != STATUS_Pending && q->m_status != STATUS_FIND_Pending_WarningUnsupportedOptionalKeys &&
            q->m_status != STATUS_Success) {
            failed = true;
            failStatus = q->m_status;
        }
        if (!q->m_dataset) continue;
        // Only pending responses carry matches; a dataset on the final response is ignored.
        if (q->m_status != STATUS_Pending && q->m_status != STATUS_FIND_Pending_WarningUnsupportedOptionalKeys) continue;
        DcmDataset* ds = q->m_dataset;
        OFString cs;
        // Each response is decoded in its own declared character set.
        ds->findAndGetOFStringArray(DCM_SpecificCharacterSet, cs);
        const std::string charset(cs.c_str());
        WorklistEntry e;
        e.rawName = text(ds, DCM_PatientName, charset);
        e.patientName = personNameForForm(e.rawName);
        const std::string sex = text(ds, DCM_PatientSex, charset);
        // Only M, F and O are kept as codes. The form shows 男 or 女, and nothing for O.
        e.sexCode = sex == "M" || sex == "F" || sex == "O" ? sex : std::string();
        e.sex = sex == "M" ? "男" : sex == "F" ? "女" : "";
        // Only a real date travels on: "1980", "1980.03.05" or 30 February are nobody's birth date.
        e.birthDate = text(ds, DCM_PatientBirthDate, charset);
        if (!isDicomDate(e.birthDate)) e.birthDate.clear();
        e.patientId = text(ds, DCM_PatientID, charset);
        e.issuerOfPatientId = text(ds, DCM_IssuerOfPatientID, charset);
        e.admissionId = text(ds, DCM_AdmissionID, charset);
        e.accessionNumber = text(ds, DCM_AccessionNumber, charset);
        e.studyInstanceUid = text(ds, DCM_StudyInstanceUID, charset);
        e.department = text(ds, DCM_RequestingService, charset);
        e.referringPhysicianPn = text(ds, DCM_ReferringPhysicianName, charset);
        e.referringPhysician = personNameForForm(e.referringPhysicianPn);
        e.procedure = text(ds, DCM_RequestedProcedureDescription, charset);
        e.requestedProcedureId = text(ds, DCM_RequestedProcedureID, charset);
        DcmItem* sps = nullptr;
        if (ds->findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, sps, 0).good()) {
            e.scheduledDate = text(sps, DCM_ScheduledProcedureStepStartDate, charset);
            e.scheduledTime = text(sps, DCM_ScheduledProcedureStepStartTime, charset);
            e.modality = text(sps, DCM_Modality, charset);
            e.scheduledStepId = text(sps, DCM_ScheduledProcedureStepID, charset);
            if (e.procedure.empty()) e.procedure = text(sps, DCM_ScheduledProcedureStepDescription, charset);
        }
        out.push_back(std::move(e));
    }
    for (QRResponse* q : responses) delete q;
    finish(scu);
    // A failure status drops every match collected so far and is reported as a refusal, not as
    // unreachable.
    if (failed) {
        out.clear();
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", failStatus);
        return failure(false, true, "工作列表服务器 " + where(server) + " 拒绝了查询（状态 " + buf + "）");
    }
    // Compares date then time as text. With fixed-width DA and TM values this is time order;
    // entries with both empty sort first, and equal keys keep the server's order.
    std::stable_sort(out.begin(), out.end(), [](const WorklistEntry& a, const WorklistEntry& b) {
        return a.scheduledDate + a.scheduledTime < b.scheduledDate + b.scheduledTime;
    });
    r.ok = true;
    return r;
}

// Groups store failures by status class: 0xA7xx, 0xA9xx and 0xCxxx get a phrase, anything else
// only the hex code. For example 0xA702 masks to 0xA700 and gets the 存储空间不足 text.
std::string storeStatusText(unsigned status) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", status);
    if ((status & 0xFF00) == 0xA700) return std::string("存储空间不足（状态 ") + buf + "）";
    if ((status & 0xFF00) == 0xA900) return std::string("数据与服务不符（状态 ") + buf + "）";
    if ((status & 0xF000) == 0xC000) return std::string("无法处理（状态 ") + buf + "）";
    return std::string("状态 ") + buf;
}

// Names the two object kinds this station sends; any other class gets a generic phrase.
std::string objectKindText(const std::string& sopClassUid) {
    if (sopClassUid == UID_SecondaryCaptureImageStorage) return "报告图像";
    if (sopClassUid == UID_EncapsulatedPDFStorage) return "报告单 PDF";
    return "这种对象";
}

// Trims spaces and tabs. Empty gives empty, 男 gives M, 女 gives F, and any other non-empty text
// gives O.
std::string sexCode(const std::string& formText) {
    std::string t = formText;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    if (t.empty()) return {};
    if (t == "男") return "M";
    if (t == "女") return "F";
    return "O";
}

NetResult store(const DicomServer& server, const std::vector<DicomObject>& objects) {
    // One presentation context per distinct SOP class, in first-seen order.
    std::vector<std::string> classes;
    for (const DicomObject& o : objects) {
        if (std::find(classes.begin(), classes.end(), o.sopClassUid) == classes.end()) classes.push_back(o.sopClassUid);
    }
    const Deadline d(server.timeoutSeconds);
    Scu scu(d);
    NetResult r;
    if (!associate(scu, server, classes, r)) {
        // Not one of the kinds is accepted: as permanent as one of them refused.
        if (r.refused && r.message.find("不支持所需的服务") != std::string::npos) {
            std::string kinds;
            for (const std::string& c : classes) kinds += (kinds.empty() ? "" : "和") + objectKindText(c);
            // permanent tells the caller that retrying will not help.
            r.permanent = true;
            r.message = "PACS 不接收" + kinds;
        }
        return r;
    }
    std::vector<std::string> notAccepted;
    for (const DicomObject& o : objects) {
        const T_ASC_PresentationContextID pc = scu.findPresentationContextID(o.sopClassUid.c_str(), "");
        // A pc of 0 means the server accepted no context for this class. The object is skipped and
        // named at the end as not accepted, once per kind.
        if (pc == 0) {
            if (std::find(notAccepted.begin(), notAccepted.end(), objectKindText(o.sopClassUid)) == notAccepted.end())
                notAccepted.push_back(objectKindText(o.sopClassUid));  // several stills are one kind
            continue;
        }
        // Past the deadline the association is aborted before any further object is sent.
        if (d.passed()) {
            r = linkFailure(server, DIMSE_NODATAAVAILABLE, d);
            scu.abortAssociation();
            return r;
        }
        scu.setDIMSETimeout(d.left());
        Uint16 status = 0;
        const OFCondition c = scu.sendSTORERequest(pc, "", o.dataset.get(), status);
        if (c.bad()) {
            // The stored UIDs are carried over the failure, so the caller knows which objects
            // arrived.
            const std::vector<std::string> kept = std::move(r.stored);
            r = linkFailure(server, c, d);
            r.stored = kept;
            scu.abortAssociation();
            return r;
        }
        // Warnings (0xB000, 0x0107, 0x0116) mean the object was kept.
        if (status == STATUS_Success || (status & 0xF000) == 0xB000 || status == 0x0107 || status == 0x0116) {
            r.stored.push_back(o.sopInstanceUid);
            continue;
        }
        // Refused: "SOP class not supported" will never change; anything else may.
        if (status == STATUS_STORE_Refused_SOPClassNotSupported) {
            if (std::find(notAccepted.begin(), notAccepted.end(), objectKindText(o.sopClassUid)) == notAccepted.end())
                notAccepted.push_back(objectKindText(o.sopClassUid));
            continue;
        }
        // Any other refusal ends the batch. The association is released, and the objects stored
        // before it are returned with a refusal that is not marked permanent.
        finish(scu);
        NetResult f = failure(false, true, "PACS " + where(server) + " 拒收了" + objectKindText(o.sopClassUid) + "：" +
                                               storeStatusText(status));
        f.stored = std::move(r.stored);
        return f;
    }
    finish(scu);
    // Kinds the server never accepts make the whole result permanent, while the UIDs that were
    // stored are kept. With two stills stored and a PDF not accepted, stored holds two UIDs and
    // the message says 不接收报告单 PDF.
    if (!notAccepted.empty()) {
        NetResult f = failure(false, true, {});
        f.permanent = true;
        f.stored = std::move(r.stored);
        std::string kinds;
        for (const std::string& k : notAccepted) kinds += (kinds.empty() ? "" : "和") + k;
        f.message = "PACS 不接收" + kinds;
        return f;
    }
    r.ok = true;
    return r;
}

// Sends one N-ACTION listing every object under a single transaction UID. Success means the PACS
// accepted the request, not that it has committed the objects.
NetResult requestCommitment(const DicomServer& server, const std::string& transactionUid,
                            const std::vector<CommitObject>& objects) {
    const Deadline d(server.timeoutSeconds);
    Scu scu(d);
    NetResult r;
    if (!associate(scu, server, {UID_StorageCommitmentPushModelSOPClass}, r)) {
        if (r.refused && r.message.find("不支持所需的服务") != std::string::npos)
            r.message = "PACS " + where(server) + " 不支持归档确认（存储承诺）";
        return r;
    }
    DcmDataset req;
    req.putAndInsertString(DCM_TransactionUID, transactionUid.c_str());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        DcmItem* item = nullptr;
        // Items are made at the object's index; one that cannot be made is skipped.
        if (req.findOrCreateSequenceItem(DCM_ReferencedSOPSequence, item, static_cast<long>(i)).bad() || !item) continue;
        item->putAndInsertString(DCM_ReferencedSOPClassUID, objects[i].sopClassUid.c_str());
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, objects[i].sopInstanceUid.c_str());
    }
    const T_ASC_PresentationContextID pc = scu.findPresentationContextID(UID_StorageCommitmentPushModelSOPClass, "");
    Uint16 status = 0;
    // Action Type 1: request storage commitment.
    const OFCondition c = scu.sendACTIONRequest(pc, UID_StorageCommitmentPushModelSOPInstance, 1, &req, status);
    if (c.bad()) {
        r = linkFailure(server, c, d);
        scu.abortAssociation();
        return r;
    }
    if (status != STATUS_Success) {
        finish(scu);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", status);
        return failure(false, true, "PACS " + where(server) + " 拒绝了归档确认请求（状态 " + buf + "）");
    }
    // The PACS may answer at once on this association; otherwise it opens one to the listener later.
    bool closed = false;
    // Listening is optional; any reports received are returned in r.commitReports.
    if (server.commitReportWaitSeconds > 0)
        scu.collectReports(server.commitReportWaitSeconds, transactionUid, r.commitReports, closed);
    // collectReports may already have released or aborted the association; finish runs only when
    // it did not.
    if (!closed) finish(scu);
    r.ok = true;
    return r;
}

namespace {
// Shared by mppsCreate and mppsSet: one association, one N-CREATE or N-SET for step.uid, then
// release. For a create, status is not used, since its dataset always says IN PROGRESS.
NetResult mppsMessage(const DicomServer& server, const MppsStep& step, bool create, MppsStatus status) {
    const Deadline d(server.timeoutSeconds);
    Scu scu(d);
    NetResult r;
    if (!associate(scu, server, {UID_ModalityPerformedProcedureStepSOPClass}, r)) {
        if (r.refused && r.message.find("不支持所需的服务") != std::string::npos)
            r.message = "MPPS 服务器 " + where(server) + " 不接收检查进度（MPPS）";
        return r;
    }
    DcmDataset data;
    if (create) mppsCreateDataset(step, data);
    else mppsSetDataset(step, status, data);
    const T_ASC_PresentationContextID pc = scu.findPresentationContextID(UID_ModalityPerformedProcedureStepSOPClass, "");
    Uint16 answer = 0;
    const OFCondition c = scu.normalized(create, pc, UID_ModalityPerformedProcedureStepSOPClass, step.uid, &data, answer);
    if (c.bad()) {
        r = linkFailure(server, c, d);
        scu.abortAssociation();
        return r;
    }
    // The association is released before the answer's status is judged.
    finish(scu);
    // Warnings (0x0001 attribute list, 0x0107 attribute list error, 0x0116 value out of range) keep the step.
    if (answer != STATUS_Success && answer != 0x0001 && answer != 0x0107 && answer != 0x0116 && (answer & 0xF000) != 0xB000) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", answer);
        // A refusal is marked refused and names which notice it was, for example 检查已完成 for a
        // COMPLETED set.
        return failure(false, true, "MPPS 服务器 " + where(server) + " 拒绝了" + (create ? "检查开始" : "检查" + mppsStatusText(status)) +
                                        "的通知（状态 " + buf + "）");
    }
    r.ok = true;
    return r;
}
}  // namespace

// The create always carries IN PROGRESS, whatever the step's later end.
NetResult mppsCreate(const DicomServer& server, const MppsStep& step) {
    return mppsMessage(server, step, true, MppsStatus::InProgress);
}
NetResult mppsSet(const DicomServer& server, const MppsStep& step, MppsStatus status) {
    return mppsMessage(server, step, false, status);
}

}  // namespace usws::dicom
