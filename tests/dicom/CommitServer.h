#pragma once
// A small PACS for the tests, written with DCMTK's own DcmSCP on 127.0.0.1: it keeps what it is sent
// (C-STORE), answers a storage commitment request (N-ACTION) and then, unlike Orthanc, sends its
// report (N-EVENT-REPORT) on the SAME association before the station releases it. It also notes the
// Implementation Class UID and Version Name every association request announced.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace usws::test {

class CommitServer {
public:
    enum class Report {
        SameAssociation,  // the report follows the N-ACTION response on the same association
        Never,            // accepts the request and never reports (a PACS that is slow to decide)
        Garbage,          // a report without a transaction UID (nothing it could belong to)
    };
    struct Identity {
        std::string implementationClassUid, implementationVersion;
    };

    explicit CommitServer(int port, Report mode = Report::SameAssociation) : mode_(mode), scp_(*this) {
        DcmSCPConfig& cfg = scp_.getConfig();
        cfg.setPort(static_cast<Uint16>(port));
        cfg.setAETitle("PACS");
        cfg.setRespondWithCalledAETitle(OFTrue);
        cfg.setHostLookupEnabled(OFFalse);
        cfg.setConnectionBlockingMode(DUL_NOBLOCK);
        cfg.setConnectionTimeout(1);
        OFList<OFString> ts;
        ts.push_back(UID_LittleEndianExplicitTransferSyntax);
        ts.push_back(UID_LittleEndianImplicitTransferSyntax);
        for (const char* sop : {UID_StorageCommitmentPushModelSOPClass, UID_SecondaryCaptureImageStorage,
                                UID_EncapsulatedPDFStorage})
            scp_.addPresentationContext(sop, ts);
        scp_.setEnableVerification();
    }
    ~CommitServer() { stop(); }
    // Objects of these SOP classes are reported failed (0x0112, no such object).
    void failClasses(std::set<std::string> sopClasses) {
        std::lock_guard<std::mutex> l(m_);
        fail_ = std::move(sopClasses);
    }
    bool start() {
        if (scp_.openListenPort().bad()) return false;
        thread_ = std::thread([this] { scp_.acceptAssociations(); });
        return true;
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Identity> identities() {
        std::lock_guard<std::mutex> l(m_);
        return identities_;
    }
    std::vector<std::string> stored() {
        std::lock_guard<std::mutex> l(m_);
        return stored_;
    }
    // The station's answers to the reports sent on its association (0 = taken).
    std::vector<unsigned> reportAnswers() {
        std::lock_guard<std::mutex> l(m_);
        return answers_;
    }

private:
    class Scp : public DcmSCP {
    public:
        explicit Scp(CommitServer& s) : s_(s) {}

    protected:
        void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override {
            {
                std::lock_guard<std::mutex> l(s_.m_);
                s_.identities_.push_back({params.theirImplementationClassUID, params.theirImplementationVersionName});
            }
            DcmSCP::notifyAssociationRequest(params, desiredAction);
        }
        OFCondition handleIncomingCommand(T_DIMSE_Message* msg, const DcmPresentationContextInfo& info) override {
            T_ASC_PresentationContextID pc = info.presentationContextID;
            if (msg->CommandField == DIMSE_C_STORE_RQ) {
                DcmDataset* ds = nullptr;
                OFCondition c = receiveSTORERequest(msg->msg.CStoreRQ, pc, ds);
                delete ds;
                if (c.bad()) return c;
                {
                    std::lock_guard<std::mutex> l(s_.m_);
                    s_.stored_.push_back(msg->msg.CStoreRQ.AffectedSOPInstanceUID);
                }
                return sendSTOREResponse(pc, msg->msg.CStoreRQ, STATUS_Success);
            }
            if (msg->CommandField != DIMSE_N_ACTION_RQ) return DcmSCP::handleIncomingCommand(msg, info);
            DcmDataset* request = nullptr;
            Uint16 actionType = 0;
            OFCondition c = receiveACTIONRequest(msg->msg.NActionRQ, pc, request, actionType);
            if (c.bad()) {
                delete request;
                return c;
            }
            c = sendACTIONResponse(pc, msg->msg.NActionRQ.MessageID, UID_StorageCommitmentPushModelSOPClass,
                                   UID_StorageCommitmentPushModelSOPInstance, STATUS_Success);
            if (c.bad() || s_.mode_ == Report::Never) {
                delete request;
                return c;
            }
            DcmDataset report;
            bool anyFailed = false;
            OFString txn;
            request->findAndGetOFString(DCM_TransactionUID, txn);
            if (s_.mode_ != Report::Garbage) report.putAndInsertString(DCM_TransactionUID, txn.c_str());
            std::set<std::string> fail;
            {
                std::lock_guard<std::mutex> l(s_.m_);
                fail = s_.fail_;
            }
            DcmItem* asked = nullptr;
            for (int i = 0; request->findAndGetSequenceItem(DCM_ReferencedSOPSequence, asked, i).good(); ++i) {
                OFString sopClass, sopInstance;
                asked->findAndGetOFString(DCM_ReferencedSOPClassUID, sopClass);
                asked->findAndGetOFString(DCM_ReferencedSOPInstanceUID, sopInstance);
                const bool failed = fail.count(sopClass.c_str()) > 0;
                anyFailed |= failed;
                DcmItem* item = nullptr;
                report.findOrCreateSequenceItem(failed ? DCM_FailedSOPSequence : DCM_ReferencedSOPSequence, item, -2);
                item->putAndInsertString(DCM_ReferencedSOPClassUID, sopClass.c_str());
                item->putAndInsertString(DCM_ReferencedSOPInstanceUID, sopInstance.c_str());
                if (failed) item->putAndInsertUint16(DCM_FailureReason, 0x0112);
            }
            delete request;
            Uint16 answer = 0xFFFF;
            // Event Type 1: every object committed; 2: failures exist.
            c = sendEVENTREPORTRequest(pc, UID_StorageCommitmentPushModelSOPInstance, 1, anyFailed ? 2 : 1, &report, answer);
            std::lock_guard<std::mutex> l(s_.m_);
            s_.answers_.push_back(c.good() ? answer : 0xFFFF);
            return c;
        }
        OFBool stopAfterConnectionTimeout() override { return s_.stop_.load(); }
        OFBool stopAfterCurrentAssociation() override { return s_.stop_.load(); }

    private:
        CommitServer& s_;
    };

    Report mode_;
    Scp scp_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::set<std::string> fail_;
    std::vector<Identity> identities_;
    std::vector<std::string> stored_;
    std::vector<unsigned> answers_;
};

}  // namespace usws::test
