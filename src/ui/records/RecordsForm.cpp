#include "ui/records/RecordsForm.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

#include "common/Clock.h"
#include "common/Codes.h"
#include "records/ExamDatabase.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

struct AddressLayout {
    int labelWidth, editLeft, deptLabelLeft, deptEditLeft, deptEditWidth;
};
// By 地址标识: the places of the patient line (the three-character captions are wider).
const AddressLayout kAddress[codes::kAddressKinds.size()] = {
    {26, 282, 378, 404, 82}, {36, 292, 388, 414, 72}, {36, 292, 388, 414, 72}, {26, 282, 378, 404, 82}, {26, 282, 378, 404, 82},
};

}  // namespace

RecordFormControls buildRecordForm(QGroupBox* form) {
    RecordFormControls ui;
    auto caption = [&](const char* name, const QString& text, int x, int y, int width, int height = 22) {
        auto* l = new QLabel(text, form);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(x, y, width, height);
        return l;
    };
    auto box = [&](auto* c, const char* name, int x, int y, int width, int height = 22) {
        named(c, name)->setGeometry(x, y, width, height);
        return c;
    };
    auto line = [&](const char* name, int x, int y, int width) {
        auto* e = new QLineEdit(form);
        e->setReadOnly(true);
        return box(e, name, x, y, width);
    };
    // The patient line, laid out like the diagnosis form.
    caption("姓名记录标签", QStringLiteral("姓名"), 11, 20, 26);
    ui.name = line("姓名记录编辑框", 37, 20, 70);
    caption("性别记录标签", QStringLiteral("性别"), 114, 20, 26);
    ui.sex = line("性别记录编辑框", 140, 20, 32);
    caption("年龄记录标签", QStringLiteral("年龄"), 179, 20, 26);
    ui.age = line("年龄记录编辑框", 205, 20, 32);
    ui.ageUnit = caption("岁记录标签", QStringLiteral("岁"), 240, 20, 16);
    ui.addressCaption = caption("地址记录标签", QStringLiteral("地址"), 256, 20, 26);
    ui.address = line("地址记录编辑框", 282, 20, 90);
    ui.departmentCaption = caption("科室记录标签", QStringLiteral("科室"), 378, 20, 26);
    ui.department = line("科室记录编辑框", 404, 20, 82);

    auto* canvas = ui.canvas = box(new QLabel(form), "记录画板", 12, 46, 472, 184);
    canvas->setAlignment(Qt::AlignCenter);
    // Empty, it looks like an empty 诊断画板: white.
    canvas->setStyleSheet(QStringLiteral("background: white;"));

    auto text = [&](const char* name, int y, int height) {
        auto* e = new QPlainTextEdit(form);
        e->setReadOnly(true);
        return box(e, name, 12, y, 474, height);
    };
    caption("超声所见记录标签", QStringLiteral("超声所见："), 12, 232, 472, 18);
    ui.findings = text("描述记录编辑框", 250, 152);
    caption("超声提示记录标签", QStringLiteral("超声提示："), 12, 404, 472, 18);
    ui.impression = text("结论记录编辑框", 422, 72);
    caption("备注记录标签", QStringLiteral("备注："), 12, 496, 472, 18);
    ui.remark = text("备注记录编辑框", 514, 56);

    caption("记录日期标签", QStringLiteral("日期"), 12, 578, 26);
    auto* date = new QDateTimeEdit(Clock::now(), form);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setReadOnly(true);
    date->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ui.date = box(date, "记录日期框", 40, 578, 96);
    caption("送检医师记录标签", QStringLiteral("送检医师"), 146, 578, 52);
    ui.referrer = line("送检医师记录编辑框", 200, 578, 100);
    caption("检查医师记录标签", QStringLiteral("检查医师"), 312, 578, 52);
    ui.examiner = line("检查医师记录编辑框", 366, 578, 118);
    return ui;
}

RecordsForm::RecordsForm(MainWindow& w, QGroupBox* form) : QObject(&w), w_(w), ui_(buildRecordForm(form)) {}

