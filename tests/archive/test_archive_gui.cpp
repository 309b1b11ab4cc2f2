// The room's link on the window: the 科室服务器 group shows set.dll's link, a filing reaches the
// archive in the background with "科室服务器：已同步" on the HintLine, and while the server is away
// the room files on, the HintLine counts what waits with the last error, and the queue drains once
// the server is back.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QTreeWidget>

#include <set>

#include "archive/ArchiveSchema.h"
#include "archive/Pg.h"
#include "archive/PgServer.h"
#include "settings/SettingsKeys.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"
#include "records/RecordEngine.h"
#include "records/SampleData.h"
#include "ui/FilingTestUtil.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/diagnosis/HistoryPanel.h"
#include "ui/archive/ArchiveScope.h"
#include "ui/archive/ArchiveSync.h"
#include "ui/stats/StatsWindow.h"

using namespace usws;

namespace {

// Each test gets a new archive database and settings that point the window's archive link at it.
class ArchiveGuiTest : public test::FilingTest {
protected:
    void SetUp() override {
        FilingTest::SetUp();
        auto& server = test::PgServer::instance();
        conninfo_ = server.createDatabase();
        ASSERT_FALSE(conninfo_.empty()) << server.log();
        ASSERT_TRUE(pg_.open(conninfo_)) << pg_.error();
        ASSERT_TRUE(archive::initArchive(pg_).ok);
        // The workstation finds its password where libpq looks for it.
        qputenv("PGPASSFILE", QByteArray::fromStdString(server.passfile()));
        // These keys in set.dll are what the window reads for its archive link: on, the test
        // server's host, port and database, user `usws`, the room name, and certificate checks
        // off.
        keys::write(setDll(), keys::kArchiveEnabled, "1");
        keys::write(setDll(), keys::kArchiveHosts, "127.0.0.1");
        keys::write(setDll(), keys::kArchivePort, std::to_string(server.port()));
        keys::write(setDll(), keys::kArchiveDatabase, server.lastDatabase());
        keys::write(setDll(), keys::kArchiveUser, "usws");
        keys::write(setDll(), keys::kArchiveRoom, "三室");
        keys::write(setDll(), keys::kArchiveNoVerify, "1");
    }
    // Tests stop the server, so it is started again here for the next test; start() returns at
    // once if the server is already running.
    void TearDown() override {
        FilingTest::TearDown();
        qunsetenv("PGPASSFILE");
        test::PgServer::instance().start();
    }
    // An ASSERT failing inside this void helper leaves only the helper; the calling test goes on.
    void fileOne(const QString& name) {
        typePatient(name, QStringLiteral("女"), QDateTime(QDate(2026, 4, 2), QTime(10, 0)));
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("甲状腺大小正常。"));
        find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("甲状腺结节"));
        ASSERT_TRUE(filing().fileExamination());
    }
    // Returns -1 when the query fails, for example while the server is stopped.
    long long archived() {
        auto r = pg_.exec("SELECT count(*) FROM examinations");
        return r.ok() ? r.integer(0, 0) : -1;
    }
    QString hint() { return find<QLabel>("提示透明标签")->text(); }

    std::string conninfo_;
    archive::PgConnection pg_;
};

}  // namespace

