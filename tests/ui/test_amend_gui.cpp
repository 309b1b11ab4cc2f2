// 更正报告 from the 记录 page: the 诊断 page in the 更正 state, the reason asked at 记录备案, the row
// corrected in place with its versions listed; and the 设置 page's audit view with its export.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>

#include <functional>

#include "FilingTestUtil.h"
#include "common/Seams.h"
#include "output/test_xls_support.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/PatientIndex.h"
#include "ui/amend/AmendController.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"

using namespace usws;

namespace {

// Fixture on top of FilingTest that adds three helpers: filing one examination through the
// diagnosis form, answering the amendment reason window from a queued callback, and finding the
// versions window among the top-level widgets.
class AmendGuiTest : public test::FilingTest {
protected:
    // The audit actor is process-wide state that one test sets with a named user and room;
    // clearing it before the base teardown keeps that actor out of every later test's audit
    // entries.
    void TearDown() override {
        records::setAuditActor({});
        FilingTest::TearDown();
    }
    // Types the patient with a fixed 2024-03-05 09:30 exam time, fills both report boxes and files
    // through the filing controller. Every examination filed here therefore shares that date,
    // which the amend strip's text relies on.
    int fileOne(const QString& name, const QString& impression) {
        typePatient(name, QStringLiteral("男"), QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("肝脏形态大小正常。"));
        find<QPlainTextEdit>("超声提示编辑框")->setPlainText(impression);
        EXPECT_TRUE(filing().fileExamination());
        // Relies on filing appending the new examination as the last table row. The table also
        // holds year and month rows, so the first filing in an empty store is not row 0.
        return window().store().exam()->rowCount() - 1;
    }
    // Answers the reason window when it opens (cancelled when reason is empty).
    void answerReason(const QString& reason) {
        // The answer must be queued before the call that opens the reason window. The zero-delay
        // callback only runs once the event loop spins, which happens while that window is up;
        // queuing it afterwards would come too late.
        QTimer::singleShot(0, [reason] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // Only a visible window with this object name counts, so a hidden leftover
                // instance from an earlier question is skipped.
                if (top->objectName() != QStringLiteral("更正原因窗口") || !top->isVisible()) continue;
                auto* edit = top->findChild<QLineEdit*>(QStringLiteral("更正原因编辑框"));
                edit->setText(reason);
                // An empty reason still goes into the edit box before the cancel button is
                // pressed, so cancelling is tested with an empty field and not with stale text.
                if (reason.isEmpty()) top->findChild<QPushButton*>(QStringLiteral("更正原因取消按钮"))->click();
                else top->findChild<QPushButton*>(QStringLiteral("更正原因确定按钮"))->click();
                return;
            }
            // If no reason window is showing when the callback runs, the test fails instead of the
            // callback silently doing nothing.
            ADD_FAILURE() << "no reason window";
        });
    }
    // Returns the first visible top-level window named 更正版本窗口, or nullptr when none is showing, so
    // callers can assert that the versions window opened.
    QWidget* versionsWindow() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("更正版本窗口") && top->isVisible()) return top;
        return nullptr;
    }
};

