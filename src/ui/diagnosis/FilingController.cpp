#include "ui/diagnosis/FilingController.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

#include "capture/ReportPicture.h"
#include "common/Text.h"
#include "settings/IniFile.h"
#include "ui/backup/BackupController.h"
#include "ui/capture/CaptureController.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/UiHelpers.h"

namespace usws {

using records::ExamDatabase;
using records::ExamRecord;

namespace {

std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}

void step(int n) {
    if (stepHook()) stepHook()(n);
}

const QString kFile = QStringLiteral("记录备案");
const QString kFiled = QStringLiteral("记录成功！");
const QString kFailed = QStringLiteral("记录失败！");

const QString kEmptyForm = QStringLiteral("姓名、超声所见和超声提示都是空的，不能记录备案。");
const QString kRepeated = QStringLiteral("此报告刚刚已记录备案，没有重复记录。");

// Nothing but spaces, tabs and line breaks (full-width spaces too).
bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// What the form says, for telling the same form from a changed one.
std::string formKey(const ExamRecord& r) {
    const std::string sep(1, '\x1f');
    return r.name + sep + std::to_string(r.sex) + sep + r.age + sep + std::to_string(r.ageUnit) + sep +
           std::to_string(r.addressKind) + sep + r.address + sep + r.findings + sep + r.impression + sep + r.remark +
           sep + ss(r.time.toString(Qt::ISODateWithMs)) + sep + r.referrer + sep + r.examiner + sep + r.department;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// set.dll keeps departments as key names and doctors in "§" lists: a name that would change the
// file's structure (a line break, "=" in a key, a leading "[" or ";") or split a list ("§") is filed
// with the examination but not added to the lists.
bool fitsList(const std::string& name, bool asKey) {
    if (name.find_first_of("\r\n") != std::string::npos || name.find("§") != std::string::npos) return false;
    if (!asKey) return true;
    return name.find('=') == std::string::npos && name.front() != '[' && name.front() != ';';
}

}  // namespace

std::string encodeReportPicture(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(75);
    if (!writer.write(picture)) return {};
    return bytes.toStdString();
}

void setFilingStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }

ExamDatabase::Filed fileRecord(ExamDatabase& db, const ExamRecord& exam) {
    ExamDatabase::Filed f;
    const QDate date = exam.time.date();
    const std::string yearName = records::yearFolderName(date), monthName = records::monthFolderName(date);
    bool ok = false;
    try {
        ok = db.transaction([&] {
            // Only the last year folder and its last month folder are candidates: an examination dated
            // before them gets new folders at the end.
            const ExamDatabase::LastFolders last = db.lastFolders();
            if (last.year >= 0 && last.yearName == yearName) {
                f.year = last.year;
                if (last.month >= 0 && last.monthName == monthName) f.month = last.month;
            }
            if (f.year < 0) {
                f.newYear = true;
                if ((f.year = db.appendFolder(-1, yearName)) < 0) return false;
            }
            step(1);
            if (f.month < 0) {
                f.newMonth = true;
                if ((f.month = db.appendFolder(f.year, monthName)) < 0) return false;
            }
            step(2);
            ExamRecord r = exam;
            r.parent = f.month;
            r.sex = exam.sex == 1 ? 1 : 2;
            r.image = r.sex == 1 ? records::img::Male : records::img::Female;
            r.selectedImage = r.image + 1;
            r.expanded = false;
            r.itemName = std::to_string(date.day()) + "—" + r.name;
            if ((f.examination = db.appendRow(r)) < 0) return false;
            step(3);
            return true;
        });
    } catch (...) {
        ok = false;  // rolled back; nothing is reported past the filing
    }
    if (!ok) f = ExamDatabase::Filed{};
    return f;
}

FilingController::FilingController(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("FilingController"));
    fileButton_ = w.named<QPushButton>("记录备案按钮");
    newButton_ = w.named<QPushButton>("新建按钮");
    if (fileButton_) {
        connect(fileButton_, &QPushButton::clicked, this, [this] { filePressed(); });
        fileButton_->installEventFilter(this);
    }
    if (newButton_) {
        connect(newButton_, &QPushButton::clicked, this, [this] { newExamination(); });
        newButton_->installEventFilter(this);
    }
}

FilingController* FilingController::of(const MainWindow& w) { return w.findChild<FilingController*>(); }

bool FilingController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (watched == fileButton_)
            setCaption(kFile);
        else if (watched == newButton_)
            newExaminationWithPicture();
        else
            return false;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FilingController::setCaption(const QString& text) {
    if (fileButton_) fileButton_->setText(text);
}

