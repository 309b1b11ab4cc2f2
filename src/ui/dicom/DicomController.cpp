/*
 * Links the diagnosis page to the DICOM services: a worklist item applied to the form becomes
 * chosen_, the first typed finding or grabbed image starts a performed-procedure step for it, and
 * filing stores the worklist identity, completes the step and may queue the examination for the
 * PACS. Sending goes through two persistent queues, the outbox of examinations and the due step
 * messages; each pump sends at most one entry off the GUI thread, guarded by sending_ or
 * mppsSending_, and on success pumps again for the next. A 30-second timer retries whatever is
 * still due. A storage-commitment listener, restarted only when its settings change, records
 * commitment reports, and the PACS label shows the selected examination's state.
 */
#include "ui/dicom/DicomController.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QTimer>

#include <utility>

#include "common/Clock.h"
#include "common/Codes.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "dicom/DicomAmend.h"
#include "dicom/DicomCommit.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomStills.h"
#include "dicom/DicomText.h"
#include "records/Amend.h"
#include "records/Filing.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/dicom/DicomLogDialog.h"
#include "ui/dicom/DicomSettingsGroup.h"
#include "ui/dicom/OffThread.h"
#include "ui/dicom/WorklistDialog.h"
#include "ui/records/RecordTree.h"

namespace usws {

namespace {
}  // namespace

// The listener goes first, then the two registrations are removed, because both callbacks capture
// this and would otherwise run on a destroyed controller.
DicomController::~DicomController() {
    listener_.reset();
    records::removePatientChoiceSource(choiceSource_);
    records::removeAmendedListener(amendedListener_);
}

// settingsGroup_ is created before followCommitSettings and the timer start, both of which read
// settings().
DicomController::DicomController(MainWindow& w, FilingController& filing, RecordTreeController& tree,
                                 CaptureController& capture)
    : QObject(&w), w_(w), tree_(tree) {
    setObjectName(QStringLiteral("DICOM控制器"));

    // 工作列表 between 打印报告 and 新建 under the diagnosis form.
    ui_.worklist = named(new QPushButton(QStringLiteral("工作列表"), w.page(MainWindow::DiagnosisPageIndex)), "工作列表按钮");
    ui_.worklist->setGeometry(674, 643 - kPageTop, 84, 28);
    connect(ui_.worklist, &QPushButton::clicked, this, &DicomController::openWorklist);

    connect(&filing, &FilingController::filed, this, &DicomController::onFiled);
    // 新建 starts another patient: the chosen item is no longer the form's, its step was abandoned.
    connect(&filing, &FilingController::examinationStarted, this, [this] {
        // A rowid of 0 means nothing was filed, so endStep collects no series and only records the
        // step as discontinued.
        endStep(dicom::MppsStatus::Discontinued, 0, -1);
        chosen_.reset();
    });
    // The examination of a worklist item starts at the first typed finding or the first grab.
    connect(w.controls().diagnosis.findings, &QPlainTextEdit::textChanged, this, &DicomController::maybeStartStep);
    // A row inserted in the image list is a grab, which counts as the examination beginning just
    // as a typed finding does.
    connect(capture.listPanel()->model(), &QAbstractItemModel::rowsInserted, this, &DicomController::maybeStartStep);
    // The worklist's patient is the one filed while its item is the form's.
    choiceSource_ = records::addPatientChoiceSource([this](const records::ExamRecord&) {
        records::PatientChoice who;
        if (chosen_ && !chosen_->patientId.empty())
            who = {0, chosen_->patientId, chosen_->issuerOfPatientId, chosen_->rawName, chosen_->birthDate};
        return who;
    });

    // An amended report the PACS already has goes again as new instances of its study.
    amendedListener_ = records::addAmendedListener([this](records::ExamDatabase& db, int index, int version) {
        // The listener is told of amendments in any database; only the one currently open is
        // handled here.
        if (&db != w_.store().exam()) return;
        // The send on the way carries the version before: its outcome decides once it is known.
        if (sending_ && sendingIndex_ == index) {
            amendedWhileSending_ = version;
            return;
        }
        // When nothing is queued the label and outbox are left as they are.
        if (!dicom::queueAmendedReport(db, index, version, Clock::now())) return;
        refreshState();
        pumpOutbox();
    });

    connect(tree.view()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { refreshState(); });
    ui_.pacsState = named(new QLabel(w.controls().records.form), "PACS状态标签");
    ui_.pacsState->setGeometry(250, 0, 240, 16);
    ui_.pacsState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &DicomController::sendFinished, this, [this] { refreshState(); });

