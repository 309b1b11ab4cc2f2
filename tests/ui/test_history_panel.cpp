// The 历史检查 strip of the 诊断 page: closed it covers nothing and moves nothing; the patient is looked
// up after the typing pauses; a patient linked by id shows at once, a namesake only after the
// physician confirms (and filing then links to them); a click shows the earlier report, 复制所见 is
// one undo step, 对比 shows both reports.
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <sqlite3.h>

#include <map>

#include "FilingTestUtil.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/diagnosis/HistoryPanel.h"
#include "ui/HintLine.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"

using namespace usws;

namespace {

class HistoryPanelTest : public test::FilingTest {
protected:
    // An earlier visit filed straight into the open database.
    records::Patient earlier(const std::string& name, int sex, int kind, const std::string& number, int year,
                             const std::string& findings) {
        records::ExamRecord r;
        r.name = name;
        r.sex = sex;
        r.age = "40";
        r.addressKind = kind;
        r.address = number;
        r.findings = findings;
        r.impression = "1、" + findings + "\n2、其他";
        r.examiner = "陈静";
        r.time = QDateTime(QDate(year, 5, 6), QTime(9, 0));
        const int i = records::fileExamination(*window().store().exam(), r, records::PatientChoice{})->examination;
        EXPECT_GE(i, 0);
        return *records::patientOfExamination(*window().store().exam(), i);
    }
    HistoryController& panel() { return *controllers().history; }
    QTreeWidget* candidateList() { return find<QTreeWidget>("候选患者列表"); }
    // Clicks the row of the candidate `key` in the strip's candidate list.
    void pickCandidate(long long key) {
        for (int i = 0; i < candidateList()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = candidateList()->topLevelItem(i);
            if (it->data(0, Qt::UserRole).toLongLong() != key) continue;
            QTest::mouseClick(candidateList()->viewport(), Qt::LeftButton, {}, candidateList()->visualItemRect(it).center());
            return;
        }
        ADD_FAILURE() << "candidate " << key << " not listed";
    }
    QTreeWidget* list() { return find<QTreeWidget>("历史检查列表"); }
    // Every named control of the 诊断 page outside the strip, with where it is.
    std::map<QString, QRect> pageLayout() {
        std::map<QString, QRect> out;
        QWidget* page = window().page(MainWindow::DiagnosisPageIndex);
        QWidget* strip = find<QWidget>("历史检查面板");
        for (QWidget* c : page->findChildren<QWidget*>())
            if (!c->objectName().isEmpty() && !c->objectName().startsWith(QStringLiteral("qt_")) && c != strip &&
                !strip->isAncestorOf(c))
                out[c->objectName()] = QRect(c->mapTo(page, QPoint(0, 0)), c->size());
        return out;
    }
    void shoot(const char* name) {
        const QByteArray dir = qgetenv("USWS_SCREENSHOTS");
        if (dir.isEmpty()) return;
        window().grab().save(QString::fromUtf8(dir) + "/" + name);
        // On a real display, the whole screen as well.
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            QTest::qWait(200);
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/screen-" + name);
        }
    }
};

}  // namespace