// Follows one filing to the archive, then a second filing while the server is down, which waits in
// the queue and is sent once the server is back.
TEST_F(ArchiveGuiTest, FilingsReachTheArchiveAndTheHintLineSaysWhatWaits) {
    startLoggedIn();
    // Every control of the group is built and named (its struct is the group's only handle).
    bool found = false;
    // Scans every child object for the ArchiveSync controller; `found` proves there is at least
    // one.
    for (QObject* o : window().findChildren<QObject*>())
        if (auto* a = qobject_cast<ArchiveSync*>(o)) {
            found = true;
            const auto& c = a->controls();
            const std::pair<QWidget*, const char*> named[] = {
                {c.group, "科室服务器分组框"}, {c.enabled, "上传科室服务器复选框"}, {c.room, "检查室名称编辑框"},
                {c.hosts, "科室服务器地址编辑框"}, {c.port, "科室服务器端口框"}, {c.database, "科室服务器数据库编辑框"},
                {c.user, "科室服务器用户编辑框"}, {c.rootCert, "科室服务器根证书编辑框"},
                {c.clientCert, "科室服务器客户端证书编辑框"}, {c.clientKey, "科室服务器私钥编辑框"},
                {c.test, "科室服务器测试按钮"}, {c.status, "科室服务器状态标签"}};
            // Each control in the struct must exist and carry the object name that the find<>
            // lookups below depend on.
            for (const auto& [w, name] : named) {
                ASSERT_NE(w, nullptr) << name;
                EXPECT_EQ(w->objectName(), QString::fromUtf8(name));
            }
        }
    EXPECT_TRUE(found);
    EXPECT_NE(find<QGroupBox>("科室服务器分组框"), nullptr);
    EXPECT_TRUE(find<QCheckBox>("上传科室服务器复选框")->isChecked());
    EXPECT_EQ(find<QLineEdit>("科室服务器地址编辑框")->text(), QStringLiteral("127.0.0.1"));
    // The port box must show the port written to set.dll in SetUp.
    EXPECT_EQ(find<QSpinBox>("科室服务器端口框")->value(), test::PgServer::instance().port());
    EXPECT_EQ(find<QLineEdit>("检查室名称编辑框")->text(), QStringLiteral("三室"));
    // A picture of the group for the eye (USWS_SCREENSHOT_DIR set by whoever looks).
    if (const QByteArray shots = qgetenv("USWS_SCREENSHOT_DIR"); !shots.isEmpty()) {
        window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
        window().show();
        auto* group = find<QGroupBox>("科室服务器分组框");
        // Walks up the parents to the scroll area so the group is on screen in the picture.
        for (QWidget* p = group->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(group, 0, 0);
        QCoreApplication::processEvents();
        window().grab().save(QString::fromLocal8Bit(shots) + "/archive-settings.png");
        // Goes back to the diagnosis page so that fileOne types into the right controls.
        window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    }

    fileOne(QStringLiteral("孙丽"));
    // The push runs in the background, so the test polls the hint for up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("科室服务器：已同步"), 20000);
    EXPECT_EQ(archived(), 1);
    // Joining stations shows the room name from settings stored with the pushed examination.
    auto room = pg_.exec("SELECT s.room, e.name FROM examinations e JOIN stations s USING (station)");
    EXPECT_EQ(room.text(0, 0), "三室");
    EXPECT_EQ(room.text(0, 1), "孙丽");

    // The server goes away: filing goes on, the HintLine counts what waits.
    pg_.close();
    ASSERT_TRUE(test::PgServer::instance().stop());
    // This filing must still succeed locally while the archive cannot be reached.
    fileOne(QStringLiteral("钱芳"));
    QTRY_VERIFY_WITH_TIMEOUT(hint().startsWith(QStringLiteral("待上传 1 条（上次错误：")), 20000);
    EXPECT_EQ(window().store().exam()->rowCount(), 4);  // year, month and two examinations
    // Back: the back-off's next attempt sends it.
    ASSERT_TRUE(test::PgServer::instance().start());
    QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("科室服务器：已同步"), 30000);
    ASSERT_TRUE(pg_.open(conninfo_));
    EXPECT_EQ(archived(), 2);
}

// A visit filed in another room under the same patient number and issuer must appear in this
// room's history list, marked with that room's name.
TEST_F(ArchiveGuiTest, TheHistoryListAddsThePatientsVisitsInOtherRoomsMarkedWithTheRoom) {
    startLoggedIn();
    auto& db = *window().store().exam();
    // An earlier visit here with a 门诊号, and one in room 2 under the same number and issuer.
    records::ExamRecord here;
    here.name = "吴敏";
    here.sex = 2;
    here.age = "50";
    here.addressKind = 2;
    here.address = "MZ900";
    here.impression = "肝囊肿";
    here.examiner = "陈静";
    here.time = QDateTime(QDate(2025, 5, 6), QTime(9, 0));
    // With an empty PatientChoice the filing assigns the patient; its issuer and id are read back
    // next.
    const int i = records::fileExamination(db, here, records::PatientChoice{})->examination;
    ASSERT_GE(i, 0);
    const auto patient = *records::patientOfExamination(db, i);
    {
        const std::string twoPath = path("二室.edb");
        ASSERT_TRUE(records::RecordEngine::create(twoPath));
        records::RecordStore two;
        ASSERT_TRUE(two.openExam(twoPath));
        // Passing this room's issuer and id ties room 2's visit to the same patient.
        records::PatientChoice same;
        same.id = patient.id;
        same.issuer = patient.issuer;
        auto there = here;
        there.impression = "肝囊肿（较前增大）";
        there.time = QDateTime(QDate(2025, 11, 20), QTime(10, 0));
        ASSERT_GE(records::fileExamination(*two.exam(), there, same)->examination, 0);
        // Room 2 has no window, so its outbox is pushed straight into the archive under its own
        // room name.
        ASSERT_TRUE(archive::pushOutbox(*two.exam(), pg_, {"二室", 20}).ok);
    }
    QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("科室服务器：已同步"), 20000);  // this room's visit too

    typePatient(QStringLiteral("吴敏"), QStringLiteral("女"), QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    // The address field must count as that number kind for the history lookup to match the earlier
    // visits.
    setAddressCaption(window().controls().diagnosis.patient, QStringLiteral("门诊号"));
    type(find<QLineEdit>("地址编辑框"), QStringLiteral("MZ900"));
    controllers().history->refresh();
    auto* list = find<QTreeWidget>("历史检查列表");
    // The archive part of the list arrives later, hence the poll; exactly two items means this
    // room's own visit, which is also in the archive, is not listed twice.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 20000);
    // Newest first: room 2's visit, marked; then this room's own, once.
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("〔二室〕肝囊肿（较前增大）"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("肝囊肿"));
}

