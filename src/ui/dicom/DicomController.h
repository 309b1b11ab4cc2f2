#pragma once
// The DICOM links' behaviour: the worklist item chosen for the form (kept with it until the filing
// or 新建, never matched by name), sending to the PACS after filing and by hand, the outbox retried
// in the background, and the send state on the 记录 page.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dicom/DicomMpps.h"
#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSettings.h"
#include "ui/dicom/DicomUi.h"

class QDialog;
class QTimer;

namespace usws::dicom {
class CommitListener;
}

namespace usws {

class CaptureController;
class DicomSettingsGroup;
class FilingController;
class MainWindow;
class RecordTreeController;

class DicomController : public QObject {
    Q_OBJECT
public:
    DicomController(MainWindow& w, FilingController& filing, RecordTreeController& tree, CaptureController& capture);
    ~DicomController() override;

    const DicomControls& controls() const { return ui_; }
    dicom::DicomSettings settings() const;

    // The 工作列表 window (created once, refreshed when opened).
    void openWorklist();
    // Fills the patient line from an entry; the entry stays the form's until filing or 新建.
    void applyEntry(const dicom::WorklistEntry& e);
    // The worklist item the form is for, if any.
    const std::optional<dicom::WorklistEntry>& chosenEntry() const { return chosen_; }

    // Queues examination `index` for the PACS and starts sending when nothing else is on the way.
    void sendItem(int index);
    // What the record tree's 发送到PACS runs.
    std::function<void(int index)> sendHook() {
        return [this](int index) { sendItem(index); };
    }
    // Sends the next due outbox entry, if any and if no send is running.
    void pumpOutbox();
    // Sends the MPPS messages due, one step at a time.
    void pumpMpps();
    // The step the form's examination performs, while it runs.
    const std::optional<dicom::MppsStep>& runningStep() const { return step_; }
    bool sending() const { return sending_; }

    // The send state of examination `index` as the 记录 page shows it ("" for a folder).
    QString stateText(int index);

    // Notes an association in the open database's DICOM log.
    void logAssociation(const dicom::DicomServer& server, const std::string& what, const dicom::NetResult& r);
    // The 查看日志 window.
    void showLog();

signals:
    void sendFinished(int index, bool ok, const QString& message);

private:
    void onFiled(int index);
    void refreshState();
    // Listens for the PACS's commitment reports on the port the settings name (restarted when they change).
    void followCommitSettings();
    // MPPS: the chosen worklist item's examination has started (first grab or typed finding); it ends
    // filed (COMPLETED) or abandoned (DISCONTINUED). The messages go through the database's queue.
    void maybeStartStep();
    void endStep(dicom::MppsStatus status, long long rowid, int index);

    MainWindow& w_;
    RecordTreeController& tree_;
    DicomControls ui_;  // filled while the constructor builds them
    DicomSettingsGroup* settingsGroup_ = nullptr;
    QTimer* outboxTimer_ = nullptr;
    QPointer<QDialog> worklist_;
    bool sending_ = false;
    std::optional<dicom::WorklistEntry> chosen_;
    int choiceSource_ = 0;  // tells filing the worklist's patient
    int amendedListener_ = 0;
    int sendingIndex_ = -1;        // the examination on the way to the PACS
    int amendedWhileSending_ = 0;  // its version amended meanwhile (0: none)
    std::unique_ptr<dicom::CommitListener> listener_;
    std::optional<dicom::MppsStep> step_;
    bool mppsSending_ = false;
    std::string listening_;  // what the running listener was started with
};

}  // namespace usws