    settingsGroup_ = new DicomSettingsGroup(*w.controls().settingsPage, w.state().settingsPath(), ui_, this);
    settingsGroup_->tested = [this](const dicom::DicomServer& s, const dicom::NetResult& r) {
        logAssociation(s, "测试连接（C-ECHO）", r);
    };
    connect(ui_.log, &QPushButton::clicked, this, &DicomController::showLog);
    settingsGroup_->saved = [this] { followCommitSettings(); };
    followCommitSettings();

    // The outbox: entries whose back-off has passed are sent again.
    outboxTimer_ = new QTimer(this);
    // 30000 ms, so due entries of both queues are retried every 30 seconds; either pump returns at
    // once while its own send is still running.
    outboxTimer_->setInterval(30000);
    connect(outboxTimer_, &QTimer::timeout, this, &DicomController::pumpOutbox);
    connect(outboxTimer_, &QTimer::timeout, this, &DicomController::pumpMpps);
    outboxTimer_->start();
}

dicom::DicomSettings DicomController::settings() const { return settingsGroup_->settings(); }

void DicomController::openWorklist() {
    // The dialog is built on first use and reused; each opening queries the worklist again through
    // refresh.
    if (!worklist_) {
        worklist_ = new WorklistDialog(
            w_.controls().diagnosis.examDate, [this] { return settings(); },
            [this](const dicom::WorklistEntry& e) { applyEntry(e); },
            [this](const dicom::DicomServer& s, const dicom::NetResult& r) { logAssociation(s, "查询工作列表（C-FIND）", r); },
            &w_);
    }
    worklist_->show();
    worklist_->raise();
    static_cast<WorklistDialog*>(worklist_.data())->refresh();
}

void DicomController::applyEntry(const dicom::WorklistEntry& e) {
    const DiagnosisControls& form = w_.controls().diagnosis;
    const PatientLine& patient = form.patient;
    patient.name->setText(qs(removeSpaces(e.patientName)));
    patient.sex->setText(qs(e.sex));
    // The age is counted up to the form's examination date, not today; its unit is written only
    // when an age came out, so an unknown birth date leaves the unit box as it was.
    const dicom::Age age = dicom::ageAt(dicom::dateFromDicom(e.birthDate), form.examDate->date());
    patient.age->setText(qs(age.text));
    if (!age.text.empty()) patient.ageUnit->setText(QString::fromUtf8(codes::ageUnitText(age.unit)));
    // The admission number is preferred to the patient id; with neither, the address caption and
    // text stay as they were.
    if (!e.admissionId.empty()) {
        setAddressCaption(patient, QStringLiteral("住院号"));
        patient.address->setText(qs(e.admissionId));
    } else if (!e.patientId.empty()) {
        setAddressCaption(patient, QStringLiteral("门诊号"));
        patient.address->setText(qs(e.patientId));
    }
    patient.department->setCurrentText(qs(removeSpaces(e.department)));
    form.referrer->setCurrentText(qs(removeSpaces(e.referringPhysician)));
    // Another item for the same form: the step begun for the first one did not happen.
    if (step_ && step_->order.scheduledStepId != e.scheduledStepId) endStep(dicom::MppsStatus::Discontinued, 0, -1);
    chosen_ = e;
    // Findings typed before the item was chosen fire no further textChanged, so the step is
    // started here instead.
    if (!form.findings->toPlainText().isEmpty()) maybeStartStep();
}

