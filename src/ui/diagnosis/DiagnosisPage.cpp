/*
 * Builds the diagnosis page's widgets at fixed design positions: the video group, the image list
 * frame and the organ group on the left, and on the right the form group with the patient line,
 * the three report texts, the date and doctor boxes, and the buttons below. Every widget gets an
 * object name as it is made, and each field the page's users need is stored in `ui_`, which
 * `controls()` hands out. `setAddressCaption` moves the rest of the patient line when the address
 * caption changes length.
 */
#include "ui/diagnosis/DiagnosisPage.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "common/Clock.h"
#include "common/Text.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// Makes a label in `parent`, gives it its object name from the UTF-8 `name` and places it; the
// height defaults to 22, the height of a form row.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 22) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// Templated on the widget type so the caller gets its own `QLineEdit*`, `QComboBox*` or
// `QToolButton*` back and can store it in a typed field or call, e.g., `setEditable` on it without
// a cast.
template <class W>
W* box(W* w, const char* name, int x, int y, int wd, int h = 22) {
    named(w, name)->setGeometry(x, y, wd, h);
    return w;
}

}  // namespace

// Widgets placed on the page itself give their y as a window position minus `kPageTop`; widgets
// inside `form` use the group's own coordinates.
DiagnosisPage::DiagnosisPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("诊断页"));

    auto* video = ui_.video = named(new QGroupBox(QStringLiteral("视频"), this), "视频分组框");
    video->setGeometry(10, 28 - kPageTop, 460, 396);
    auto* listFrame = ui_.imageListFrame = named(new QFrame(this), "外形框2");
    listFrame->setFrameShape(QFrame::StyledPanel);
    listFrame->setGeometry(10, 431 - kPageTop, 348, 84);
    auto* organs = ui_.organs = named(new QGroupBox(QStringLiteral("快捷"), this), "快捷分组框");
    organs->setGeometry(10, 517 - kPageTop, 460, 154);

    auto* form = ui_.form = named(new QGroupBox(QStringLiteral("诊断报告"), this), "诊断分组框");
    form->setGeometry(481, 28 - kPageTop, 496, 607);

    // Patient line.
    const int y = 20;
    PatientLine& p = ui_.patient;
    p.nameCaption = caption(form, "姓名标签", QStringLiteral("姓名"), 11, y, 26);
    p.name = box(new QLineEdit(form), "姓名编辑框", 37, y, 70);
    p.sexCaption = caption(form, "性别标签", QStringLiteral("性别"), 114, y, 26);
    p.sex = box(new QLineEdit(form), "性别编辑框", 140, y, 32);
    p.ageCaption = caption(form, "年龄标签", QStringLiteral("年龄"), 179, y, 26);
    p.age = box(new QLineEdit(form), "年龄编辑框", 205, y, 32);
    p.ageUnit = caption(form, "岁标签", QStringLiteral("岁"), 240, y, 16);
    p.addressCaption = caption(form, "地址标签", QStringLiteral("地址"), 256, y, 26);
    p.address = box(new QLineEdit(form), "地址编辑框", 282, y, 90);
    p.departmentCaption = caption(form, "科室标签", QStringLiteral("科室"), 378, y, 26);
    p.department = box(new QComboBox(form), "送检科室组合框", 404, y, 82);
    // Editable, so a department missing from the list can still be typed.
    p.department->setEditable(true);

    // The report picture "诊断画板" (472 x 184) sits at 12,46, placed by the picture's own subsystem.

    // The three report texts.
    ui_.findingsCaption = caption(form, "超声所见透明标签", QStringLiteral("超声所见："), 12, 232, 472, 18);
    auto* tplButton = ui_.templateButton = box(new QToolButton(form), "个人模板按钮", 462, 231, 22, 20);
    tplButton->setText(QStringLiteral("模"));
    // The template button is made hidden; nothing in this constructor shows it.
    tplButton->hide();
    ui_.findings = box(new QPlainTextEdit(form), "超声所见编辑框", 12, 250, 474, 152);
    ui_.impressionCaption = caption(form, "超声提示透明标签", QStringLiteral("超声提示："), 12, 404, 472, 18);
    ui_.impression = box(new QPlainTextEdit(form), "超声提示编辑框", 12, 422, 474, 72);
    ui_.remarkCaption = caption(form, "备注透明标签", QStringLiteral("备注："), 12, 496, 472, 18);
    ui_.remark = box(new QPlainTextEdit(form), "备注编辑框", 12, 514, 474, 56);
    // Tab moves on through the form like in every other box; a report never holds a tab character.
    for (QPlainTextEdit* e : {ui_.findings, ui_.impression, ui_.remark}) e->setTabChangesFocus(true);

    // Date and doctors.
    const int by = 578;
    caption(form, "检查日期标签", QStringLiteral("检查日期"), 12, by, 50);
    // Starts at the current time from `Clock`; only the date is displayed, but the time part stays
    // in `dateTime()`, which filing reads.
    auto* date = ui_.examDate = box(new QDateTimeEdit(Clock::now(), form), "检查日期框", 62, by, 112);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    caption(form, "送检医师标签", QStringLiteral("送检医师"), 195, by, 50);
    ui_.referrer = box(new QComboBox(form), "送检医师组合框", 247, by, 80);
    ui_.referrer->setEditable(true);
    caption(form, "检查医师标签", QStringLiteral("检查医师"), 334, by, 50);
    ui_.examiner = box(new QComboBox(form), "检查医师组合框", 386, by, 98);
    ui_.examiner->setEditable(true);

    // Buttons under the form.
    ui_.file = box(new QPushButton(QStringLiteral("记录备案"), this), "记录备案按钮", 482, 643 - kPageTop, 84, 28);
    ui_.print = box(new QPushButton(QStringLiteral("打印报告"), this), "打印诊断报告按钮", 578, 643 - kPageTop, 84, 28);
    ui_.newExam = box(new QPushButton(QStringLiteral("新建"), this), "新建按钮", 892, 643 - kPageTop, 84, 28);
}

void setAddressCaption(const PatientLine& p, const QString& caption) {
    p.addressCaption->setText(caption);
    // A two-character caption leaves the address box and the department further left.
    const bool narrow = gbLength(ss(caption)) == 4;
    auto move = [](QWidget* c, int x, int width) {
        // Only x and width change; y and height come from the widget's current design geometry.
        const QRect g = designGeometry(c);
        setDesignGeometry(c, x, g.y(), width, g.height());
    };
    // In the wide layout the caption grows from 26 to 36 and everything after it moves 10 to the
    // right; the department box shrinks from 82 to 72, so its right edge stays at 486 in both
    // cases (404 + 82 and 414 + 72).
    move(p.addressCaption, 256, narrow ? 26 : 36);
    move(p.address, narrow ? 282 : 292, 90);
    move(p.departmentCaption, narrow ? 378 : 388, 26);
    move(p.department, narrow ? 404 : 414, narrow ? 82 : 72);
}

}  // namespace usws
