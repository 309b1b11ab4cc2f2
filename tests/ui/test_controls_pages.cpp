// The typed controls of the login, records and settings pages and of the subsystems that build into
// them (record form, search, tree, backup, printer, window scale, DICOM, help): every member is set,
// and is the widget of that control name. Catches a builder that wires the wrong widget into a member
// or forgets to name it.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "support/WorkstationFixture.h"
#include "ui/backup/BackupController.h"
#include "ui/dicom/DicomController.h"
#include "ui/help/HelpBrowser.h"
#include "ui/help/HelpPages.h"
#include "ui/printing/PrinterSettings.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/WindowScale.h"
#include "ui/Hints.h"
#include "ui/templates/TemplateWindow.h"

namespace usws::test {
namespace {

// Unlike the diagnosis test, a row here carries no group, because checkRows receives the group
// once per table.
struct Row {
    const QObject* control;
    std::string name;
};

// Because the assertions run in this void helper, a failing ASSERT_NE returns only from the
// helper. The calling test then goes on with its later groups, but the rest of this table is
// skipped.
void checkRows(const char* group, const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row index is added to the trace so a failure can be placed in the table even when
        // the same name appears in several groups.
        SCOPED_TRACE(std::string(group) + " row " + std::to_string(i) + " " + rows[i].name);
        ASSERT_NE(rows[i].control, nullptr);
        EXPECT_EQ(rows[i].control->objectName().toStdString(), rows[i].name);
    }
}

class PageControlsTest : public WorkstationTest {
protected:
    // The base SetUp must run before start(), because start() relies on the fixture the base
    // prepares. After this, every test in the suite begins with a started window.
    void SetUp() override {
        WorkstationTest::SetUp();
        start();
    }
};

// Covers the members of the login, records and settings pages and the top-level tab pages.
TEST_F(PageControlsTest, pageBuildersFillEveryMemberWithTheNamedControl) {
    const MainWindowControls& ui = window().controls();
    const LoginControls& l = ui.login;
    // The braced rows build a temporary vector that lives until this call returns.
    checkRows("LoginControls", {
        {l.panel, "图片框1"}, {l.databaseCaption, "数据库标签"}, {l.database, "数据库编辑框"},
        {l.newDatabase, "新建数据库按钮"}, {l.browseDatabase, "浏览数据库按钮"}, {l.passwordCaption, "登录码标签"},
        {l.password, "登陆码编辑框"}, {l.login, "确定登录按钮"}, {l.firstUse, "首次标签"}, {l.version, "版本标签"},
        {l.upgrading, "升级数据库标签"}, {l.upgradePicture, "升级提醒图片框"}, {l.accountCaption, "账户标签"},
        {l.account, "账户编辑框"},
    });
    const RecordsControls& r = ui.records;
    checkRows("RecordsControls", {
        {r.frame, "外形框1"}, {r.exportDepartment, "导出科组合框"}, {r.from, "时间段日期框1"},
        {r.until, "时间段日期框2"}, {r.form, "诊断分组框1"}, {r.search, "搜索分组框"}, {r.exportAll, "导出全员按钮"},
        {r.exportOne, "导出此人按钮"}, {r.print, "打印记录报告按钮"},
    });
    const SettingsControls& s = ui.settings;
    checkRows("SettingsControls", {
        {s.examiners, "检查医师设置组合框"}, {s.examinerAction, "名单增删组合框"}, {s.examinerApply, "检查医师增删按钮"},
        {s.oldPassword, "原密码编辑框"}, {s.newPassword, "新密码编辑框"}, {s.confirmPassword, "新确认编辑框"},
        {s.changePassword, "修改密码按钮"}, {s.departments, "送检科室设置组合框"},
        {s.departmentAction, "送检科室操作组合框"}, {s.departmentApply, "送检科室操作按钮"},
        {s.referrerDepartment, "送检医师所在科组合框"}, {s.referrers, "送检医师设置组合框"},
        {s.referrerAction, "送检医师操作组合框"}, {s.referrerApply, "送检医师操作按钮"},
        {s.reportTitle, "报告单标题编辑框"}, {s.reportTitleApply, "报告单标题按钮"}, {s.reportType, "报告类型组合框"},
        {s.paper, "报告单纸张组合框"}, {s.fontSize, "字体大小组合框"}, {s.captureByCard, "采集卡取图单选框"},
        {s.captureByVideoBox, "视频框取图单选框"}, {s.showTemplateButton, "显示个人模板按钮选择框"},
        {s.showLogo, "显示标志选择框"},
    });
    // These are the main tab widget and the knowledge and help pages it holds.
    checkRows("MainWindowControls", {
        {ui.pages, "高级选择夹1"}, {ui.knowledgePage, "知识页"}, {ui.helpPage, "帮助页"},
    });
}

TEST_F(PageControlsTest, recordsUiBuildsTheFormSearchAndTreeItNames) {
    RecordsUi* records = controllers().records;
    ASSERT_NE(records, nullptr);
    // The controls struct is copied by value here, but its pointers still refer to the same
    // widgets the records UI built.
    const RecordsUiControls ui = records->controls();
    const RecordFormControls& f = ui.form;
    checkRows("RecordFormControls", {
        {f.name, "姓名记录编辑框"}, {f.sex, "性别记录编辑框"}, {f.age, "年龄记录编辑框"}, {f.ageUnit, "岁记录标签"},
        {f.addressCaption, "地址记录标签"}, {f.address, "地址记录编辑框"}, {f.departmentCaption, "科室记录标签"},
        {f.department, "科室记录编辑框"}, {f.canvas, "记录画板"}, {f.findings, "描述记录编辑框"},
        {f.impression, "结论记录编辑框"}, {f.remark, "备注记录编辑框"}, {f.date, "记录日期框"},
        {f.referrer, "送检医师记录编辑框"}, {f.examiner, "检查医师记录编辑框"},
    });
    const SearchControls& s = ui.search;
    checkRows("SearchControls", {
        {s.name, "搜姓名编辑框"}, {s.referrer, "开单人编辑框"}, {s.examiner, "报告人编辑框"}, {s.keyword, "关键字编辑框"},
        {s.clear, "清空按钮"}, {s.search, "搜索按钮"}, {s.results, "搜索结果超级列表框"},
    });
    checkRows("RecordTreeControls", {{ui.tree.view, "树型框1"}, {ui.tree.menu, "树形框右键"}});

    // Built into the 记录 page's own groups, not somewhere else in the window.
    const RecordsControls& page = window().controls().records;
    // Requires the direct parent to be the matching group of the records page, not just some
    // ancestor, so a builder that places the form, search or tree into the wrong group fails here.
    EXPECT_EQ(f.name->parentWidget(), page.form);
    EXPECT_EQ(s.results->parentWidget(), page.search);
    EXPECT_EQ(ui.tree.view->parentWidget(), page.frame);
}

TEST_F(PageControlsTest, settingsGroupsOfOtherSubsystemsAreNamed) {
    BackupController* backup = controllers().backup;
    ASSERT_NE(backup, nullptr);
    const BackupControls& b = backup->controls();
    checkRows("BackupControls", {
        {b.group, "数据库备份分组框"}, {b.folder, "备份文件夹编辑框"}, {b.chooseFolder, "选择备份文件夹按钮"},
        {b.keep, "备份份数框"}, {b.backupNow, "立即备份按钮"}, {b.restore, "恢复数据库按钮"}, {b.status, "备份状态标签"},
    });

    DicomController* dicom = controllers().dicom;
    ASSERT_NE(dicom, nullptr);
    const DicomControls& d = dicom->controls();
    checkRows("DicomControls", {
        {d.worklist, "工作列表按钮"}, {d.pacsState, "PACS状态标签"}, {d.group, "DICOM分组框"},
        {d.stationAe, "本机AE编辑框"}, {d.stationName, "本机站名编辑框"}, {d.sendAfterFiling, "备案后发送复选框"},
        {d.worklistServer.host, "工作列表地址编辑框"}, {d.worklistServer.port, "工作列表端口框"},
        {d.worklistServer.ae, "工作列表AE编辑框"}, {d.worklistServer.test, "工作列表测试按钮"},
        {d.pacs.host, "PACS地址编辑框"}, {d.pacs.port, "PACS端口框"}, {d.pacs.ae, "PACSAE编辑框"},
        {d.pacs.test, "PACS测试按钮"}, {d.status, "DICOM状态标签"}, {d.log, "DICOM日志按钮"},
        {d.worklistServer.tls, "工作列表TLS复选框"}, {d.pacs.tls, "PACSTLS复选框"},
        {d.mpps.host, "MPPS地址编辑框"}, {d.mpps.port, "MPPS端口框"}, {d.mpps.ae, "MPPSAE编辑框"},
        {d.mpps.test, "MPPS测试按钮"}, {d.mpps.tls, "MPPSTLS复选框"},
        {d.tls.caFile, "CA证书编辑框"}, {d.tls.chooseCa, "CA证书选择按钮"}, {d.tls.certFile, "本机证书编辑框"},
        {d.tls.chooseCert, "本机证书选择按钮"}, {d.tls.keyFile, "私钥编辑框"}, {d.tls.chooseKey, "私钥选择按钮"},
        {d.tls.verifyPeer, "验证服务器证书复选框"}, {d.commitment, "归档确认复选框"}, {d.commitPort, "归档确认端口框"},
    });
    // The DICOM subsystem also puts controls on other pages: the worklist button sits directly on
    // the diagnosis page, and the PACS state label sits in the records form.
    EXPECT_EQ(d.worklist->parentWidget(), window().page(MainWindow::DiagnosisPageIndex));
    EXPECT_EQ(d.pacsState->parentWidget(), window().controls().records.form);

    // The printer and window-scale groups, built on a window of their own.
    AppState st = state();
    MainWindow bare(st);
    const PrinterControls p = attachPrinterSettings(bare);
    checkRows("PrinterControls", {{p.group, "打印机分组框"}, {p.printer, "打印机组合框"}, {p.refresh, "刷新打印机按钮"}});
    const WindowScaleControls w = attachWindowScaleSettings(bare);
    checkRows("WindowScaleControls", {{w.group, "窗口比例分组框"}, {w.scale, "窗口比例组合框"}});
    // Both groups are cast to const QWidget* because a braced list used in a range-for must have a
    // single element type.
    for (const QWidget* g : {static_cast<const QWidget*>(p.group), static_cast<const QWidget*>(w.group)})
        EXPECT_EQ(g->parentWidget(), static_cast<const QWidget*>(bare.controls().settingsPage));
}

TEST_F(PageControlsTest, helpPagesHoldEachTopicButtonInTableOrder) {
    // Finds the help pages by type anywhere under the window; the first match is used.
    auto* pages = window().findChild<help::HelpPages*>();
    ASSERT_NE(pages, nullptr);
    const help::HelpControls& ui = pages->controls();
    checkRows("HelpControls", {
        {ui.knowledge.group, "分组框1"}, {ui.knowledge.browser, "知识超文本浏览框"},
        {ui.help.group, "分组框2"}, {ui.help.browser, "帮助超文本浏览框"},
    });
    const struct {
        const char* page;
        const help::HelpPageControls& controls;
        const std::vector<help::Topic>& topics;
    } pagesAndTopics[] = {{"知识", ui.knowledge, help::knowledgeTopics()}, {"帮助", ui.help, help::helpTopics()}};
    for (const auto& p : pagesAndTopics) {
        SCOPED_TRACE(p.page);
        // The sizes must match before indexing topics[i] below. A mismatch ends the test,
        // including the page not yet visited.
        ASSERT_EQ(p.controls.topics.size(), p.topics.size());
        std::vector<Row> rows;
        // Pairs the i-th button with the i-th topic's button name. For example, if the first two
        // buttons were swapped, both rows 0 and 1 would fail, so the buttons must follow table
        // order.
        for (std::size_t i = 0; i < p.topics.size(); ++i) rows.push_back({p.controls.topics[i], p.topics[i].button});
        checkRows(p.page, rows);
        // The first topic's button must start checked on both the knowledge and help pages.
        EXPECT_TRUE(p.controls.topics.front()->isChecked());
    }
}

// The window "个人模板": every control its builder makes, named; and every control its hint table
// names exists (a control renamed in the builder would lose its hover hint without a word).
TEST_F(PageControlsTest, templateWindowBuildsTheControlsItsHintsName) {
    // A TemplateWindow is built on the stack against the started window and is destroyed at the
    // end of the test.
    TemplateWindow tw(window());
    const TemplateWindowControls& ui = tw.controls();
    checkRows("TemplateWindowControls", {
        {ui.tree, "模板树"}, {ui.hint, "个人模板提示透明标签"}, {ui.tabs, "个人模板高级选择夹"},
        {ui.treeMenu, "树形框右键"}, {ui.inputMenu, "输入右键"}, {ui.fontSizes, "字体大小"},
    });
    // The two tab pages share the same control names apart from a prefix; only the page name and
    // the action button's name differ per page.
    const struct {
        const char* prefix;
        const TemplatePageControls& pg;
        const char* page;
        const char* act;
    } pages[] = {{"编辑", ui.pages[TemplateWindow::EditPage], "编辑模板页", "编辑保存按钮"},
                 {"调用", ui.pages[TemplateWindow::CallPage], "调用模板页", "调用确认按钮"}};
    for (const auto& p : pages) {
        // The prefix is held as a std::string so the expected names can be built with operator+.
        const std::string x = p.prefix;
        checkRows(p.page, {
            {p.pg.page, p.page}, {p.pg.organLabel, x + "器官名称标签"}, {p.pg.organCombo, x + "器官组合框"},
            {p.pg.diseaseLabel, x + "疾病名称标签"}, {p.pg.diseaseCombo, x + "疾病组合框"},
            {p.pg.restore, x + "复原按钮"}, {p.pg.act, p.act}, {p.pg.descriptionLabel, x + "描述标签"},
            {p.pg.description, x + "描述编辑框"}, {p.pg.conclusionLabel, x + "结论标签"},
            {p.pg.conclusion, x + "结论编辑框"},
        });
        // Compares addresses to tell which table entry this is: the edit page must be tab 0 and
        // the call page tab 1.
        EXPECT_EQ(ui.tabs->indexOf(p.pg.page), &p == &pages[0] ? 0 : 1);
    }
    // Each of the five actions must be non-null, and it must be one of the tree menu's own
    // actions, so an action built but not added to the menu fails.
    for (const QAction* a : {ui.rename, ui.mark, ui.moveBefore, ui.moveAfter, ui.remove})
        EXPECT_TRUE(a && ui.treeMenu->actions().contains(a));
    // Every control name in every hover-hint entry must resolve to a widget under the template
    // window. Streaming the name puts the missing control into the failure message.
    for (const hints::HoverHint& h : hints::templateWindowHints())
        for (const char* name : h.controls)
            EXPECT_NE(tw.findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
}

}  // namespace
}  // namespace usws::test