// Three reports are filed and the middle one is amended, so a correction that appended or
// renumbered rows would show up against its neighbours on both sides.
TEST_F(AmendGuiTest, AmendingAShownReportCorrectsItInPlaceAndListsItsVersions) {
    startLoggedIn();
    const int first = fileOne(QStringLiteral("张三"), QStringLiteral("1、肝胆未见异常"));
    const int n = fileOne(QStringLiteral("李四"), QStringLiteral("1、脂肪肝"));
    fileOne(QStringLiteral("王五"), QStringLiteral("1、胆囊结石"));
    // The table rows, tree rows and the examination's UID are snapshotted before amending.
    // Comparing them afterwards proves the correction replaced row n in place.
    const auto rowsBefore = dbRows();
    const auto treeBefore = treeRows();
    const std::string uid = records::examinationUid(*window().store().exam(), n);

    auto* records = controllers().records;
    records->form().showRow(n);
    auto* amend = find<QPushButton>("更正报告按钮");
    ASSERT_TRUE(amend->isEnabled());
    // A report that was never amended hides its versions button; the button's visibility is
    // checked relative to the amend button's parent, since the page itself may not be shown.
    EXPECT_FALSE(find<QPushButton>("更正版本按钮")->isVisibleTo(amend->parentWidget()));
    amend->click();

    // The 更正 state: the form holds the filed report, the strip says whose, the date stays put.
    EXPECT_EQ(window().pages()->currentIndex(), MainWindow::DiagnosisPageIndex);
    auto* strip = find<QLabel>("更正状态标签");
    EXPECT_TRUE(strip->isVisibleTo(window().pages()->currentWidget()));
    // The strip names the examination's date and patient, here 2024-03-05 from fileOne and 李四 from
    // row n.
    EXPECT_EQ(strip->text(), QStringLiteral("正在更正 2024-03-05 李四 的报告"));
    EXPECT_EQ(find<QLineEdit>("姓名编辑框")->text(), QStringLiteral("李四"));
    EXPECT_EQ(find<QPlainTextEdit>("超声提示编辑框")->toPlainText(), QStringLiteral("1、脂肪肝"));
    EXPECT_FALSE(find<QDateTimeEdit>("检查日期框")->isEnabled());

    // Cancelling the reason stores nothing and stays in the 更正 state.
    find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("1、轻度脂肪肝"));
    // An empty reason takes the cancel path. After it the row has no versions at all (count 0),
    // not a single one, and the form stays in the amend state.
    answerReason({});
    filing().fileExamination();
    EXPECT_EQ(records::versionCount(*window().store().exam(), n), 0);
    EXPECT_TRUE(strip->isVisibleTo(window().pages()->currentWidget()));

    answerReason(QStringLiteral("程度写错"));
    filing().fileExamination();
    records::ExamDatabase& db = *window().store().exam();
    EXPECT_EQ(db.row(n)->impression, "1、轻度脂肪肝");
    // One accepted amendment yields two versions: the original as filed plus the correction.
    EXPECT_EQ(records::versionCount(db, n), 2);
    EXPECT_EQ(dbRows(), rowsBefore);    // same rows, same numbering: nothing filed anew
    EXPECT_EQ(treeRows(), treeBefore);
    EXPECT_EQ(records::examinationUid(db, n), uid);
    EXPECT_FALSE(strip->isVisibleTo(window().pages()->currentWidget()));
    EXPECT_TRUE(find<QDateTimeEdit>("检查日期框")->isEnabled());
    // The audit is read back straight from the examination table with an empty filter, and its
    // last entry must be the amend action.
    const auto audit = records::readAudit(db.table(), {});
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back().action, records::audit::kAmend);

    // The 记录 page says so, and lists the versions.
    records->form().showRow(first);
    EXPECT_FALSE(find<QPushButton>("更正版本按钮")->isVisibleTo(amend->parentWidget()));
    records->form().showRow(n);
    auto* versions = find<QPushButton>("更正版本按钮");
    EXPECT_TRUE(versions->isVisibleTo(amend->parentWidget()));
    EXPECT_EQ(versions->text(), QStringLiteral("已更正（共 2 版）"));
    versions->click();
    QWidget* list = versionsWindow();
    ASSERT_NE(list, nullptr);
    auto* items = list->findChild<QListWidget*>(QStringLiteral("版本列表"));
    // The list runs oldest first. The second entry carries the amendment reason, and selecting the
    // first shows the original impression text.
    ASSERT_EQ(items->count(), 2);
    EXPECT_TRUE(items->item(1)->text().contains(QStringLiteral("程度写错")));
    items->setCurrentRow(0);
    EXPECT_TRUE(list->findChild<QPlainTextEdit*>(QStringLiteral("版本内容"))->toPlainText().contains(QStringLiteral("1、脂肪肝")));
    // The window is closed so it does not stay among the visible top-level widgets that
    // versionsWindow searches.
    list->close();
}

