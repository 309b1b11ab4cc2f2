/*
 * Lets a filed examination report be corrected. startAmending loads a stored examination into the
 * diagnosis form and shows an orange strip; the form is then edited on the diagnosis page, and
 * filing commits it as a new version with a reason. The controller keeps the row's index and
 * rowid, plus a key of the loaded form and its picture. changed compares the form against these,
 * and leave clears them. Hooks into filing (filing_.amending), page changes and the window's close
 * checks ask before a changed amendment is dropped. showVersions lists the stored versions of the
 * examination shown on the records page.
 */
#include "ui/amend/AmendController.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "common/Seams.h"
#include "records/Amend.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {

// Age units and address captions, indexed by the stored ageUnit and addressKind; every use clamps
// the index into range first.
const char* const kUnits[] = {"岁", "月", "天"};
const char* const kDropQuestion = "正在更正的报告尚未保存，放弃所做的更改？";
const char* const kAddressKinds[] = {"地址", "住院号", "门诊号", "床号", "部位"};

// What the form holds, as one text: a change of any field shows as a different key.
std::string formKey(const records::ExamRecord& r) {
    // Fields are joined with the 0x1f unit separator so field boundaries remain part of the key.
    // The examination date and the picture are left out; changed compares the picture separately.
    const char sep = '\x1f';
    return r.name + sep + std::to_string(r.sex) + sep + r.age + sep + std::to_string(r.ageUnit) + sep +
           std::to_string(r.addressKind) + sep + r.address + sep + r.department + sep + r.findings + sep + r.impression +
           sep + r.remark + sep + r.referrer + sep + r.examiner;
}

// 1 gives 男, 2 gives 女, and any other value an empty text.
QString sexText(int sex) { return sex == 1 ? QStringLiteral("男") : sex == 2 ? QStringLiteral("女") : QString(); }

// One version in words, for the list window.
QString versionText(const records::ReportVersion& v) {
    // Out-of-range unit or address values are clamped to the nearest entry; for example, a stored
    // addressKind of 7 shows 部位.
    const records::ExamRecord& r = v.content;
    QString t = QStringLiteral("姓名：%1　性别：%2　年龄：%3%4\n").arg(qs(r.name), sexText(r.sex), qs(r.age),
                                                                 QString::fromUtf8(kUnits[std::clamp(r.ageUnit, 0, 2)]));
    t += QStringLiteral("%1：%2　送检科室：%3\n").arg(QString::fromUtf8(kAddressKinds[std::clamp(r.addressKind, 0, 4)]),
                                                 qs(r.address), qs(r.department));
    // The date shown is the first ten characters of the stored time text.
    t += QStringLiteral("检查日期：%1\n\n超声所见：\n%2\n\n超声提示：\n%3\n\n备注：\n%4\n\n送检医师：%5　检查医师：%6")
             .arg(qs(r.timeText.substr(0, 10)), qs(r.findings), qs(r.impression), qs(r.remark), qs(r.referrer),
                  qs(r.examiner));
    return t;
}

}  // namespace

// Uses the first ten characters of the time text together with the patient's name.
QString AmendController::stripText(const std::string& timeText, const std::string& name) {
    return QStringLiteral("正在更正 %1 %2 的报告").arg(qs(timeText.substr(0, 10)), qs(name));
}