void DicomController::maybeStartStep() {
    // At most one step runs, and only for a chosen worklist item.
    if (!chosen_ || step_) return;
    records::ExamDatabase* db = w_.store().exam();
    const dicom::DicomSettings s = settings();
    if (!db || s.mppsHost.empty()) return;
    dicom::MppsStep step;
    step.uid = dicom::newUid();
    // The step id is the last 16 characters of the UID: a 40-character UID gives characters 24 to
    // 39, and a UID of 16 or fewer characters is used whole.
    step.stepId = step.uid.substr(step.uid.size() > 16 ? step.uid.size() - 16 : 0);
    step.order = *chosen_;
    step.started = Clock::now();
    step.stationAe = s.stationAe;
    step.stationName = s.stationName;
    // The step is stored before step_ is set; if storing fails step_ stays empty, so the next
    // finding or grab tries again.
    if (!dicom::MppsRecords(db->table()).start(step, step.started)) return;
    step_ = step;
    pumpMpps();
}

void DicomController::endStep(dicom::MppsStatus status, long long rowid, int index) {
    if (!step_) return;
    // step_ is cleared before the database check, so the step is dropped from memory even when no
    // database is open.
    dicom::MppsStep step = *step_;
    step_.reset();
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    step.ended = Clock::now();
    // Only a completed step with a filed row lists what was produced; a discontinued one carries
    // no series.
    if (status == dicom::MppsStatus::Completed && rowid > 0) {
        // The series this examination sends to the PACS, with their instances.
        dicom::DicomRecords dr(db->table());
        if (auto id = dr.identityFor(rowid)) {
            auto row = db->row(index, true);
            // The report image series is listed only when the row has a picture, as Secondary
            // Capture; the report itself always goes as Encapsulated PDF.
            if (row && !row->picture.empty())
                step.series.push_back({id->imageSeriesUid, "报告图像", {{"1.2.840.10008.5.1.4.1.1.7", id->imageUid}}});
            step.series.push_back({id->pdfSeriesUid, "超声检查报告单", {{"1.2.840.10008.5.1.4.1.1.104.1", id->pdfUid}}});
            // The stills' UIDs are made here if the send has not made them yet; the send keeps them.
            bool read = false;
            const std::vector<dicom::StillToSend> stills = dicom::stillsToSend(*db, rowid, &read);
            // When the stills cannot be read they are left out; all stills share the first still's
            // series UID.
            if (read && !stills.empty()) {
                dicom::MppsStep::Series series{stills.front().seriesUid, "静态图像", {}};
                for (const dicom::StillToSend& still : stills)
                    series.instances.push_back({"1.2.840.10008.5.1.4.1.1.7", still.sopUid});
                step.series.push_back(std::move(series));
            }
        }
    }
    dicom::MppsRecords(db->table()).finish(step.uid, status, step, rowid, step.ended);
    pumpMpps();
}

void DicomController::pumpMpps() {
    if (mppsSending_) return;
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    const dicom::DicomServer server = settings().mpps();
    if (server.host.empty()) return;
    // Only the first due entry is sent; the next follows on success, or on a later timer tick
    // after a failure.
    auto due = dicom::MppsRecords(db->table()).due(Clock::now());
    if (due.empty()) return;
    mppsSending_ = true;
    const std::string dbPath = db->path();
    offThread<std::pair<dicom::MppsRecords::Entry, std::pair<dicom::NetResult, std::string>>>(
        this,
        [e = due.front(), server]() mutable {
            std::string what;
            const dicom::NetResult r = dicom::MppsRecords::send(server, e, &what);
            return std::make_pair(e, std::make_pair(r, what));
        },
        [this, dbPath, server](std::pair<dicom::MppsRecords::Entry, std::pair<dicom::NetResult, std::string>>& out) {
            mppsSending_ = false;
            records::ExamDatabase* now = w_.store().exam();
            // If another database was opened meanwhile, the outcome is not recorded and the entry
            // stays due in its own database.
            if (!now || now->path() != dbPath) return;
            dicom::MppsRecords(now->table()).record(out.first, out.second.first, Clock::now());
            logAssociation(server, out.second.second, out.second.first);
            if (out.second.first.ok) pumpMpps();
        });
}