// Starting a new examination while an edited amendment is open asks first. Answering no keeps both
// the amend state and the edit; answering yes leaves the amend state with an empty form, and in
// neither case is the stored impression changed.
TEST_F(AmendGuiTest, NewAsksBeforeDroppingAnAmendmentsChanges) {
    startLoggedIn();
    const int n = fileOne(QStringLiteral("张三"), QStringLiteral("1、脂肪肝"));
    // The controller is found by its object name under the main window and not through the
    // fixture's controller list.
    auto* controller = window().findChild<AmendController*>(QStringLiteral("更正控制"));
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->startAmending(n));
    find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("1、改过"));
    // The next question is answered no, which keeps the amendment.
    MessageBox::setNextAnswer(false);
    filing().newExamination();
    EXPECT_TRUE(controller->amending());
    EXPECT_EQ(find<QPlainTextEdit>("超声提示编辑框")->toPlainText(), QStringLiteral("1、改过"));
    MessageBox::setNextAnswer(true);
    filing().newExamination();
    EXPECT_FALSE(controller->amending());
    EXPECT_TRUE(find<QPlainTextEdit>("超声提示编辑框")->toPlainText().isEmpty());
    EXPECT_EQ(window().store().exam()->row(n)->impression, "1、脂肪肝");
}

// Leaving the 诊断 page (to another page, or relocking through 登录) and closing the window drop an
// amendment only when the user says so; a dropped one leaves an empty form, never the old report
// outside the 更正 state where 记录备案 would file it as a new examination.
TEST_F(AmendGuiTest, LeavingThePageOrClosingAsksBeforeDroppingAnAmendment) {
    startLoggedIn();
    MessageBox::setHandler({});  // a question nobody expected fails the test instead of waiting
    const int n = fileOne(QStringLiteral("张三"), QStringLiteral("1、脂肪肝"));
    auto* controller = window().findChild<AmendController*>(QStringLiteral("更正控制"));
    ASSERT_NE(controller, nullptr);
    auto* impression = find<QPlainTextEdit>("超声提示编辑框");
    // Builds a leave action that switches to the given page and always reports true; only the
    // close action can report that the window refused.
    const auto toPage = [this](int page) {
        return [this, page] {
            window().pages()->setCurrentIndex(page);
            return true;
        };
    };
    // Sends a synthetic close event straight to the window and reports whether it was accepted; an
    // ignored event means the window refused to close.
    const auto closeWindow = [this] {
        QCloseEvent e;
        QApplication::sendEvent(&window(), &e);
        return e.isAccepted();
    };
    // Each case starts a fresh amendment of row n, optionally edits it, arms the answer and then
    // leaves by its route.
    struct Case {
        const char* how;
        std::function<bool()> leave;  // true when the window let it happen (a close accepted)
        bool edit;                    // the amendment holds a change
        bool answer;                  // to the question, when one is asked
    };
    // The accepted close comes last: the window is shut after it.
    const std::vector<Case> cases = {
        {"记录页", toPage(MainWindow::RecordsPageIndex), true, false},
        {"记录页", toPage(MainWindow::RecordsPageIndex), true, true},
        {"记录页，未改动", toPage(MainWindow::RecordsPageIndex), false, false},
        {"设置页", toPage(MainWindow::SettingsPageIndex), true, true},
        {"登录页（重新锁定）", toPage(MainWindow::LoginPageIndex), true, false},
        {"登录页（重新锁定）", toPage(MainWindow::LoginPageIndex), true, true},
        {"关闭", closeWindow, true, false},
        {"关闭", closeWindow, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.answer ? "，放弃" : "，保留"));
        // Relocking through the login page hides the work pages, so they are unlocked again before
        // startAmending is called for the next case.
        if (!window().workPagesVisible()) window().unlockWorkPages();
        ASSERT_TRUE(controller->startAmending(n));
        if (c.edit) impression->setPlainText(QStringLiteral("1、改过"));
        // Clearing the recorded messages makes the count below measure only the question asked in
        // this case.
        MessageBox::clearShown();
        // The answer is armed only when there is an edit: an unchanged amendment must ask nothing,
        // and with the empty handler any unexpected question fails the test.
        if (c.edit) MessageBox::setNextAnswer(c.answer);
        const bool let = c.leave();
        EXPECT_EQ(MessageBox::shown().size(), c.edit ? 1u : 0u);
        // An amendment is dropped when it had nothing to lose, or when the user answered yes to
        // dropping it.
        const bool dropped = !c.edit || c.answer;
        EXPECT_EQ(controller->amending(), !dropped);
        EXPECT_EQ(impression->toPlainText(), dropped ? QString() : QStringLiteral("1、改过"));
        // For a close, the event is accepted exactly when the amendment was dropped. For a page
        // switch that kept it, the window stays on the diagnosis page.
        if (std::string(c.how) == "关闭") {
            EXPECT_EQ(let, dropped);
        } else if (!dropped) {
            EXPECT_EQ(window().pages()->currentIndex(), MainWindow::DiagnosisPageIndex);
        }
        // No route of leaving ever files anything: the stored impression is unchanged and no
        // versions exist.
        EXPECT_EQ(window().store().exam()->row(n)->impression, "1、脂肪肝");
        EXPECT_EQ(records::versionCount(*window().store().exam(), n), 0);
        // A kept amendment is ended and the form cleared, so the next case's startAmending begins
        // from an empty form.
        if (controller->amending()) controller->leave();
        find<QLineEdit>("姓名编辑框")->clear();
        find<QPlainTextEdit>("超声所见编辑框")->clear();
        impression->clear();
    }
}