AmendController::AmendController(MainWindow& w, RecordsUi& records, FilingController& filing, CaptureController& capture,
                                 const DiagnosisControls& form)
    : QObject(&w), w_(w), records_(records), filing_(filing), capture_(capture), form_(form) {
    setObjectName(QStringLiteral("更正控制"));
    // The page's bottom row has no room left beside 打印报告: the button sits in the caption row of
    // the report it corrects, with the versions after it.
    ui_.amend = named(new QPushButton(QStringLiteral("更正报告"), w.controls().records.form), "更正报告按钮");
    ui_.amend->setGeometry(86, 0, 70, 20);
    ui_.versions = named(new QPushButton(w.controls().records.form), "更正版本按钮");
    ui_.versions->setGeometry(160, 0, 150, 20);
    ui_.versions->setFlat(true);
    ui_.versions->setCursor(Qt::PointingHandCursor);
    ui_.versions->setStyleSheet(QStringLiteral("color: #b35900; font-weight: bold; text-decoration: underline;"));
    // The versions link stays hidden, and the amend button disabled, until shownOnRecordsPage
    // reports a shown examination.
    ui_.versions->hide();
    ui_.amend->setEnabled(false);

    ui_.strip = named(new QLabel(form_.form), "更正状态标签");
    ui_.strip->setGeometry(80, 0, 408, 20);
    ui_.strip->setAlignment(Qt::AlignCenter);
    ui_.strip->setStyleSheet(QStringLiteral("background: #ffb020; color: #000000; font-weight: bold; border-radius: 3px;"));
    ui_.strip->hide();

    QMenu* menu = records_.tree().menu();
    ui_.treeAction = menu->addAction(QStringLiteral("更正报告"));
    ui_.treeAction->setObjectName(QStringLiteral("更正报告"));
    // The menu entry is visible only when the tree's selected item is an examination row.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        auto* db = w_.store().exam();
        const int s = records_.tree().selectedItem();
        auto row = db && s >= 0 ? db->row(s, false) : std::nullopt;
        ui_.treeAction->setVisible(row && row->isExamination());
    });
    connect(ui_.treeAction, &QAction::triggered, this, [this] { startAmending(records_.tree().selectedItem()); });
    connect(ui_.amend, &QPushButton::clicked, this, [this] { startAmending(records_.form().shownExamination()); });
    connect(ui_.versions, &QPushButton::clicked, this, &AmendController::showVersions);
    connect(&records_.form(), &RecordsForm::shown, this, &AmendController::shownOnRecordsPage);

    // Filing asks this hook first. When nothing is being amended it returns nullopt and filing
    // goes on as usual. With file set, the amendment goes through commit. Otherwise the user may
    // keep a changed amendment (false), or it is left (true).
    filing_.amending = [this](bool file) -> std::optional<bool> {
        if (!amending()) return std::nullopt;
        if (file) {
            commit();
            return true;
        }
        if (changed() && !MessageBox::askDestructive(kDropQuestion, "询问")) return false;
        leave();
        return true;
    };
    // The page shown now is recorded so pageChanged knows which page was left.
    page_ = w_.pages()->currentIndex();
    connect(&w_, &MainWindow::pageChanged, this, &AmendController::pageChanged);
    // The window may close only if dropAmendment agrees.
    w_.addCloseCheck([this] { return dropAmendment(); });
}

void AmendController::pageChanged(int index) {
    const int was = page_;
    page_ = index;
    // Only leaving the diagnosis page during an amendment matters; any other change just records
    // the new page.
    if (was != MainWindow::DiagnosisPageIndex || index == MainWindow::DiagnosisPageIndex || !amending()) return;
    // If the amendment is dropped, the form is emptied and the new page stays.
    if (dropAmendment()) return;
    // Kept: back to the form (a relock had hidden the work pages; declining to leave undoes it).
    if (!w_.workPagesVisible()) w_.unlockWorkPages();
    else w_.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
}

bool AmendController::dropAmendment() {
    if (!amending()) return true;
    if (changed() && !MessageBox::askDestructive(kDropQuestion, "询问")) return false;
    leave();
    emptyForm();
    return true;
}

// Empties the name, sex, age and address lines, the three texts and the report picture. The
// department, referrer, examiner and date boxes keep their contents.
void AmendController::emptyForm() {
    const PatientLine& p = form_.patient;
    for (QLineEdit* e : {p.name, p.sex, p.age, p.address}) e->clear();
    for (QPlainTextEdit* e : {form_.findings, form_.impression, form_.remark}) e->clear();
    capture_.clearReportPicture();
    if (capture_.canvas()) capture_.canvas()->refresh();
    loadedPicture_.clear();
}

// The amend button needs a shown examination (index 0 or more); the versions link appears from the
// second version on.
void AmendController::shownOnRecordsPage(int index) {
    ui_.amend->setEnabled(index >= 0);
    auto* db = w_.store().exam();
    const int n = db && index >= 0 ? records::versionCount(*db, index) : 0;
    ui_.versions->setVisible(n >= 2);
    if (n >= 2) ui_.versions->setText(qs(records::amendedText(n)));
}

// A change is any form field that differs from the key taken at load, a current picture that
// differs from the loaded one, or a non-empty previous picture.
bool AmendController::changed() const {
    if (!amending()) return false;
    if (formKey(filing_.formRecord()) != loadedKey_) return true;
    auto* capture = &capture_;
    return (capture->session().picture().current() != loadedPicture_ || !capture->session().picture().previous().isEmpty());
}