TEST_F(HistoryPanelTest, ClosedItMovesNothingAndOpenItShowsThePatientsEarlierReports) {
    startLoggedIn();
    window().resize(1280, 800);
    window().show();
    earlier("李明", 1, 2, "MZ001", 2023, "肝脏回声增粗");
    earlier("李明", 1, 2, "MZ001", 2025, "胆囊壁毛糙");
    earlier("李明", 1, 0, "", 2024, "另一位李明");  // a walk-in namesake: not his history

    auto* toggle = find<QPushButton>("历史检查按钮");
    auto* strip = find<QWidget>("历史检查面板");
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(strip->isVisible());
    const auto closed = pageLayout();
    // The button sits where no other control of the page is.
    for (const auto& [name, rect] : closed)
        if (name != toggle->objectName() && window().findChild<QWidget*>(name)->isVisible() &&
            window().findChild<QWidget*>(name)->parentWidget() == toggle->parentWidget()) {
            EXPECT_FALSE(rect.intersects(toggle->geometry())) << ss(name);
        }

    // Typing: nothing is looked up until the pause.
    typePatient(QStringLiteral("李明"), QStringLiteral("男"), QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    setAddressCaption(window().controls().diagnosis.patient, QStringLiteral("门诊号"));
    type(find<QLineEdit>("地址编辑框"), QStringLiteral("MZ001"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(panel().shownPatient());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->topLevelItemCount() > 0; }, 3000));
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("2025-05-06"));  // newest first
    EXPECT_EQ(list()->topLevelItem(0)->text(1), QStringLiteral("陈静"));
    EXPECT_EQ(list()->topLevelItem(0)->text(2), QStringLiteral("1、胆囊壁毛糙"));
    EXPECT_EQ(list()->topLevelItem(1)->text(0), QStringLiteral("2023-05-06"));
    EXPECT_EQ(toggle->text(), QStringLiteral("历史检查（2）"));
    shoot("history-closed.png");

    const auto before = pageLayout();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(pageLayout() == before);  // opening moved nothing
    shoot("history-open.png");

    // A click shows that report.
    const QRect second = list()->visualItemRect(list()->topLevelItem(1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
    auto* report = window().findChild<QDialog*>(QStringLiteral("历史报告窗口"));
    ASSERT_NE(report, nullptr);
    bool shown = false;
    for (auto* e : report->findChildren<QPlainTextEdit*>()) shown |= e->toPlainText() == QStringLiteral("肝脏回声增粗");
    EXPECT_TRUE(shown);
    report->close();

    // 复制所见: the form's findings become the earlier ones; one undo brings back what was typed.
    auto* findings = find<QPlainTextEdit>("超声所见编辑框");
    findings->setPlainText(QStringLiteral("本次所见"));
    QTest::mouseClick(find<QPushButton>("复制所见按钮"), Qt::LeftButton);
    EXPECT_EQ(findings->toPlainText(), QStringLiteral("肝脏回声增粗"));
    findings->undo();
    EXPECT_EQ(findings->toPlainText(), QStringLiteral("本次所见"));

    QTest::mouseClick(find<QPushButton>("对比按钮"), Qt::LeftButton);
    auto* compare = window().findChild<QDialog*>(QStringLiteral("对比窗口"));
    ASSERT_NE(compare, nullptr);
    int both = 0;
    for (auto* e : compare->findChildren<QPlainTextEdit*>())
        both += e->toPlainText() == QStringLiteral("肝脏回声增粗") || e->toPlainText() == QStringLiteral("本次所见");
    EXPECT_EQ(both, 2);
    compare->close();

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(HistoryPanelTest, ANamesakeIsOnlyOfferedAndLinkedWhenConfirmed) {
    startLoggedIn();
    const records::Patient sun = earlier("孙丽", 2, 0, "", 2024, "甲状腺结节");
    auto fileForm = [&] {
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("所见"));
        find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("提示"));
        EXPECT_TRUE(filing().fileExamination());
        return records::patientOfExamination(*window().store().exam(), window().store().exam()->lastRow(false)->index)->key;
    };
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
        typePatient(QStringLiteral("孙丽"), QStringLiteral("女"), QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        find<QLineEdit>("年龄编辑框")->setText(QStringLiteral("42"));
        panel().refresh();  // the pause, without waiting for it
        EXPECT_FALSE(panel().shownPatient());
        ASSERT_EQ(panel().candidates().size(), confirm ? 2u : 1u);  // the second round also meets the first's 孙丽
        EXPECT_EQ(panel().candidates()[0].key, sun.key);
        EXPECT_TRUE(find<QLabel>("历史患者标签")->text().startsWith(QStringLiteral("可能是同一患者")));
        EXPECT_EQ(list()->topLevelItemCount(), 0);  // nothing of hers before the confirmation
        if (confirm) {
            find<QPushButton>("历史检查按钮")->click();
            pickCandidate(sun.key);
            QTest::mouseClick(find<QPushButton>("确认同一患者按钮"), Qt::LeftButton);
            ASSERT_TRUE(panel().shownPatient());
            EXPECT_EQ(list()->topLevelItemCount(), 1);
            EXPECT_EQ(fileForm(), sun.key);
            // The new visit is in her history at once.
            EXPECT_EQ(list()->topLevelItemCount(), 2);
        } else {
            EXPECT_NE(fileForm(), sun.key);
        }
    }
}