// 130 examinations filed before the link was switched on must all reach the archive, together with
// one filed after the window opens.
TEST_F(ArchiveGuiTest, AFileFilledBeforeTheLinkIsSentWholeInTheWindowsSmallBatches) {
    // 130 examinations filed before the link was switched on: more than six of the window's batches.
    dbPath = path("已有记录.edb");
    {
        // The file is filled and closed before the window opens it as dbPath.
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        records::RecordStore store;
        ASSERT_TRUE(store.openExam(dbPath));
        records::SampleOptions o;
        o.examinations = 130;
        o.seed = 17;
        o.pictures = 2;
        ASSERT_EQ(records::fillSample(*store.exam(), o), 130);
    }
    startLoggedIn(false);
    // One examination filed meanwhile goes too, once.
    fileOne(QStringLiteral("冯雪"));
    // Up to 60 s, since 131 examinations have to go out.
    QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("科室服务器：已同步"), 60000);
    auto& db = *window().store().exam();
    std::set<std::string> local;
    db.forEachRow([&](const records::ExamRecord& r) {
        if (r.isExamination()) local.insert(records::examinationUid(db, r.index));
        return true;
    });
    // 130 sample examinations plus the one filed in the window.
    ASSERT_EQ(local.size(), 131u);
    auto held = pg_.exec("SELECT uid FROM examinations");
    ASSERT_TRUE(held.ok()) << held.error();
    std::set<std::string> archived;
    for (int i = 0; i < held.rows(); ++i) archived.insert(held.text(i, 0));
    // Comparing sets shows every local uid was archived and nothing else was.
    EXPECT_EQ(archived, local);
    // The outbox is empty and marked as backfilled, so the older records are not sent again.
    const auto st = archive::outboxStatus(db.table());
    EXPECT_EQ(st.queued, 0);
    EXPECT_TRUE(st.backfilled);
}

