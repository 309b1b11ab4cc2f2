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
#include "common/Codes.h"
#include "common/Failure.h"
#include "common/Seams.h"
#include "common/Text.h"
#include "settings/SettingsKeys.h"
#include "settings/NameLists.h"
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
                                   const NameListCombos& lists, CaptureController& capture, RecordsUi& records)
    : QObject(&w), w_(w), ui_(form), clearChoices_(organs.clearChoices), lists_(lists), capture_(capture),
      records_(records) {
    setObjectName(QStringLiteral("FilingController"));
    connect(ui_.file, &QPushButton::clicked, this, [this] { filePressed(); });
    ui_.file->installEventFilter(this);
    connect(ui_.newExam, &QPushButton::clicked, this, [this] { newExamination(); });
    ui_.newExam->installEventFilter(this);
}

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
    // Anything but 男 is filed as 女, an unknown unit as 天, an unknown caption as 地址.
    r.sex = codes::sexCode(ss(p.sex->text())) == codes::kMale ? codes::kMale : codes::kFemale;
    r.age = removeSpaces(ss(p.age->text()));
    const int unit = codes::ageUnitCode(ss(p.ageUnit->text()));
    r.ageUnit = unit >= 0 ? unit : 2;
    r.addressKind = std::max(0, codes::addressKindCode(ss(p.addressCaption->text())));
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
    QImage p = capture_.reportPicture();
    if (!p.isNull()) return p;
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
    if (!db) {
        w_.hintLine()->show(kFailed + QStringLiteral("没有打开的数据库，请先登录。"));
        return false;
    }
    exam.picture = records::encodeReportPicture(reportPicture());

    const Result<ExamDatabase::Filed> result = records::fileExamination(*db, exam);
    if (!result) {
        // The caption says that it failed; the hint line says why and what to do, the log keeps the cause.
        w_.hintLine()->show(kFailed + qs(reportFailure(result.failure(), "记录备案")));
        return false;
    }
    const ExamDatabase::Filed& filed = *result;
    records::filingStep(4);

    // The tree learns the rows only once they are committed, so a failed filing leaves no item.
    addToTree(filed, exam);
    QCoreApplication::processEvents();
    selectAndShow(filed.examination);
    const SettingWriter write = [](const std::string& file, const std::string& section, const std::string& key,
                                   const std::string& value) { return saveSetting(file, section, key, value); };
    showNewNames(recordNames(w_.state(), exam.department, exam.referrer, exam.examiner, write));
    records::filingStep(5);
    setCaption(kFiled);
    lastFiledKey_ = formKey(exam);
    lastFiled_.start();
    emit FilingController::filed(filed.examination);  // the backup controller listens too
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
    RecordTreeController& tree = records_.tree();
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
    records_.tree().selectItem(n);
    records_.showLastRow();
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
    const std::string dzh = keys::read(w_.state().settingsPath(), keys::kAddressKind);
    const int kind = std::max(0, codes::addressKindOfSetting(dzh));
    ui_.patient.ageUnit->setText(QString::fromUtf8(codes::kAgeUnits[0]));
    setAddressCaption(ui_.patient, QString::fromUtf8(codes::kAddressKinds[std::size_t(kind)]));
}

void FilingController::newExamination() {
    if (!mayClearForm()) return;
    emit examinationStarted();
    lastFiled_.invalidate();
    lastFiledKey_.clear();
    resetCaptions();
    setCaption(kFile);
    capture_.clearReportPicture();
    // Exactly what "清空选择" does: popup hidden, boxes unticked and drawn black, selection emptied.
    clearChoices_->click();
    clearForm();
    ui_.patient.name->setFocus();
}

void FilingController::newExaminationWithPicture() {
    if (!mayClearForm()) return;
    emit examinationStarted();
    lastFiled_.invalidate();
    lastFiledKey_.clear();
    resetCaptions();
    capture_.dropPreviousReportImage();
    setCaption(kFile);
    clearChoices_->click();
    clearForm();
    if (capture_.running()) capture_.grabToReport();
    ui_.patient.name->setFocus();
}

FilingController* attachFiling(MainWindow& w, const OrganControls& organs, CaptureController& capture,
                               RecordsUi& records) {
    const MainWindowControls& c = w.controls();
    const NameListCombos lists{c.settings.departments, c.settings.referrerDepartment, c.settings.referrers,
                               c.settings.examiners, c.records.exportDepartment};
    return new FilingController(w, c.diagnosis, organs, lists, capture, records);
}

}  // namespace usws
