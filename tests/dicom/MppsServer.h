/*
 * An MppsServer owns a DcmSCP subclass that its constructor configures; start opens the port and
 * runs the accept loop on a background thread, and stop raises an atomic flag that the SCP polls,
 * then joins that thread. For N-CREATE and N-SET requests, the SCP asks answer for a status, which
 * it works out from a map of step UID to last status. The SCP then stores the message and sends
 * the reply, with both the map and the message list guarded by one mutex. Other commands, such as
 * C-ECHO, go to the base class.
 */
#pragma once
// A small MPPS server for the tests (no Debian package serves MPPS): DCMTK's own DcmSCP on 127.0.0.1
// taking N-CREATE and N-SET, keeping every dataset it receives, and answering as a RIS would: an
// N-SET for a step never created is "no such object", a step already COMPLETED or DISCONTINUED
// cannot change any more.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usws::test {

class MppsServer {
public:
    // One received request: create tells N-CREATE from N-SET, uid is the step's SOP instance, and
    // answer is the DIMSE status sent back, 0 meaning success.
    struct Message {
        bool create = false;
        std::string uid;
        std::shared_ptr<DcmDataset> data;
        unsigned answer = 0;
        std::string text(const DcmTagKey& k) const {
            OFString v;
            data->findAndGetOFString(k, v);
            return v.c_str();
        }
    };

    explicit MppsServer(int port) : port_(port), scp_(*this) {
        DcmSCPConfig& cfg = scp_.getConfig();
        cfg.setPort(static_cast<Uint16>(port));
        cfg.setAETitle("RIS");
        cfg.setRespondWithCalledAETitle(OFTrue);
        cfg.setHostLookupEnabled(OFFalse);
        // Non-blocking mode with a one-second timeout makes acceptAssociations return to
        // stopAfterConnectionTimeout about every second, which is what lets stop end the thread.
        cfg.setConnectionBlockingMode(DUL_NOBLOCK);
        cfg.setConnectionTimeout(1);
        OFList<OFString> ts;
        ts.push_back(UID_LittleEndianExplicitTransferSyntax);
        ts.push_back(UID_LittleEndianImplicitTransferSyntax);
        scp_.addPresentationContext(UID_ModalityPerformedProcedureStepSOPClass, ts);
        // Verification is enabled beside MPPS so a C-ECHO is answered by the base class.
        scp_.setEnableVerification();
    }
    // Stopping here joins the thread before the members it uses are destroyed.
    ~MppsServer() { stop(); }
    bool start() {
        if (scp_.openListenPort().bad()) return false;
        thread_ = std::thread([this] { scp_.acceptAssociations(); });
        return true;
    }
    // The join can wait up to about a second for the next timeout check, or for an open
    // association to end.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Returns a copy, so a test can read it while the server thread still appends; the copies
    // share each dataset through shared_ptr.
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> l(m_);
        return messages_;
    }

private:
    class Scp : public DcmSCP {
    public:
        explicit Scp(MppsServer& s) : s_(s) {}

    protected:
        OFCondition handleIncomingCommand(T_DIMSE_Message* msg, const DcmPresentationContextInfo& info) override {
            const bool create = msg->CommandField == DIMSE_N_CREATE_RQ;
            if (!create && msg->CommandField != DIMSE_N_SET_RQ) return DcmSCP::handleIncomingCommand(msg, info);
            T_ASC_PresentationContextID pc = info.presentationContextID;
            DcmDataset* ds = nullptr;
            OFCondition c = receiveDIMSEDataset(&pc, &ds);
            if (c.bad()) return c;
            Message m;
            m.create = create;
            m.uid = create ? msg->msg.NCreateRQ.AffectedSOPInstanceUID : msg->msg.NSetRQ.RequestedSOPInstanceUID;
            // The message takes ownership of the dataset that receiveDIMSEDataset allocated.
            m.data.reset(ds);
            // answer takes the mutex itself, so it must be called outside the lock taken below.
            m.answer = s_.answer(m);
            T_DIMSE_Message rsp{};
            if (create) {
                rsp.CommandField = DIMSE_N_CREATE_RSP;
                T_DIMSE_N_CreateRSP& r = rsp.msg.NCreateRSP;
                r.MessageIDBeingRespondedTo = msg->msg.NCreateRQ.MessageID;
                OFStandard::strlcpy(r.AffectedSOPClassUID, UID_ModalityPerformedProcedureStepSOPClass, sizeof r.AffectedSOPClassUID);
                OFStandard::strlcpy(r.AffectedSOPInstanceUID, m.uid.c_str(), sizeof r.AffectedSOPInstanceUID);
                r.DimseStatus = static_cast<Uint16>(m.answer);
                r.DataSetType = DIMSE_DATASET_NULL;
                r.opts = O_NCREATE_AFFECTEDSOPCLASSUID | O_NCREATE_AFFECTEDSOPINSTANCEUID;
            } else {
                rsp.CommandField = DIMSE_N_SET_RSP;
                T_DIMSE_N_SetRSP& r = rsp.msg.NSetRSP;
                r.MessageIDBeingRespondedTo = msg->msg.NSetRQ.MessageID;
                OFStandard::strlcpy(r.AffectedSOPClassUID, UID_ModalityPerformedProcedureStepSOPClass, sizeof r.AffectedSOPClassUID);
                OFStandard::strlcpy(r.AffectedSOPInstanceUID, m.uid.c_str(), sizeof r.AffectedSOPInstanceUID);
                r.DimseStatus = static_cast<Uint16>(m.answer);
                r.DataSetType = DIMSE_DATASET_NULL;
                r.opts = O_NSET_AFFECTEDSOPCLASSUID | O_NSET_AFFECTEDSOPINSTANCEUID;
            }
            {
                std::lock_guard<std::mutex> l(s_.m_);
                s_.messages_.push_back(m);
            }
            return sendDIMSEMessage(pc, &rsp, nullptr);
        }
        OFBool stopAfterConnectionTimeout() override { return s_.stop_.load(); }
        OFBool stopAfterCurrentAssociation() override { return s_.stop_.load(); }

    private:
        MppsServer& s_;
    };

    // The RIS's rules for a step's life.
    unsigned answer(const Message& m) {
        std::lock_guard<std::mutex> l(m_);
        if (m.create) {
            if (state_.count(m.uid)) return 0x0111;  // duplicate SOP instance
            state_[m.uid] = m.text(DCM_PerformedProcedureStepStatus);
            return 0;
        }
        auto it = state_.find(m.uid);
        if (it == state_.end()) return 0x0112;  // no such SOP instance
        if (it->second != "IN PROGRESS") return 0x0110;  // processing failure: already final
        const std::string next = m.text(DCM_PerformedProcedureStepStatus);
        if (!next.empty()) it->second = next;
        return 0;
    }

    int port_;
    Scp scp_;
    std::thread thread_;
    // Atomic because the server thread reads it while the test thread sets it.
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<Message> messages_;
    // Step UID to its latest status; guarded by m_.
    std::map<std::string, std::string> state_;
};

}  // namespace usws::test