bool AmendController::startAmending(int index) {
    auto* db = w_.store().exam();
    // Returns false and changes nothing when there is no database, no such row, a row that is not
    // an examination, or the user declines.
    if (!db || index < 0) return false;
    auto row = db->row(index, true);
    if (!row || !row->isExamination()) return false;
    if (amending() && changed() && !MessageBox::askDestructive(kDropQuestion, "询问"))
        return false;
    // Outside an amendment, unfiled work on the form needs confirmation before it is replaced.
    // Unfiled means the file button does not read 记录成功！ and a name, findings or impression has
    // been typed.
    if (!amending() && form_.file->text() != QStringLiteral("记录成功！") &&
        (!form_.patient.name->text().isEmpty() || !form_.findings->toPlainText().isEmpty() ||
         !form_.impression->toPlainText().isEmpty()) &&
        !MessageBox::askDestructive("诊断页上的报告尚未备案，更正将替换它的内容。是否继续？", "询问"))
        return false;

    const PatientLine& p = form_.patient;
    p.name->setText(qs(row->name));
    p.sex->setText(sexText(row->sex));
    p.age->setText(qs(row->age));
    p.ageUnit->setText(QString::fromUtf8(kUnits[std::clamp(row->ageUnit, 0, 2)]));
    p.addressCaption->setText(QString::fromUtf8(kAddressKinds[std::clamp(row->addressKind, 0, 4)]));
    p.address->setText(qs(row->address));
    // The department first: choosing one may empty the referrer box.
    p.department->setEditText(qs(row->department));
    form_.referrer->setEditText(qs(row->referrer));
    form_.examiner->setEditText(qs(row->examiner));
    form_.findings->setPlainText(qs(row->findings));
    form_.impression->setPlainText(qs(row->impression));
    form_.remark->setPlainText(qs(row->remark));
    if (row->time.isValid()) form_.examDate->setDateTime(row->time);
    form_.examDate->setEnabled(false);  // an amendment keeps the examination's date and place
    form_.file->setText(QStringLiteral("记录备案"));
    {
        // The stored bytes become the single picture, and the current picture is kept so later
        // edits can be detected.
        CaptureController* capture = &capture_;
        capture->clearReportPicture();
        if (!row->picture.empty()) {
            capture->session().picture().setSingle(QByteArray(row->picture.data(), int(row->picture.size())));
            if (capture->canvas()) capture->canvas()->refresh();
        }
        loadedPicture_ = capture->session().picture().current();
    }
    // The rowid is kept beside the index so commit can tell whether the row at that index is still
    // the same examination.
    index_ = index;
    rowid_ = db->rowidOf(index);
    // The key is taken after every field is set, from what the form now reads back.
    loadedKey_ = formKey(filing_.formRecord());
    ui_.strip->setText(stripText(row->timeText, row->name));
    ui_.strip->show();
    ui_.strip->raise();
    w_.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    form_.findings->setFocus();
    return true;
}

// Forgets the loaded row and snapshot, hides the strip and enables the date again; the form's
// contents stay.
void AmendController::leave() {
    index_ = -1;
    rowid_ = 0;
    loadedKey_.clear();
    loadedPicture_.clear();
    ui_.strip->hide();
    form_.examDate->setEnabled(true);
}

// The confirm button stays disabled until the reason has a non-blank character. The reason is
// returned trimmed, or nullopt on cancel.
std::optional<std::string> AmendController::askReason() {
    QDialog d(&w_);
    d.setObjectName(QStringLiteral("更正原因窗口"));
    d.setWindowTitle(QStringLiteral("更正报告"));
    d.setFixedSize(420, 110);
    auto* label = new QLabel(QStringLiteral("更正原因："), &d);
    label->setGeometry(14, 16, 80, 24);
    auto* edit = named(new QLineEdit(&d), "更正原因编辑框");
    edit->setGeometry(90, 16, 316, 24);
    edit->setMaxLength(200);
    auto* ok = named(new QPushButton(QStringLiteral("确定"), &d), "更正原因确定按钮");
    ok->setGeometry(236, 64, 80, 28);
    ok->setDefault(true);
    ok->setEnabled(false);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), &d), "更正原因取消按钮");
    cancel->setGeometry(326, 64, 80, 28);
    QObject::connect(edit, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted || edit->text().trimmed().isEmpty()) return std::nullopt;
    return ss(edit->text().trimmed());
}