void RecordsForm::setAddressKind(int kind) {
    const char* caption = codes::addressKindText(kind);
    if (!caption) return;  // another value leaves caption and layout
    const auto& a = kAddress[kind];
    auto move = [](QWidget* c, int x, int width) {
        const QRect g = designGeometry(c);
        setDesignGeometry(c, x, g.y(), width, g.height());
    };
    ui_.addressCaption->setText(QString::fromUtf8(caption));
    move(ui_.addressCaption, 256, a.labelWidth);
    move(ui_.address, a.editLeft, ui_.address->width());
    move(ui_.departmentCaption, a.deptLabelLeft, ui_.departmentCaption->width());
    move(ui_.department, a.deptEditLeft, a.deptEditWidth);
}

void RecordsForm::showRow(int k) { showRecord(k, false); }

void RecordsForm::forgetShown() {
    shownIndex_ = -1;
    shownRowid_ = 0;
}

int RecordsForm::shownExamination() const {
    auto* db = w_.store().exam();
    if (!db || shownIndex_ < 0 || shownRowid_ == 0) return -1;
    return db->rowidOf(shownIndex_) == shownRowid_ ? shownIndex_ : -1;
}

void RecordsForm::clearAll() {
    showRecord(-1, false);
    ui_.department->clear();
    AppState& st = w_.state();
    st.shownRecordNumber = 0;
    st.shownRecordName.clear();
}
void RecordsForm::showLastRow() { showRecord(-1, true); }

void RecordsForm::showRecord(int k, bool last) {
    auto* db = w_.store().exam();
    std::optional<records::ExamRecord> r;
    if (db) r = last ? db->lastRow() : (k >= 0 ? db->row(k) : std::nullopt);
    auto setLine = [](QLineEdit* e, const std::string& v) { e->setText(qs(v)); };
    auto setText = [](QPlainTextEdit* e, const std::string& v) { e->setPlainText(qs(v)); };
    QLabel* canvas = ui_.canvas;
    if (r && (r->image == records::img::Male || r->image == records::img::Female)) {
        AppState& st = w_.state();
        st.shownRecordNumber = db->recordNumberOf(r->index);
        st.shownRecordName = r->itemName;
        shownIndex_ = r->index;
        shownRowid_ = db->rowidOf(r->index);
        setLine(ui_.name, r->name);
        if (const char* sex = codes::sexText(r->sex)) setLine(ui_.sex, sex);
        setLine(ui_.age, r->age);
        if (const char* unit = codes::ageUnitText(r->ageUnit)) ui_.ageUnit->setText(QString::fromUtf8(unit));
        setAddressKind(r->addressKind);
        setLine(ui_.address, r->address);
        setLine(ui_.department, r->department);
        setText(ui_.findings, r->findings);
        setText(ui_.impression, r->impression);
        setText(ui_.remark, r->remark);
        ui_.date->setDateTime(r->time.isValid() ? r->time : Clock::now());
        setLine(ui_.referrer, r->referrer);
        setLine(ui_.examiner, r->examiner);
        QImage image;
        if (!r->picture.empty())
            image.loadFromData(reinterpret_cast<const uchar*>(r->picture.data()), int(r->picture.size()), "JPEG");
        if (image.isNull()) canvas->clear();
        // Filled edge to edge, as 诊断画板 shows the same picture: the stored picture's shape
        // follows the capture region, and fitting it would leave a strip of background.
        else canvas->setPixmap(QPixmap::fromImage(image.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        emit shown(shownIndex_);
        return;
    }
    // A folder, or no such row: the fields are emptied (the department box keeps its text), and the
    // page shows no examination that could be printed.
    forgetShown();
    for (QLineEdit* e : {ui_.name, ui_.sex, ui_.age, ui_.address, ui_.referrer, ui_.examiner}) setLine(e, {});
    for (QPlainTextEdit* e : {ui_.findings, ui_.impression, ui_.remark}) setText(e, {});
    ui_.date->setDateTime(Clock::now());
    canvas->clear();
    emit shown(-1);
}

}  // namespace usws