ExamRecord FilingController::formRecord() const {
    auto line = [&](const char* name) {
        auto* e = w_.named<QLineEdit>(name);
        return e ? ss(e->text()) : std::string();
    };
    auto box = [&](const char* name) {
        auto* e = w_.named<QPlainTextEdit>(name);
        return e ? ss(e->toPlainText()) : std::string();
    };
    auto combo = [&](const char* name) {
        auto* c = w_.named<QComboBox>(name);
        return c ? removeSpaces(ss(c->currentText())) : std::string();
    };
    auto label = [&](const char* name) {
        auto* l = w_.named<QLabel>(name);
        return l ? l->text() : QString();
    };

    ExamRecord r;
    r.name = removeSpaces(line("姓名编辑框"));
    r.sex = line("性别编辑框") == "男" ? 1 : 2;
    r.age = removeSpaces(line("年龄编辑框"));
    const QString unit = label("岁标签");
    r.ageUnit = unit == QStringLiteral("岁") ? 0 : unit == QStringLiteral("月") ? 1 : 2;
    static const QStringList kinds = {QStringLiteral("地址"), QStringLiteral("住院号"), QStringLiteral("门诊号"),
                                      QStringLiteral("床号"), QStringLiteral("部位")};
    r.addressKind = std::max<int>(0, int(kinds.indexOf(label("地址标签"))));
    r.address = removeSpaces(line("地址编辑框"));
    r.findings = box("超声所见编辑框");
    r.impression = box("超声提示编辑框");
    r.remark = box("备注编辑框");
    if (auto* d = w_.named<QDateTimeEdit>("检查日期框")) r.time = d->dateTime();
    r.referrer = combo("送检医师组合框");
    r.examiner = combo("检查医师组合框");
    r.department = combo("送检科室组合框");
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
    exam.picture = encodeReportPicture(reportPicture());

    const ExamDatabase::Filed filed = fileRecord(*db, exam);
    if (filed.examination < 0) return false;
    step(4);

    // The tree learns the rows only once they are committed, so a failed filing leaves no item.
    addToTree(filed, exam);
    QCoreApplication::processEvents();
    selectAndShow(filed.examination);
    recordNames(exam.department, exam.referrer, exam.examiner);
    step(5);
    setCaption(kFiled);
    emit FilingController::filed(filed.examination);
    backupAfterFiling(w_);
    return true;
}

void FilingController::filePressed() {
    // A double click, or a second press while the first one's "记录成功！" is still news, would file
    // the same patient twice.
    const std::string key = formKey(formRecord());
    if (lastFiled_.isValid() && lastFiled_.elapsed() < 1000 && key == lastFiledKey_) {
        w_.hintLine()->show(kRepeated);
        return;
    }
    if (!fileExamination()) return;
    lastFiledKey_ = key;
    lastFiled_.start();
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
    const int image = exam.sex == 1 ? records::img::Male : records::img::Female;
    tree.addItem(f.month, std::to_string(date.day()) + "—" + exam.name, image, image + 1);
}

void FilingController::selectAndShow(int n) {
    auto* ui = RecordsUi::of(w_);
    if (!ui) return;
    ui->tree().selectItem(n);
    ui->showLastRow();
}

void FilingController::appendTo(const char* name, const std::string& item) {
    if (auto* c = w_.named<QComboBox>(name)) c->addItem(qs(item));
}

void FilingController::recordNames(const std::string& department, const std::string& referrer,
                                   const std::string& examiner) {
    AppState& st = w_.state();
    const std::string set = st.settingsPath();
    if (!department.empty() && fitsList(department, true)) {
        const bool referrerFits = !referrer.empty() && fitsList(referrer, false);
        if (!contains(st.departments, department)) {
            st.departments.push_back(department);
            for (const char* c : {"送检科室组合框", "送检科室设置组合框", "送检医师所在科组合框", "导出科组合框"})
                appendTo(c, department);
            if (referrerFits) appendTo("送检医师组合框", referrer);
            saveSetting(set, "sjks", department, referrerFits ? referrer + "§" : std::string());
        } else if (referrerFits) {
            const std::string old = ini::readValue(set, "sjks", department, "");
            if (!contains(splitList(old), referrer)) {
                appendTo("送检医师组合框", referrer);
                auto* of = w_.named<QComboBox>("送检医师所在科组合框");
                if (of && ss(of->currentText()) == department) appendTo("送检医师设置组合框", referrer);
                saveSetting(set, "sjks", department, old + referrer + "§");
            }
        }
    }
    if (!examiner.empty() && fitsList(examiner, false) && !contains(st.examiners, examiner)) {
        st.examinerText += examiner + "§";
        saveSetting(set, "jcys", "jcysxm", st.examinerText);
        st.examiners.push_back(examiner);
        appendTo("检查医师组合框", examiner);
        appendTo("检查医师设置组合框", examiner);
    }
}

void FilingController::clearOrganSelection() {
    // Exactly what "清空选择" does: popup hidden, boxes unticked and drawn black, selection emptied.
    if (auto* b = w_.named<QAbstractButton>("清空选择按钮")) b->click();
}

void FilingController::clearForm() {
    for (const char* name : {"姓名编辑框", "性别编辑框", "年龄编辑框", "地址编辑框"})
        if (auto* e = w_.named<QLineEdit>(name)) e->clear();
    for (const char* name : {"超声所见编辑框", "超声提示编辑框", "备注编辑框"})
        if (auto* e = w_.named<QPlainTextEdit>(name)) e->clear();
}

void FilingController::newExamination() {
    setCaption(kFile);
    if (auto* c = CaptureController::of(w_)) c->clearReportPicture();
    clearOrganSelection();
    clearForm();
    if (auto* name = w_.named<QLineEdit>("姓名编辑框")) name->setFocus();
}

void FilingController::newExaminationWithPicture() {
    auto* capture = CaptureController::of(w_);
    if (capture) capture->dropPreviousReportImage();
    setCaption(kFile);
    clearOrganSelection();
    clearForm();
    if (capture && capture->running()) capture->grabToReport();
    if (auto* name = w_.named<QLineEdit>("姓名编辑框")) name->setFocus();
}

FilingController* attachFiling(MainWindow& w) { return new FilingController(w); }

}  // namespace usws