bool AmendController::commit() {
    auto* db = w_.store().exam();
    if (!db || !amending()) return false;
    // A different rowid at the stored index means the examination was deleted, so the amendment is
    // dropped.
    if (db->rowidOf(index_) != rowid_) {
        MessageBox::inform("正在更正的检查记录已被删除，无法保存更正。", "提示");
        leave();
        return false;
    }
    // Cancelling the reason leaves the amendment open.
    const auto reason = askReason();
    if (!reason) return false;
    records::ExamRecord form = filing_.formRecord();
    // An untouched picture keeps its stored bytes: no second JPEG generation.
    auto* capture = &capture_;
    if (capture->session().picture().current() == loadedPicture_ && capture->session().picture().previous().isEmpty())
        form.picture = db->picture(index_);
    else
        form.picture = records::encodeReportPicture(filing_.reportPicture());
    const records::AmendResult r = records::amendExamination(*db, index_, form, *reason);
    if (!r.ok) {
        form_.file->setText(QStringLiteral("记录失败！"));
        MessageBox::inform(r.why, "提示");
        return false;
    }
    // The index is copied before leave resets index_.
    const int index = index_;
    leave();
    form_.file->setText(QStringLiteral("记录成功！"));
    // The label may follow a new name: the tree is read again, with the same selection.
    RecordTreeController& tree = records_.tree();
    tree.rebuildTree();
    tree.selectItem(index);
    records_.form().showRow(index);
    w_.hintLine()->show(QStringLiteral("报告已更正，现为第%1版。").arg(r.version));
    return true;
}

// Opens a list of every stored version of the examination shown on the records page, with the text
// and picture of the selected version.
void AmendController::showVersions() {
    auto* db = w_.store().exam();
    const int index = records_.form().shownExamination();
    if (!db || index < 0) return;
    const auto versions = records::reportVersions(*db, index, true);
    if (versions.empty()) return;
    auto* d = new QDialog(&w_);
    // The dialog deletes itself when closed, and open returns at once, so nothing here keeps a
    // reference to it.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setObjectName(QStringLiteral("更正版本窗口"));
    d->setWindowTitle(qs(records::amendedText(int(versions.size()))));
    d->resize(860, 520);
    auto* list = named(new QListWidget(d), "版本列表");
    list->setGeometry(10, 10, 300, 500);
    auto* text = named(new QPlainTextEdit(d), "版本内容");
    text->setReadOnly(true);
    text->setGeometry(320, 10, 530, 290);
    auto* picture = named(new QLabel(d), "版本图片");
    picture->setGeometry(320, 306, 280, 204);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background: #f0f0f0;"));
    // Each entry shows the version number, when it was made and by whom. Version 1 is marked 原始报告,
    // and the last version is marked as current.
    for (const auto& v : versions) {
        QString line = QStringLiteral("第%1版　%2　%3").arg(v.number).arg(qs(v.madeAt), v.madeBy.empty() ? QStringLiteral("（未知）") : qs(v.madeBy));
        line += v.number == 1 ? QStringLiteral("\n原始报告") : QStringLiteral("\n原因：") + qs(v.reason);
        if (v.number == int(versions.size())) line += QStringLiteral("（当前）");
        list->addItem(line);
    }
    // The versions are captured by copy, so they outlive this function.
    connect(list, &QListWidget::currentRowChanged, d, [versions, text, picture](int row) {
        if (row < 0 || row >= int(versions.size())) return;
        const auto& v = versions[std::size_t(row)];
        text->setPlainText(versionText(v));
        QImage image;
        // Pictures are read as JPEG, and bytes that cannot be read clear the label.
        image.loadFromData(reinterpret_cast<const uchar*>(v.content.picture.data()), int(v.content.picture.size()), "JPEG");
        if (image.isNull()) picture->clear();
        else picture->setPixmap(QPixmap::fromImage(image.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
    // Selecting the last row fills the text and picture with the current version.
    list->setCurrentRow(int(versions.size()) - 1);
    d->open();
}

// The controller is parented to the window.
AmendController* attachAmend(MainWindow& w, RecordsUi& records, FilingController& filing, CaptureController& capture) {
    return new AmendController(w, records, filing, capture, w.controls().diagnosis);
}

}  // namespace usws
