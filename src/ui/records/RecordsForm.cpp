#include "ui/records/RecordsForm.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

#include "common/Clock.h"
#include "records/ExamDatabase.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

struct AddressLayout {
    const char* caption;
    int labelWidth, editLeft, deptLabelLeft, deptEditLeft, deptEditWidth;
};
// By 地址标识: the caption and the places of the patient line.
const AddressLayout kAddress[] = {
    {"地址", 26, 282, 378, 404, 82},   {"住院号", 36, 292, 388, 414, 72}, {"门诊号", 36, 292, 388, 414, 72},
    {"床号", 26, 282, 378, 404, 82},   {"部位", 26, 282, 378, 404, 82},
};

}  // namespace

RecordsForm::RecordsForm(MainWindow& w) : QObject(&w), w_(w) {
    auto* form = w.named<QGroupBox>("诊断分组框1");
    if (!form) return;
    auto caption = [&](const char* name, const QString& text, int x, int y, int width, int height = 22) {
        auto* l = new QLabel(text, form);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(x, y, width, height);
        return l;
    };
    auto box = [&](QWidget* c, const char* name, int x, int y, int width, int height = 22) {
        named(c, name)->setGeometry(x, y, width, height);
        return c;
    };
    auto line = [&](const char* name, int x, int width) {
        auto* e = new QLineEdit(form);
        e->setReadOnly(true);
        box(e, name, x, 20, width);
        return e;
    };
    // The patient line, laid out like the diagnosis form.
    caption("姓名记录标签", QStringLiteral("姓名"), 11, 20, 26);
    line("姓名记录编辑框", 37, 70);
    caption("性别记录标签", QStringLiteral("性别"), 114, 20, 26);
    line("性别记录编辑框", 140, 32);
    caption("年龄记录标签", QStringLiteral("年龄"), 179, 20, 26);
    line("年龄记录编辑框", 205, 32);
    caption("岁记录标签", QStringLiteral("岁"), 240, 20, 16);
    caption("地址记录标签", QStringLiteral("地址"), 256, 20, 26);
    line("地址记录编辑框", 282, 90);
    caption("科室记录标签", QStringLiteral("科室"), 378, 20, 26);
    line("科室记录编辑框", 404, 82);

    auto* canvas = new QLabel(form);
    box(canvas, "记录画板", 12, 46, 472, 184);
    canvas->setAlignment(Qt::AlignCenter);
    // Empty, it looks like an empty 诊断画板: white.
    canvas->setStyleSheet(QStringLiteral("background: white;"));

    auto text = [&](const char* name, int y, int height) {
        auto* e = new QPlainTextEdit(form);
        e->setReadOnly(true);
        box(e, name, 12, y, 474, height);
    };
    caption("超声所见记录标签", QStringLiteral("超声所见："), 12, 232, 472, 18);
    text("描述记录编辑框", 250, 152);
    caption("超声提示记录标签", QStringLiteral("超声提示："), 12, 404, 472, 18);
    text("结论记录编辑框", 422, 72);
    caption("备注记录标签", QStringLiteral("备注："), 12, 496, 472, 18);
    text("备注记录编辑框", 514, 56);

    caption("记录日期标签", QStringLiteral("日期"), 12, 578, 26);
    auto* date = new QDateTimeEdit(Clock::now(), form);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setReadOnly(true);
    date->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box(date, "记录日期框", 40, 578, 96);
    caption("送检医师记录标签", QStringLiteral("送检医师"), 146, 578, 52);
    line("送检医师记录编辑框", 0, 0)->setGeometry(200, 578, 100, 22);
    caption("检查医师记录标签", QStringLiteral("检查医师"), 312, 578, 52);
    line("检查医师记录编辑框", 0, 0)->setGeometry(366, 578, 118, 22);
}

void RecordsForm::setAddressKind(int kind) {
    if (kind < 0 || kind > 4) return;  // another value leaves caption and layout
    const auto& a = kAddress[kind];
    auto move = [&](const char* name, int x, int width) {
        if (auto* c = w_.named<QWidget>(name)) c->setGeometry(x, c->y(), width, c->height());
    };
    if (auto* l = w_.named<QLabel>("地址记录标签")) l->setText(QString::fromUtf8(a.caption));
    move("地址记录标签", 256, a.labelWidth);
    if (auto* e = w_.named<QWidget>("地址记录编辑框")) move("地址记录编辑框", a.editLeft, e->width());
    if (auto* l = w_.named<QWidget>("科室记录标签")) move("科室记录标签", a.deptLabelLeft, l->width());
    move("科室记录编辑框", a.deptEditLeft, a.deptEditWidth);
}

void RecordsForm::showRow(int k) { showRecord(k, false); }
void RecordsForm::showLastRow() { showRecord(-1, true); }

void RecordsForm::showRecord(int k, bool last) {
    auto* db = w_.store().exam();
    std::optional<records::ExamRecord> r;
    if (db) r = last ? db->lastRow() : (k >= 0 ? db->row(k) : std::nullopt);
    auto setLine = [&](const char* name, const std::string& v) {
        if (auto* e = w_.named<QLineEdit>(name)) e->setText(qs(v));
    };
    auto setText = [&](const char* name, const std::string& v) {
        if (auto* e = w_.named<QPlainTextEdit>(name)) e->setPlainText(qs(v));
    };
    auto* canvas = w_.named<QLabel>("记录画板");
    auto* date = w_.named<QDateTimeEdit>("记录日期框");
    if (r && (r->image == records::img::Male || r->image == records::img::Female)) {
        AppState& st = w_.state();
        st.shownRecordNumber = db->recordNumberOf(r->index);
        st.shownRecordName = r->itemName;
        setLine("姓名记录编辑框", r->name);
        if (r->sex == 1) setLine("性别记录编辑框", "男");
        else if (r->sex == 2) setLine("性别记录编辑框", "女");
        setLine("年龄记录编辑框", r->age);
        static const char* units[] = {"岁", "月", "天"};
        if (r->ageUnit >= 0 && r->ageUnit <= 2)
            if (auto* l = w_.named<QLabel>("岁记录标签")) l->setText(QString::fromUtf8(units[r->ageUnit]));
        setAddressKind(r->addressKind);
        setLine("地址记录编辑框", r->address);
        setLine("科室记录编辑框", r->department);
        setText("描述记录编辑框", r->findings);
        setText("结论记录编辑框", r->impression);
        setText("备注记录编辑框", r->remark);
        if (date) date->setDateTime(r->time.isValid() ? r->time : Clock::now());
        setLine("送检医师记录编辑框", r->referrer);
        setLine("检查医师记录编辑框", r->examiner);
        if (canvas) {
            QImage image;
            if (!r->picture.empty())
                image.loadFromData(reinterpret_cast<const uchar*>(r->picture.data()), int(r->picture.size()), "JPEG");
            if (image.isNull()) canvas->clear();
            // Filled edge to edge, as 诊断画板 shows the same picture: the stored picture's shape
            // follows the capture region, and fitting it would leave a strip of background.
            else canvas->setPixmap(QPixmap::fromImage(image.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        }
        return;
    }
    // A folder, or no such row: the fields are emptied (the department box keeps its text).
    for (const char* n : {"姓名记录编辑框", "性别记录编辑框", "年龄记录编辑框", "地址记录编辑框", "送检医师记录编辑框", "检查医师记录编辑框"})
        setLine(n, {});
    for (const char* n : {"描述记录编辑框", "结论记录编辑框", "备注记录编辑框"}) setText(n, {});
    if (date) date->setDateTime(Clock::now());
    if (canvas) canvas->clear();
}

}  // namespace usws