void DicomController::onFiled(int index) {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    dicom::DicomRecords dr(db->table());
    const long long rowid = dr.rowidOf(index);
    // What the physician's sex box says wins; a blank box leaves the worklist's word (O included).
    std::string sex = dicom::sexCode(ss(w_.controls().diagnosis.patient.sex->text()));
    if (chosen_) {
        const dicom::WorklistEntry& e = *chosen_;
        if (sex.empty()) sex = e.sexCode;
        dicom::WorklistIdentity id{e.studyInstanceUid, e.accessionNumber, e.patientId, e.birthDate, {}};
        // The order data is stored with the filed row so later sends and the step refer to the
        // worklist's study and accession.
        id.order = {e.rawName, sex, true, e.requestedProcedureId, e.scheduledStepId, e.procedure, e.referringPhysicianPn};
        dr.setWorklistIdentity(rowid, id);
        // The step is completed with the filed row before chosen_ is cleared, so later filings are
        // not tied to this worklist item.
        endStep(dicom::MppsStatus::Completed, rowid, index);
        chosen_.reset();
    } else {
        // Without a worklist item only the sex is stored for the row.
        dr.setSex(rowid, sex);
    }
    const dicom::DicomSettings s = settings();
    if (s.sendAfterFiling && !s.pacsHost.empty()) sendItem(index);
    refreshState();
}

void DicomController::sendItem(int index) {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    if (settings().pacsHost.empty()) {
        MessageBox::inform("请先在设置页填写 PACS 服务器的地址。");
        return;
    }
    dicom::DicomRecords dr(db->table());
    const long long rowid = dr.rowidOf(index);
    std::string error;
    // prepareSend checks the examination can be sent and fills error with the reason shown to the
    // physician when it cannot.
    if (!dicom::prepareSend(*db, index, error)) {
        MessageBox::inform(error);
        return;
    }
    // Enqueued first, so a send that cannot start now is picked up by a later pump.
    dr.enqueue(rowid, Clock::now());
    refreshState();
    pumpOutbox();
}

void DicomController::pumpOutbox() {
    // One send at a time; other due entries wait until this one finishes or the timer fires.
    if (sending_) return;
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    const dicom::DicomSettings s = settings();
    if (s.pacsHost.empty()) return;
    dicom::DicomRecords dr(db->table());
    const QDateTime now = Clock::now();
    // Amendments not yet queued are put in the outbox before the due list is read.
    dicom::queueMissedAmendments(*db, now);
    for (long long rowid : dr.due(now)) {
        std::string error;
        auto job = dicom::prepareSendRowid(*db, rowid, error);
        if (!job) {
            // The entry is marked sent so it leaves the due list instead of being tried on every
            // pump.
            dr.markSent(rowid, now);  // the examination is gone: nothing to send
            continue;
        }
        sending_ = true;
        sendingIndex_ = job->index;
        amendedWhileSending_ = 0;
        const std::string dbPath = db->path();
        const dicom::DicomServer server = s.pacs();
        // The state is copied by value for the worker thread.
        const AppState state = w_.state();
        const int index = job->index;
        offThread<dicom::NetResult>(
            this, [job = std::move(*job), server, state] { return dicom::transmit(job, server, state); },
            [this, dbPath, rowid, index, server](dicom::NetResult& r) {
                sending_ = false;
                records::ExamDatabase* now = w_.store().exam();
                // Another database was opened meanwhile: the entry stays in its own outbox.
                if (!now || now->path() != dbPath) return;
                dicom::recordOutcome(*now, rowid, r, Clock::now(), &server);
                // std::exchange reads the deferred version and resets it to 0; a non-zero version
                // is queued after the outcome of the earlier one is recorded.
                if (const int version = std::exchange(amendedWhileSending_, 0))
                    dicom::queueAmendedReport(*now, index, version, Clock::now());
                emit sendFinished(index, r.ok, qs(r.message));
                // On success the next due entry starts at once; a failure waits for the timer.
                if (r.ok) pumpOutbox();
            });
        return;
    }
}

