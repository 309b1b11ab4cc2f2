#include "ui/diagnosis/FilingController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

#include "capture/ReportPicture.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "settings/IniFile.h"
#include "settings/NameLists.h"
#include "ui/backup/BackupController.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/UiHelpers.h"

namespace usws {

using records::ExamDatabase;
using records::ExamRecord;

namespace {

const QString kFile = QStringLiteral("记录备案");
const QString kFiled = QStringLiteral("记录成功！");
const QString kFailed = QStringLiteral("记录失败！");

const QString kEmptyForm = QStringLiteral("姓名、超声所见和超声提示都是空的，不能记录备案。");
const QString kRepeated = QStringLiteral("此报告刚刚已记录备案，没有重复记录。");
const char* const kFileAgain = "此报告已经记录备案，是否再记录一份？";
const char* const kDiscard = "当前报告尚未记录备案，是否清空？";

// Nothing but spaces, tabs and line breaks (full-width spaces too).
bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// What the form says, for telling the same form from a changed one.
std::string formKey(const ExamRecord& r) {
    const std::string sep(1, '\x1f');
    return r.name + sep + std::to_string(r.sex) + sep + r.age + sep + std::to_string(r.ageUnit) + sep +
           std::to_string(r.addressKind) + sep + r.address + sep + r.findings + sep + r.impression + sep + r.remark +
           sep + ss(r.time.toString(Qt::ISODateWithMs)) + sep + r.referrer + sep + r.examiner + sep + r.department;
}

}  // namespace

FilingController::FilingController(MainWindow& w, const DiagnosisControls& form, const OrganControls& organs,
                                   const NameListCombos& lists)
    : QObject(&w), w_(w), ui_(form), clearChoices_(organs.clearChoices), lists_(lists) {
    setObjectName(QStringLiteral("FilingController"));
    connect(ui_.file, &QPushButton::clicked, this, [this] { filePressed(); });
    ui_.file->installEventFilter(this);
    connect(ui_.newExam, &QPushButton::clicked, this, [this] { newExamination(); });
    ui_.newExam->installEventFilter(this);
}

FilingController* FilingController::of(const MainWindow& w) { return w.findChild<FilingController*>(); }

bool FilingController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (watched == ui_.file)
            setCaption(kFile);
        else if (watched == ui_.newExam)
            newExaminationWithPicture();
        else
            return false;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FilingController::setCaption(const QString& text) { ui_.file->setText(text); }

ExamRecord FilingController::formRecord() const {
    auto combo = [](const QComboBox* c) { return removeSpaces(ss(c->currentText())); };
    const PatientLine& p = ui_.patient;

    ExamRecord r;
    r.name = removeSpaces(ss(p.name->text()));
    r.sex = p.sex->text() == QStringLiteral("男") ? 1 : 2;
    r.age = removeSpaces(ss(p.age->text()));
    const QString unit = p.ageUnit->text();
    r.ageUnit = unit == QStringLiteral("岁") ? 0 : unit == QStringLiteral("月") ? 1 : 2;
    static const QStringList kinds = {QStringLiteral("地址"), QStringLiteral("住院号"), QStringLiteral("门诊号"),
                                      QStringLiteral("床号"), QStringLiteral("部位")};
    r.addressKind = std::max<int>(0, int(kinds.indexOf(p.addressCaption->text())));
    r.address = removeSpaces(ss(p.address->text()));
    r.findings = ss(ui_.findings->toPlainText());
    r.impression = ss(ui_.impression->toPlainText());
    r.remark = ss(ui_.remark->toPlainText());
    r.time = ui_.examDate->dateTime();
    r.referrer = combo(ui_.referrer);
    r.examiner = combo(ui_.examiner);
    r.department = combo(p.department);
    return r;
}

QImage FilingController::reportPicture() const {
    if (auto* c = CaptureController::of(w_)) {
        QImage p = c->reportPicture();
        if (!p.isNull()) return p;
    }
    return capture::ReportPicture().fullSizePicture();
}

bool FilingController::fileExamination() {
    // A click that arrives while a filing runs (through the event processing below) is not a
    // second filing of a half-filed form.
    if (filing_) return false;
    if (amending)
        if (auto taken = amending(true); taken && *taken) return false;
    QScopedValueRollback<bool> busy(filing_, true);
    QCoreApplication::processEvents();
    ExamRecord exam = formRecord();
    if (blank(exam.name) && blank(exam.findings) && blank(exam.impression)) {
        w_.hintLine()->show(kEmptyForm);
        return false;
    }
    setCaption(kFailed);

    ExamDatabase* db = w_.store().exam();
    if (!db) return false;
    exam.picture = records::encodeReportPicture(reportPicture());

    const ExamDatabase::Filed filed = records::fileExamination(*db, exam);
    if (filed.examination < 0) return false;
    records::filingStep(4);

    // The tree learns the rows only once they are committed, so a failed filing leaves no item.
    addToTree(filed, exam);
    QCoreApplication::processEvents();
    selectAndShow(filed.examination);
    showNewNames(recordNames(w_.state(), exam.department, exam.referrer, exam.examiner, saveSetting));
    records::filingStep(5);
    setCaption(kFiled);
    lastFiledKey_ = formKey(exam);
    lastFiled_.start();
    emit FilingController::filed(filed.examination);
    backupAfterFiling(w_);
    return true;
}

void FilingController::filePressed() {
    // A double click, or a second press while the first one's "记录成功！" is still news, would file
    // the same patient twice; a later press of the same form files a second copy only when asked to.
    const std::string key = formKey(formRecord());
    if (lastFiled_.isValid() && key == lastFiledKey_) {
        if (lastFiled_.elapsed() < 1000) {
            w_.hintLine()->show(kRepeated);
            return;
        }
        if (!MessageBox::askDestructive(kFileAgain, "询问")) return;
    }
    fileExamination();
}

void FilingController::addToTree(const ExamDatabase::Filed& f, const ExamRecord& exam) {
    auto* ui = RecordsUi::of(w_);
    if (!ui) return;
    RecordTreeController& tree = ui->tree();
    const QDate date = exam.time.date();
    if (f.newYear)
        tree.addItem(-1, records::yearFolderName(date), records::img::FolderClosed, records::img::FolderClosedSelected);
    if (f.newMonth)
        tree.addItem(f.year, records::monthFolderName(date), records::img::FolderClosed,
                     records::img::FolderClosedSelected);
    const records::ExamImages images = records::examImages(exam.sex);
    tree.addItem(f.month, records::examItemName(date, exam.name), images.image, images.selectedImage);
}

void FilingController::selectAndShow(int n) {
    auto* ui = RecordsUi::of(w_);
    if (!ui) return;
    ui->tree().selectItem(n);
    ui->showLastRow();
}

void FilingController::showNewNames(const NameListAdditions& added) {
    if (!added.department.empty())
        for (QComboBox* c : {ui_.patient.department, lists_.departments, lists_.referrerDepartment, lists_.exportDepartment})
            c->addItem(qs(added.department));
    if (!added.referrer.empty()) {
        ui_.referrer->addItem(qs(added.referrer));
        // The settings page lists the referrers of the department it shows; a new department is
        // not shown there yet.
        if (added.department.empty() && ss(lists_.referrerDepartment->currentText()) == added.referrerDepartment)
            lists_.referrers->addItem(qs(added.referrer));
    }
    if (!added.examiner.empty())
        for (QComboBox* c : {ui_.examiner, lists_.examiners}) c->addItem(qs(added.examiner));
}

void FilingController::clearForm() {
    const PatientLine& p = ui_.patient;
    for (QLineEdit* e : {p.name, p.sex, p.age, p.address}) e->clear();
    for (QPlainTextEdit* e : {ui_.findings, ui_.impression, ui_.remark}) e->clear();
}

bool FilingController::unfiledWork() const {
    const ExamRecord r = formRecord();
    if (blank(r.name) && blank(r.findings) && blank(r.impression) && blank(r.remark)) return false;
    return !lastFiled_.isValid() || formKey(r) != lastFiledKey_;
}

bool FilingController::mayClearForm() {
    if (amending)
        if (auto may = amending(false)) return *may;
    // A finished report that was never filed is a patient's lost examination: Enter answers No.
    return !unfiledWork() || MessageBox::askDestructive(kDiscard, "询问");
}

void FilingController::resetCaptions() {
    // The next patient starts in years, and with the clinic's own address kind (set.dll dz/dzh), not
    // with what the last patient needed.
    static const char* const kinds[] = {"地址", "住院号", "门诊号", "床号", "部位"};
    const std::string dzh = ini::readValue(w_.state().settingsPath(), "dz", "dzh", "0");
    const char* caption = kinds[0];
    for (int i = 0; i < 5; ++i)
        if (dzh == std::to_string(i)) caption = kinds[i];
    ui_.patient.ageUnit->setText(QStringLiteral("岁"));
    setAddressCaption(ui_.patient, QString::fromUtf8(caption));
}

void FilingController::newExamination() {
    if (!mayClearForm()) return;
    lastFiled_.invalidate();
    lastFiledKey_.clear();
    resetCaptions();
    setCaption(kFile);
    if (auto* c = CaptureController::of(w_)) c->clearReportPicture();
    // Exactly what "清空选择" does: popup hidden, boxes unticked and drawn black, selection emptied.
    clearChoices_->click();
    clearForm();
    ui_.patient.name->setFocus();
}

void FilingController::newExaminationWithPicture() {
    if (!mayClearForm()) return;
    lastFiled_.invalidate();
    lastFiledKey_.clear();
    resetCaptions();
    auto* capture = CaptureController::of(w_);
    if (capture) capture->dropPreviousReportImage();
    setCaption(kFile);
    clearChoices_->click();
    clearForm();
    if (capture && capture->running()) capture->grabToReport();
    ui_.patient.name->setFocus();
}

FilingController* attachFiling(MainWindow& w, const OrganControls& organs) {
    const MainWindowControls& c = w.controls();
    const NameListCombos lists{c.settings.departments, c.settings.referrerDepartment, c.settings.referrers,
                               c.settings.examiners, c.records.exportDepartment};
    return new FilingController(w, c.diagnosis, organs, lists);
}

}  // namespace usws