// Rows 0 and 1 are the year and month nodes above the examination, so only item n may show the
// 更正报告 action.
TEST_F(AmendGuiTest, TheTreeMenuOffersAmendingForAnExaminationOnly) {
    startLoggedIn();
    const int n = fileOne(QStringLiteral("张三"), QStringLiteral("1、脂肪肝"));
    auto& tree = controllers().records->tree();
    auto* action = tree.menu()->findChild<QAction*>(QStringLiteral("更正报告"));
    ASSERT_NE(action, nullptr);
    for (int item : {0, 1, n}) {
        tree.selectItem(item);
        // Emitting aboutToShow runs the menu's visibility update without popping the menu up.
        emit tree.menu()->aboutToShow();
        EXPECT_EQ(action->isVisible(), item == n) << item;
    }
    // The action is triggered after the loop, while item n, the examination, is still selected.
    action->trigger();
    EXPECT_TRUE(find<QLabel>("更正状态标签")->isVisibleTo(window().pages()->currentWidget()));
}

TEST_F(AmendGuiTest, TheSettingsPageShowsFiltersAndExportsTheAudit) {
    startLoggedIn();
    // The actor is set before the two filings so their audit entries carry 李医生; TearDown resets
    // it.
    records::setAuditActor({"李医生", "超声室1"});
    fileOne(QStringLiteral("张三"), QStringLiteral("1、脂肪肝"));
    fileOne(QStringLiteral("李四"), QStringLiteral("1、脂肪肝"));
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    auto* list = find<QTableWidget>("审计列表");
    // The login of the fixture, then two filings.
    ASSERT_EQ(list->rowCount(), 3);
    // Column 3 holds the action and column 1 the user.
    EXPECT_EQ(list->item(1, 3)->text(), QStringLiteral("记录备案"));
    EXPECT_EQ(list->item(2, 1)->text(), QStringLiteral("李医生"));
    EXPECT_TRUE(find<QLabel>("审计状态标签")->text().contains(QStringLiteral("审计链完好")));

    // Filtering on the 登录 action and querying leaves only the fixture's login row.
    find<QComboBox>("审计操作组合框")->setCurrentText(QStringLiteral("登录"));
    find<QPushButton>("审计查询按钮")->click();
    EXPECT_EQ(list->rowCount(), 1);

    // The export follows the current filters. With all actions but user 李医生, the fixture's login
    // row is left out, giving a heading plus two filings.
    find<QComboBox>("审计操作组合框")->setCurrentText(QStringLiteral("全部"));
    find<QComboBox>("审计用户组合框")->setCurrentText(QStringLiteral("李医生"));
    const std::string out = path("审计.xls");
    // The file dialog seam returns this path as the chosen save file, so no dialog opens.
    FileDialog::setNextFileName(out);
    find<QPushButton>("审计导出按钮")->click();
    const auto wb = test::readWorkbook(out);
    ASSERT_EQ(wb.status, FREEXL_OK);
    ASSERT_EQ(wb.sheets.size(), 1u);
    ASSERT_EQ(wb.sheets[0].rows, 3u);  // heading and two filings
    EXPECT_EQ(wb.sheets[0].cells[0][3].value_or(""), "操作");
    EXPECT_EQ(wb.sheets[0].cells[2][1].value_or(""), "李医生");
    // Column 5 of the second data row holds the details of the later filing, which names 李四.
    EXPECT_NE(wb.sheets[0].cells[2][5].value_or("").find("李四"), std::string::npos);
    // The export itself is audited.
    EXPECT_EQ(records::readAudit(window().store().exam()->table(), {}).back().action, records::audit::kExport);
}

}  // namespace