void DicomController::followCommitSettings() {
    const dicom::DicomSettings s = settings();
    const dicom::DicomServer pacs = s.pacs();
    const bool wanted = s.commitment && s.commitPort > 0;
    // The key holds only what the listener depends on: changing just the PACS host gives the same
    // key, so the listener is not restarted.
    const std::string key = wanted ? std::to_string(s.commitPort) + "|" + s.stationAe + "|" + (pacs.tls.enabled ? "tls" : "") +
                                         pacs.tls.caFile + "|" + pacs.tls.certFile + "|" + pacs.tls.keyFile
                                   : std::string();
    if (key == listening_) return;
    // The old listener is stopped before a new one binds, since both may use the same port.
    listener_.reset();
    listening_ = key;
    if (!wanted) return;
    listener_ = std::make_unique<dicom::CommitListener>();
    std::string error;
    // The queued call may run after the controller is gone; the QPointer turns it into nothing
    // then.
    QPointer<DicomController> self(this);
    // Reports arrive on the listener's thread; the database is this thread's.
    auto onReport = [self](const dicom::CommitReport& report, const std::string& ae, const std::string& peer) {
        // The report is posted to the application's thread, where the database is used.
        QMetaObject::invokeMethod(
            qApp, [self, report, ae, peer] {
                if (!self) return;
                if (records::ExamDatabase* db = self->w_.store().exam())
                    dicom::recordCommitReport(db->table(), report, ae, peer, Clock::now());
                self->refreshState();
            },
            Qt::QueuedConnection);
    };
    // listening_ already holds the new key, so after a failed start the same settings do not retry
    // until they change.
    if (!listener_->start(s.commitPort, s.stationAe, pacs.tls, onReport, error)) {
        listener_.reset();
        if (ui_.status) ui_.status->setText(qs(error));
    }
}

QString DicomController::stateText(int index) {
    records::ExamDatabase* db = w_.store().exam();
    // Folder items and negative indexes have no PACS state, so the label is empty.
    if (!db || index < 0 || tree_.itemImage(index) >= records::img::FolderClosed) return {};
    dicom::DicomRecords dr(db->table());
    const long long rowid = dr.rowidOf(index);
    if (rowid <= 0) return {};
    const dicom::SendStatus st = dr.status(rowid);
    QString t = QStringLiteral("PACS：") + qs(dicom::sendStateText(st));
    const dicom::CommitStatus commit = dicom::CommitRecords(db->table()).status(rowid);
    // Once sent, a known commitment state replaces the send text entirely.
    if (st.state == dicom::SendState::Sent && commit.state != dicom::CommitState::None)
        return QStringLiteral("PACS：") + qs(dicom::commitStateText(commit));
    if (st.state == dicom::SendState::Sent) t += st.sentAt.toString(QStringLiteral(" MM-dd HH:mm"));
    if (st.state == dicom::SendState::Refused) t += QStringLiteral("（") + qs(st.lastError) + QStringLiteral("）");
    return t;
}

void DicomController::logAssociation(const dicom::DicomServer& server, const std::string& what,
                                     const dicom::NetResult& r) {
    if (records::ExamDatabase* db = w_.store().exam()) dicom::appendLog(db->table(), dicom::logEntry(server, what, r, Clock::now()));
}

void DicomController::showLog() {
    records::ExamDatabase* db = w_.store().exam();
    if (!db) return;
    auto* dlg = new DicomLogDialog(dicom::readLog(db->table()), &w_);
    // The dialog deletes itself on close, so each call shows a fresh copy of the log.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}

void DicomController::refreshState() {
    QLabel* label = ui_.pacsState;
    if (!label) return;
    const int s = tree_.selectedItem();
    label->setText(stateText(s));
    records::ExamDatabase* db = w_.store().exam();
    // Without a database or a selection the tooltip keeps its previous text.
    if (db && s >= 0) {
        dicom::DicomRecords dr(db->table());
        const long long rowid = dr.rowidOf(s);
        std::string tip = dr.status(rowid).lastError;
        // What the instances of earlier versions reached stays readable.
        for (const auto& e : dicom::earlierInstances(db->table(), rowid)) tip += (tip.empty() ? "" : "\n") + dicom::earlierText(e);
        label->setToolTip(qs(tip));
    }
}

}  // namespace usws