// Several namesakes are all offered; none is taken for the physician, and the one picked is the one linked.
TEST_F(HistoryPanelTest, OfSeveralNamesakesThePhysicianPicksTheOneConfirmed) {
    startLoggedIn();
    window().resize(1280, 800);
    window().show();
    std::vector<records::Patient> zhou;
    for (const char* findings : {"胆囊息肉", "肾囊肿", "脂肪肝"}) zhou.push_back(earlier("周敏", 2, 0, "", 2024, findings));
    ASSERT_NE(zhou[0].key, zhou[1].key);
    typePatient(QStringLiteral("周敏"), QStringLiteral("女"), QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    find<QLineEdit>("年龄编辑框")->setText(QStringLiteral("42"));
    panel().refresh();
    find<QPushButton>("历史检查按钮")->click();
    EXPECT_FALSE(panel().shownPatient());
    ASSERT_EQ(panel().candidates().size(), 3u);
    ASSERT_EQ(candidateList()->topLevelItemCount(), 3);
    EXPECT_TRUE(candidateList()->isVisible());
    EXPECT_FALSE(list()->isVisible());  // nothing of theirs before the confirmation
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    for (int i = 0; i < 3; ++i)  // each told apart by their id
        EXPECT_EQ(candidateList()->topLevelItem(i)->text(2), QStringLiteral("%1：%2").arg(qs(panel().candidates()[std::size_t(i)].issuer), qs(panel().candidates()[std::size_t(i)].id)));
    EXPECT_TRUE(find<QLabel>("历史患者标签")->text().startsWith(QStringLiteral("可能是同一患者（3位）")));
    // Nothing chosen: the confirmation links nobody.
    auto* confirm = find<QPushButton>("确认同一患者按钮");
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_FALSE(confirm->isEnabled());
    confirm->click();
    EXPECT_FALSE(panel().shownPatient());
    // The second picked and confirmed: her history, and the filing is hers.
    pickCandidate(zhou[1].key);
    shoot("history-candidates.png");
    EXPECT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(panel().shownPatient());
    EXPECT_EQ(panel().shownPatient()->key, zhou[1].key);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_FALSE(candidateList()->isVisible());
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_EQ(list()->topLevelItem(0)->text(2), QStringLiteral("1、肾囊肿"));
    find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("所见"));
    find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("提示"));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(records::patientOfExamination(*window().store().exam(), window().store().exam()->lastRow(false)->index)->key, zhou[1].key);
    shoot("history-confirmed.png");
}

// Logging in to a file of an earlier build builds the register and says so on the hint line.
TEST_F(HistoryPanelTest, LoginBuildsTheRegisterOfAnEarlierBuildsFileAndSaysWhatItDid) {
    dbPath = path("earlier.edb");
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    {
        records::RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        for (int i = 0; i < 6; ++i) {
            records::ExamRecord r;
            r.name = i < 3 ? "李明" : "病人" + std::to_string(i);
            r.sex = 1;
            r.addressKind = i < 3 ? 2 : 0;
            r.address = i < 3 ? "MZ001" : "新华路";
            r.time = QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0));
            ASSERT_GE(records::fileExamination(*s.exam(), r)->examination, 0);
        }
    }
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, records::dropPatientIndexSql().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    ini::writeValue(setDll(), "sjk", "sjkdz", dbPath);
    start();
    find<QPushButton>("确定登录按钮")->click();
    ASSERT_NE(window().store().exam(), nullptr);
    ASSERT_TRUE(records::hasPatientIndex(window().store().exam()->table()));
    ASSERT_NE(window().hintLine(), nullptr);
    EXPECT_EQ(window().hintLine()->text(), QStringLiteral("已建立患者索引：4 位患者，6 次检查"));
}