// Covers the local/department scope switch in record search and statistics, a click on another
// room's result, the search while the server is down, and the switch hidden once the link is off.
TEST_F(ArchiveGuiTest, TheScopeSwitchSearchesAndCountsEveryRoomAndSaysWhenTheArchiveIsAway) {
    startLoggedIn();
    MessageBox::setHandler({});  // recorded, not shown: a real box would wait for a click
    fileOne(QStringLiteral("孙丽"));
    QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("科室服务器：已同步"), 20000);
    {
        const std::string twoPath = path("二室.edb");
        ASSERT_TRUE(records::RecordEngine::create(twoPath));
        records::RecordStore two;
        ASSERT_TRUE(two.openExam(twoPath));
        records::ExamRecord there;
        there.name = "周芳";
        there.sex = 2;
        there.age = "41";
        there.impression = "甲状腺结节（较前增大）";
        there.examiner = "陈静";
        there.time = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
        // Filed in room 2 with no patient choice, then pushed under that room's name as above.
        ASSERT_GE(records::fileExamination(*two.exam(), there)->examination, 0);
        ASSERT_TRUE(archive::pushOutbox(*two.exam(), pg_, {"二室", 20}).ok);
    }
    ArchiveScope* scope = nullptr;
    for (QObject* o : window().findChildren<QObject*>())
        if (auto* a = qobject_cast<ArchiveScope*>(o)) scope = a;
    ASSERT_NE(scope, nullptr);
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    auto* local = find<QRadioButton>("搜索本机单选框");
    auto* department = find<QRadioButton>("搜索全科单选框");
    EXPECT_TRUE(local->isChecked());
    EXPECT_FALSE(local->isHidden());
    auto* results = find<QTreeWidget>("搜索结果超级列表框");
    EXPECT_GE(results->y(), department->geometry().bottom());  // the list gives the switch its line

    // Local scope lists only this room's examination, unmarked; department scope lists both, each
    // marked with its room.
    struct Case {
        bool departmentScope;
        QStringList titles;  // the listed titles, in order
    } cases[] = {
        {false, {QStringLiteral("孙丽")}},
        {true, {QStringLiteral("〔三室〕孙丽"), QStringLiteral("〔二室〕周芳")}},
    };
    for (const auto& c : cases) {
        (c.departmentScope ? department : local)->click();
        find<QLineEdit>("关键字编辑框")->setText(QStringLiteral("甲状腺"));
        // The spy is made before the click, and count() is checked before wait(), so a signal sent
        // during the click is not missed.
        QSignalSpy searched(scope, &ArchiveScope::departmentSearched);
        find<QPushButton>("搜索按钮")->click();
        if (c.departmentScope) {
            ASSERT_TRUE(searched.count() > 0 || searched.wait(20000));
        }
        QStringList titles;
        for (int i = 0; i < results->topLevelItemCount(); ++i) titles << results->topLevelItem(i)->text(0);
        // Both lists are sorted, so only the titles are compared, not their order.
        titles.sort();
        QStringList expected = c.titles;
        expected.sort();
        EXPECT_EQ(titles, expected) << c.departmentScope;
        // The button's text going back to the plain search label shows no search is still running.
        EXPECT_EQ(find<QPushButton>("搜索按钮")->text(), QStringLiteral("搜索"));
    }
    // Another room's result opens nothing here and says where it is.
    MessageBox::clearShown();
    // itemClicked is emitted by hand for room 2's result; exactly one message naming that room
    // must follow.
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        if (results->topLevelItem(i)->text(0).contains(QStringLiteral("二室"))) {
            results->setCurrentItem(results->topLevelItem(i));
            emit results->itemClicked(results->topLevelItem(i), 0);
        }
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_NE(MessageBox::shown()[0].text.find("二室"), std::string::npos);

    // The department's statistics: both rooms counted.
    find<QPushButton>("统计窗口按钮")->click();
    StatsWindow* stats = window().findChild<StatsWindow*>();
    ASSERT_NE(stats, nullptr);
    // The window's first computation is finished and its events handled before the spies are made,
    // so they only see the recomputations below.
    stats->waitForWorker();
    QCoreApplication::processEvents();
    auto* statsDepartment = find<QRadioButton>("统计全科单选框");
    EXPECT_FALSE(statsDepartment->isHidden());
    {
        QSignalSpy computed(stats, &StatsWindow::computed);
        // In this room's own scope only its one 2026 examination is counted.
        stats->showRange(QDate(2026, 1, 1), QDate(2026, 12, 31), records::StatsKey::Examiner);
        ASSERT_TRUE(computed.count() > 0 || computed.wait(20000));
        EXPECT_EQ(stats->result().total, 1);
    }
    {
        QSignalSpy computed(stats, &StatsWindow::computed);
        // Switching to department scope recomputes over the archive and counts both rooms.
        statsDepartment->click();
        ASSERT_TRUE(computed.count() > 0 || computed.wait(20000));
        EXPECT_EQ(stats->result().total, 2);
    }
    if (const QByteArray shots = qgetenv("USWS_SCREENSHOT_DIR"); !shots.isEmpty()) {
        stats->grab().save(QString::fromLocal8Bit(shots) + "/archive-stats-scope.png");
        window().show();
        QCoreApplication::processEvents();
        window().grab().save(QString::fromLocal8Bit(shots) + "/archive-search-scope.png");
    }
    stats->close();

    // The server away: 全科 says so and lists nothing; 本机 searches on.
    pg_.close();
    ASSERT_TRUE(test::PgServer::instance().stop());
    MessageBox::clearShown();
    department->click();
    QSignalSpy searched(scope, &ArchiveScope::departmentSearched);
    find<QPushButton>("搜索按钮")->click();
    // Even while failing, the department search must signal that it finished.
    ASSERT_TRUE(searched.count() > 0 || searched.wait(20000));
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_NE(MessageBox::shown()[0].text.find("无法连接科室服务器"), std::string::npos) << MessageBox::shown()[0].text;
    // A failed department search leaves the result list empty.
    EXPECT_EQ(results->topLevelItemCount(), 0);
    local->click();
    find<QPushButton>("搜索按钮")->click();
    // The local search does not need the server and still finds this room's examination.
    EXPECT_EQ(results->topLevelItemCount(), 1);
    // Switched off on the 设置 page: the switch goes, and the search is the room's own.
    find<QCheckBox>("上传科室服务器复选框")->setChecked(false);
    EXPECT_TRUE(department->isHidden());
    EXPECT_TRUE(local->isChecked());
}
