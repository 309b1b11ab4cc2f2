// The typed controls of the diagnosis side (the 诊断 page and what filing, organs, capture, form aids
// and printing build or take): every member set, and the widget it points to carries its control
// name. Catches a builder that wires the wrong widget or forgets the name.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "report/OrganCatalogue.h"
#include "support/WorkstationFixture.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/capture/VideoView.h"
#include "ui/diagnosis/DiagnosisFormAids.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/diagnosis/HistoryPanel.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/printing/PrintController.h"

using namespace usws;

namespace {

// One table entry per expected control: the group string is only used to label failures, and the
// name is an owned std::string because the organ rows build their names at run time from the
// catalogue.
struct Row {
    const char* group;
    // Held as const QObject* so that any kind of control member converts into the same table
    // without a cast.
    const QObject* control;
    std::string name;
};

// An empty subclass that only gives these tests their own suite name; all window and controller
// setup comes from WorkstationTest.
class DiagnosisControlsTest : public test::WorkstationTest {};

TEST_F(DiagnosisControlsTest, EveryMemberIsTheNamedControl) {
    // Unlike the pages test, this fixture has no SetUp override, so the window is started here
    // before any controls can be read.
    MainWindow& w = start();
    const DiagnosisControls& d = w.controls().diagnosis;
    const PatientLine& p = d.patient;
    auto* organGroup = controllers().organs;
    auto* aidsObject = controllers().formAids;
    auto* filing = controllers().filing;
    auto* capture = controllers().capture;
    auto* printing = controllers().printing;
    // These pointers are needed before any controls() call below. A single combined assert stops
    // the test on a missing controller, but it does not say which controller was missing.
    ASSERT_TRUE(organGroup && aidsObject && filing && capture && printing);
    const OrganControls& o = organGroup->controls();
    const FormAidControls& a = aidsObject->controls();
    const NameListCombos& l = filing->nameLists();
    const CaptureControls& c = capture->controls();
    const PrintControls& pr = printing->controls();
    // The history controller is checked on its own, separately from the five above.
    HistoryController* history = controllers().history;
    ASSERT_NE(history, nullptr);
    const HistoryControls& hi = history->controls();

    // Each group's members are listed with the objectName they must carry. Several of these names
    // also appear for settings and records members in the pages test (the name-list combos, the
    // record print button, the paper combo), so the same names are expected on both sides.
    std::vector<Row> rows = {
        {"DiagnosisControls", d.video, "视频分组框"},
        {"DiagnosisControls", d.imageListFrame, "外形框2"},
        {"DiagnosisControls", d.organs, "快捷分组框"},
        {"DiagnosisControls", d.form, "诊断分组框"},
        {"DiagnosisControls", d.templateButton, "个人模板按钮"},
        {"DiagnosisControls", d.findings, "超声所见编辑框"},
        {"DiagnosisControls", d.impression, "超声提示编辑框"},
        {"DiagnosisControls", d.remark, "备注编辑框"},
        {"DiagnosisControls", d.examDate, "检查日期框"},
        {"DiagnosisControls", d.referrer, "送检医师组合框"},
        {"DiagnosisControls", d.examiner, "检查医师组合框"},
        {"DiagnosisControls", d.file, "记录备案按钮"},
        {"DiagnosisControls", d.print, "打印诊断报告按钮"},
        {"DiagnosisControls", d.newExam, "新建按钮"},
        {"DiagnosisControls", d.findingsCaption, "超声所见透明标签"},
        {"DiagnosisControls", d.impressionCaption, "超声提示透明标签"},
        {"DiagnosisControls", d.remarkCaption, "备注透明标签"},
        {"PatientLine", p.name, "姓名编辑框"},
        {"PatientLine", p.sex, "性别编辑框"},
        {"PatientLine", p.age, "年龄编辑框"},
        {"PatientLine", p.ageUnit, "岁标签"},
        {"PatientLine", p.addressCaption, "地址标签"},
        {"PatientLine", p.address, "地址编辑框"},
        {"PatientLine", p.departmentCaption, "科室标签"},
        {"PatientLine", p.department, "送检科室组合框"},
        {"PatientLine", p.nameCaption, "姓名标签"},
        {"PatientLine", p.sexCaption, "性别标签"},
        {"PatientLine", p.ageCaption, "年龄标签"},
        {"OrganControls", o.tabs, "器官高级选择夹"},
        {"OrganControls", o.nextPage, "图形按钮1"},
        {"OrganControls", o.previousPage, "图形按钮2"},
        {"OrganControls", o.clearChoices, "清空选择按钮"},
        {"OrganControls", o.describe, "快速描述按钮"},
        {"OrganControls", o.conclude, "快速结论按钮"},
        {"OrganControls", o.popup, "疾病选择外形框"},
        {"OrganControls", o.diseases, "疾病选择列表框"},
        {"OrganControls", o.clearLines, "清空所有项按钮"},
        {"OrganControls", o.confirm, "确认并退出按钮"},
        {"FormAidControls", a.quickRemark, "快速备注按钮"},
        {"FormAidControls", a.ageUnitMenu, "年龄单位右键"},
        {"FormAidControls", a.addressMenu, "地址标识右键"},
        {"FormAidControls", a.reportMenu, "报告右键"},
        {"NameListCombos", l.departments, "送检科室设置组合框"},
        {"NameListCombos", l.referrerDepartment, "送检医师所在科组合框"},
        {"NameListCombos", l.referrers, "送检医师设置组合框"},
        {"NameListCombos", l.examiners, "检查医师设置组合框"},
        {"NameListCombos", l.exportDepartment, "导出科组合框"},
        {"CaptureControls", c.videoUnder, "视频底面透明标签"},
        {"CaptureControls", c.video, "视频标签"},
        {"CaptureControls", c.noDevice, "无法连接标签"},
        {"CaptureControls", c.noDeviceReasons, "无法连接原因标签"},
        {"CaptureControls", c.grab, "采集图像按钮"},
        {"CaptureControls", c.region, "采集区域按钮"},
        {"CaptureControls", c.format, "视频格式按钮"},
        {"CaptureControls", c.device, "视频设备按钮"},
        {"CaptureControls", c.start, "启动视频按钮"},
        {"CaptureControls", c.imageList, "截图超级列表框"},
        {"CaptureControls", c.clearKeep, "清空不删除按钮"},
        {"CaptureControls", c.clearDelete, "清空且删除按钮"},
        {"CaptureControls", c.canvas, "诊断画板"},
        {"PrintControls", pr.recordPrint, "打印记录报告按钮"},
        {"PrintControls", pr.paper, "报告单纸张组合框"},
        {"HistoryControls", hi.toggle, "历史检查按钮"},
        {"HistoryControls", hi.strip, "历史检查面板"},
        {"HistoryControls", hi.patient, "历史患者标签"},
        {"HistoryControls", hi.list, "历史检查列表"},
        {"HistoryControls", hi.candidates, "候选患者列表"},
        {"HistoryControls", hi.confirm, "确认同一患者按钮"},
        {"HistoryControls", hi.copyFindings, "复制所见按钮"},
        {"HistoryControls", hi.compare, "对比按钮"},
    };
    // Adds one row per organ catalogue entry, so a new entry gets checked without editing this
    // table. Each entry's index selects the box and its control string gives the expected name.
    for (const report::OrganEntry& e : report::organEntries())
        rows.push_back({"OrganControls::boxes", o.boxes[e.index], std::string(e.control)});

    for (const Row& r : rows) {
        // Labels every failure inside this iteration with the group and the expected name, so a
        // failing row can be found in the output.
        SCOPED_TRACE(std::string(r.group) + " " + r.name);
        // Because this ASSERT sits in the test body, a null member ends the whole test, and the
        // rows after it are not checked.
        ASSERT_NE(r.control, nullptr);
        // objectName is converted to a std::string and compared byte for byte with the expected
        // name.
        EXPECT_EQ(r.control->objectName().toStdString(), r.name);
        // On the 诊断 page, the control found by that name is this one (no second control of the name).
        QWidget* page = w.page(MainWindow::DiagnosisPageIndex);
        // The uniqueness check covers only widgets inside the diagnosis page. isWidgetType must be
        // tested first so the static_cast is valid, and isAncestorOf does not cross window
        // boundaries, so controls in a separate window or on another page are only name-checked.
        if (r.control->isWidgetType() && page->isAncestorOf(static_cast<const QWidget*>(r.control))) {
            // findChildren searches the page recursively. Exactly one match means no other widget
            // on the page shares the name, so a lookup by name lands on this member.
            EXPECT_EQ(page->findChildren<QWidget*>(QString::fromStdString(r.name)).size(), 1);
        }
    }
}

}  // namespace
