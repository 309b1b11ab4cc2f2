#include "ui/records/RecordsPage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "common/Clock.h"
#include "ui/UiHelpers.h"

namespace usws {

RecordsPage::RecordsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("记录页"));

    auto* frame = ui_.frame = named(new QFrame(this), "外形框1");
    frame->setGeometry(10, 28 - kPageTop, 960, 650);
    // "树型框1" (0,5 216x637 in the frame) is built by the record tree.

    auto* dept = ui_.exportDepartment = named(new QComboBox(frame), "导出科组合框");
    dept->setEditable(true);
    dept->addItem(QStringLiteral("所有科"));
    dept->setGeometry(349, 618, 80, 20);
    const QDate today = Clock::now().date();
    auto* from = ui_.from = named(new QDateEdit(today, frame), "时间段日期框1");
    from->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    from->setCalendarPopup(true);
    from->setGeometry(431, 618, 100, 24);
    auto* to = new QLabel(QStringLiteral("至"), frame);
    to->setObjectName(QStringLiteral("至标签"));
    to->setGeometry(533, 621, 12, 18);
    auto* until = ui_.until = named(new QDateEdit(today, frame), "时间段日期框2");
    until->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    until->setCalendarPopup(true);
    until->setGeometry(544, 618, 100, 24);

    ui_.form = named(new QGroupBox(QStringLiteral("诊断报告"), this), "诊断分组框1");
    ui_.form->setGeometry(237, 28 - kPageTop, 496, 607);
    ui_.search = named(new QGroupBox(QStringLiteral("搜索"), this), "搜索分组框");
    ui_.search->setGeometry(744, 28 - kPageTop, 234, 642);

    auto place = [&](QPushButton* b, const char* name, int x, int w) {
        named(b, name)->setGeometry(x, 643 - kPageTop, w, 28);
        return b;
    };
    ui_.exportAll = place(new QPushButton(QStringLiteral("导出全员"), this), "导出全员按钮", 236, 57);
    ui_.exportOne = place(new QPushButton(QStringLiteral("导出此人"), this), "导出此人按钮", 298, 57);
    ui_.print = place(new QPushButton(QStringLiteral("打印报告"), this), "打印记录报告按钮", 675, 59);
}

}  // namespace usws
