#pragma once
// The DICOM links' behaviour: the worklist item chosen for the form (kept with it until the filing
// or 新建, never matched by name), sending to the PACS after filing and by hand, the outbox retried
// in the background, and the send state on the 记录 page.
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSettings.h"
#include "ui/dicom/DicomUi.h"

class QDialog;
class QTimer;

namespace usws {

class DicomSettingsGroup;
class FilingController;
class MainWindow;
class RecordTreeController;

class DicomController : public QObject {
    Q_OBJECT
public:
    DicomController(MainWindow& w, FilingController& filing, RecordTreeController& tree);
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
};

}  // namespace usws