// The issuers of typed numbers are settings: the hospital of the report title by default, kept in
// set.dll when changed, refused when empty or the same for both series.
TEST_F(HistoryPanelTest, IssuersOfTypedNumbersAreSettingsOfTheSettingsPage) {
    ini::writeValue(setDll(), "set", "bgdbt", "城南医院超声影像报告单");
    startLoggedIn();
    auto* out = find<QLineEdit>("门诊号发号方编辑框");
    auto* in = find<QLineEdit>("住院号发号方编辑框");
    EXPECT_EQ(out->text(), QStringLiteral("城南医院门诊号"));
    EXPECT_EQ(in->text(), QStringLiteral("城南医院住院号"));
    struct Case {
        QString outpatient, inpatient;
        bool saved;
    };
    const Case cases[] = {
        {QStringLiteral(""), QStringLiteral("城南住院"), false},
        {QStringLiteral("同一"), QStringLiteral("同一"), false},
        {QStringLiteral("城南门诊"), QStringLiteral("城南住院"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ss(c.outpatient + "/" + c.inpatient));
        out->setText(c.outpatient);
        in->setText(c.inpatient);
        find<QPushButton>("发号方确定按钮")->click();
        EXPECT_EQ(records::stationIssuers().outpatient == ss(c.outpatient), c.saved);
        EXPECT_EQ(ini::readValue(setDll(), "hz", "mzfh", "（未写）") == ss(c.outpatient), c.saved);
    }
    // A typed 门诊号 is now registered under the new series.
    records::ExamRecord r;
    r.name = "周杰";
    r.sex = 1;
    r.addressKind = 2;
    r.address = "MZ9";
    r.time = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
    const int i = records::fileExamination(*window().store().exam(), r, records::PatientChoice{})->examination;
    EXPECT_EQ(records::patientOfExamination(*window().store().exam(), i)->issuer, "城南门诊");
    stop();
    start();
    EXPECT_EQ(records::stationIssuers().inpatient, "城南住院");
    records::setStationIssuers(records::defaultIssuers(""));
}

// On the 记录 page the tree's menu lists the selected examination's other visits; one click shows one.
TEST_F(HistoryPanelTest, RecordTreeMenuListsThePatientsOtherVisits) {
    startLoggedIn();
    earlier("李明", 1, 2, "MZ001", 2023, "肝脏回声增粗");
    earlier("王五", 1, 0, "", 2024, "别人");
    earlier("李明", 1, 2, "MZ001", 2025, "胆囊壁毛糙");
    auto* ui = controllers().records;
    ASSERT_NE(ui, nullptr);
    RecordTreeController& tree = ui->tree();
    tree.rebuildTree();
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    const int last = window().store().exam()->lastRow(false)->index;
    tree.selectItem(last);
    QMenu* visits = window().findChild<QMenu*>(QStringLiteral("该患者的其他检查菜单"));
    ASSERT_NE(visits, nullptr);
    emit tree.menu()->aboutToShow();
    EXPECT_TRUE(visits->menuAction()->isVisible());
    ASSERT_EQ(visits->actions().size(), 1);
    EXPECT_TRUE(visits->actions()[0]->text().contains(QStringLiteral("肝脏回声增粗"))) << ss(visits->actions()[0]->text());
    visits->actions()[0]->trigger();
    EXPECT_NE(tree.selectedItem(), last);
    EXPECT_EQ(window().store().exam()->row(tree.selectedItem(), false)->findings, "肝脏回声增粗");
}
