// The 记录 page opens, shows and prints only the examination it names, whatever was deleted or
// restored since; the diagnosis form never loses an unfiled report or files one twice unasked.
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "FilingTestUtil.h"
#include "common/Seams.h"
#include "records/Backup.h"
#include "ui/backup/BackupController.h"
#include "ui/printing/PrintController.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"
#include "ui/records/SearchPanel.h"

namespace usws::test {
namespace {

namespace fs = std::filesystem;
using records::ExamRecord;

ExamRecord patient(const std::string& name, int sex, int month, int day) {
    ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.time = QDateTime(QDate(2024, month, day), QTime(9, 0));
    r.age = "57";
    r.department = "内科";
    r.findings = "所见" + name + std::to_string(month) + "-" + std::to_string(day);
    r.impression = "提示" + name;
    r.examiner = "陈静";
    return r;
}

// 2024年(0) 3月(1) 1—王建国(2) 2—李秀英(3) 5—王建国(4) 9—张三(5) 4月(6) 3—王建国(7) 8—赵六(8)
void fileSample(records::ExamDatabase& db, bool all = true) {
    records::fileExamination(db, patient("王建国", 1, 3, 1));
    records::fileExamination(db, patient("李秀英", 2, 3, 2));
    records::fileExamination(db, patient("王建国", 1, 3, 5));
    if (!all) return;
    records::fileExamination(db, patient("张三", 1, 3, 9));
    records::fileExamination(db, patient("王建国", 1, 4, 3));
    records::fileExamination(db, patient("赵六", 2, 4, 8));
}

class WrongPatientTest : public FilingTest {
public:
    void startWithSample() {
        dbPath = path("门诊" + std::to_string(++files_) + ".edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath));
        {
            records::RecordStore s;
            ASSERT_TRUE(s.openExam(dbPath));
            fileSample(*s.exam());
        }
        startLoggedIn(false);
        resetSeams();  // questions and messages recorded, not shown
        window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    }
    RecordsUi& records() { return *controllers().records; }
    RecordTreeController& tree() { return records().tree(); }
    QTreeWidget* list() { return records().search().results(); }
    QString field(const char* name) {
        if (auto* e = test::findNamed<QLineEdit>(window(), name)) return e->text();
        if (auto* p = test::findNamed<QPlainTextEdit>(window(), name)) return p->toPlainText();
        return QStringLiteral("?");
    }
    void search(const char* name) {
        find<QLineEdit>("搜姓名编辑框")->setText(QString::fromUtf8(name));
        QTest::mouseClick(find<QPushButton>("搜索按钮"), Qt::LeftButton);
    }
    // The results as the list shows them: name and date.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            auto* it = list()->topLevelItem(i);
            out.push_back(ss(it->text(SearchPanel::TitleColumn) + " " + it->text(SearchPanel::DateColumn)));
        }
        return out;
    }
    void clickResult(int i) {
        QTreeWidgetItem* it = list()->topLevelItem(i);
        const QRect r = list()->visualItemRect(it);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(8, r.center().y()));
    }
    // Each result clicked in turn: what the page then shows (name, date, findings) against what the
    // result names. Empty when every result opened its own examination.
    std::vector<std::string> resultsOpeningAnotherPatient() {
        std::vector<std::string> wrong;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list()->topLevelItem(i);
            const QString name = it->text(SearchPanel::TitleColumn);
            const QDate date = QDate::fromString(it->text(SearchPanel::DateColumn), QStringLiteral("yyyy-MM-dd"));
            clickResult(i);
            const QString shown = field("姓名记录编辑框");
            const QDate shownDate = find<QDateTimeEdit>("记录日期框")->date();
            const QString findings = QStringLiteral("所见%1%2-%3").arg(name).arg(date.month()).arg(date.day());
            const std::string selected = tree().itemLabel(tree().selectedItem());
            const std::string label = std::to_string(date.day()) + "—" + ss(name);
            if (shown != name || shownDate != date || field("描述记录编辑框") != findings || selected != label)
                wrong.push_back(ss(name + " " + date.toString(Qt::ISODate)) + " opened " + ss(shown) + " " +
                                ss(shownDate.toString(Qt::ISODate)) + " / tree " + selected);
        }
        return wrong;
    }
    // Deletes through the tree's own menu: a right click on the item, then the command.
    void deleteFromMenu(int item, const char* command) {
        const QModelIndex i = tree().model().indexOf(item);
        tree().view()->scrollTo(i);
        QTest::mouseClick(tree().view()->viewport(), Qt::RightButton, {}, tree().view()->visualRect(i).center());
        tree().menu()->hide();
        QAction* action = tree().menu()->findChild<QAction*>(QString::fromUtf8(command));
        ASSERT_NE(action, nullptr);
        MessageBox::setNextAnswer(true);
        action->trigger();
    }
    int files_ = 0;
    int itemOf(const std::string& label) {
        for (int n = 0; n < tree().model().itemCount(); ++n)
            if (tree().itemLabel(n) == label) return n;
        return -1;
    }
};

// The table of the deletions a day brings, made after a search for 王建国 (three visits): the list is
// made again and every remaining result opens its own examination, never the row that took its index.
TEST_F(WrongPatientTest, AfterEachDeletionOrRestoreEveryResultOpensItsOwnExamination) {
    const std::vector<std::string> all = {"王建国 2024-03-01", "王建国 2024-03-05", "王建国 2024-04-03"};
    struct Case {
        const char* what;
        std::function<void(WrongPatientTest&)> act;
        std::vector<std::string> after;  // the list once the action is done
    };
    const std::vector<Case> cases = {
        {"the hit itself", [](WrongPatientTest& t) { t.deleteFromMenu(t.itemOf("5—王建国"), "删除此项"); },
         {"王建国 2024-03-01", "王建国 2024-04-03"}},
        {"an earlier examination", [](WrongPatientTest& t) { t.deleteFromMenu(t.itemOf("2—李秀英"), "删除此项"); }, all},
        {"a later examination", [](WrongPatientTest& t) { t.deleteFromMenu(t.itemOf("8—赵六"), "删除此项"); }, all},
        {"a month", [](WrongPatientTest& t) { t.deleteFromMenu(t.itemOf("3月"), "删除此月全部记录"); },
         {"王建国 2024-04-03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithSample();
        search("王建国");
        ASSERT_EQ(listed(), all);
        clickResult(1);
        ASSERT_EQ(field("姓名记录编辑框"), QStringLiteral("王建国"));
        c.act(*this);
        EXPECT_EQ(listed(), c.after);
        EXPECT_EQ(resultsOpeningAnotherPatient(), std::vector<std::string>{});
        EXPECT_EQ(treeRows(), dbRows());
        stop();
    }
}

// The check behind the list: a result whose row was deleted without the list hearing of it (here
// straight on the window's own connection) says so instead of opening the row that took its index,
// and a result whose row moved opens it at its new place.
TEST_F(WrongPatientTest, AStaleResultNeverOpensTheRowThatTookItsIndex) {
    startWithSample();
    search("王建国");
    ASSERT_TRUE(window().store().exam()->deleteSubtree(4));  // 5—王建国; 9—张三 is now row 4
    tree().rebuildTree();
    resetSeams();
    clickResult(1);
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "这条检查记录（2024年\\3月\\5—王建国）已被删除，搜索结果已刷新。");
    EXPECT_NE(field("姓名记录编辑框"), QStringLiteral("张三"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"王建国 2024-03-01", "王建国 2024-04-03"}));
    EXPECT_EQ(resultsOpeningAnotherPatient(), std::vector<std::string>{});

    // Moved, not gone: the list made before a deletion still opens the right row.
    search("王建国");
    ASSERT_TRUE(window().store().exam()->deleteSubtree(3));  // 2—李秀英
    tree().rebuildTree();
    resetSeams();
    clickResult(1);
    EXPECT_TRUE(MessageBox::shown().empty());
    EXPECT_EQ(find<QDateTimeEdit>("记录日期框")->date(), QDate(2024, 4, 3));
}

// While the window holds the database, another program (uswsctl) cannot change it underneath the
// tree and the list: its open is refused, and every result still opens its own examination.
TEST_F(WrongPatientTest, AnotherProgramCannotChangeTheDatabaseTheWindowHolds) {
    startWithSample();
    search("王建国");
    records::RecordStore other;
    records::OpenError why = records::OpenError::None;
    EXPECT_FALSE(other.openExam(dbPath, &why));
    EXPECT_NE(why, records::OpenError::None);
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_EQ(resultsOpeningAnotherPatient(), std::vector<std::string>{});
}

// A restore replaces every row: the list, the page and what the page prints belong to the restored
// file; a new search there opens its own examinations.
TEST_F(WrongPatientTest, RestoreEmptiesTheListThePageAndThePrintedRecord) {
    const std::string backupFile = path("门诊-20240301-090000.edb");
    ASSERT_TRUE(records::RecordEngine::create(backupFile));
    {
        records::RecordStore s;
        ASSERT_TRUE(s.openExam(backupFile));
        fileSample(*s.exam(), false);
    }
    startWithSample();
    search("王建国");
    clickResult(2);  // 王建国 2024-04-03, row 7: the backup has no such row
    ASSERT_EQ(field("姓名记录编辑框"), QStringLiteral("王建国"));
    resetSeams();
    auto* backup = controllers().backup;
    ASSERT_NE(backup, nullptr);
    ASSERT_TRUE(backup->restore(backupFile).ok());
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    for (const char* f : {"姓名记录编辑框", "年龄记录编辑框", "描述记录编辑框", "科室记录编辑框"}) EXPECT_EQ(field(f), "") << f;
    EXPECT_EQ(state().shownRecordNumber, 0);
    EXPECT_EQ(records().form().shownExamination(), -1);
    EXPECT_EQ(treeRows(), dbRows());

    auto* print = controllers().printing;
    ASSERT_NE(print, nullptr);
    print->printer().setPdfOutput(path("rec%n.pdf"));
    MessageBox::clearShown();
    QTest::mouseClick(find<QPushButton>("打印记录报告按钮"), Qt::LeftButton);
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "请先选择一条检查记录");
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(path("rec1.pdf")));

    search("王建国");
    EXPECT_EQ(listed(), (std::vector<std::string>{"王建国 2024-03-01", "王建国 2024-03-05"}));
    EXPECT_EQ(resultsOpeningAnotherPatient(), std::vector<std::string>{});
}

// A new database: nothing of the old one stays on the page or in the list.
TEST_F(WrongPatientTest, ANewDatabaseEmptiesTheListAndThePage) {
    startWithSample();
    search("王建国");
    clickResult(0);
    ASSERT_EQ(field("姓名记录编辑框"), QStringLiteral("王建国"));
    FileDialog::setNextFileName(path("新库.edb"));
    QTimer::singleShot(0, [] {  // the offer of a password: not now
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    find<QPushButton>("新建数据库按钮")->click();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(field("姓名记录编辑框"), "");
    EXPECT_EQ(field("科室记录编辑框"), "");
    EXPECT_EQ(records().form().shownExamination(), -1);
}

// Arrow keys show the row they reach, as a click does; with a folder reached, or an emptied page, the
// record page's 打印报告 says why and prints nothing, and it never prints one row's fields with
// another row's picture.
TEST_F(WrongPatientTest, KeyboardMovesShowTheRowAndPrintingNeedsAShownExamination) {
    startWithSample();
    auto* print = controllers().printing;
    ASSERT_NE(print, nullptr);
    print->printer().setPdfOutput(path("rec%n.pdf"));
    const QModelIndex first = tree().model().indexOf(2);
    tree().view()->expandAll();
    QTest::mouseClick(tree().view()->viewport(), Qt::LeftButton, {}, tree().view()->visualRect(first).center());
    ASSERT_EQ(field("姓名记录编辑框"), QStringLiteral("王建国"));
    struct Step {
        Qt::Key key;
        int item;            // selected afterwards
        const char* shown;   // the page's name box
        bool printable;
    };
    const Step steps[] = {
        {Qt::Key_Down, 3, "李秀英", true}, {Qt::Key_Down, 4, "王建国", true}, {Qt::Key_Down, 5, "张三", true},
        {Qt::Key_Down, 6, "", false},      {Qt::Key_Down, 7, "王建国", true}, {Qt::Key_Up, 6, "", false},
        {Qt::Key_Up, 5, "张三", true},
    };
    tree().view()->setFocus();
    int printed = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        QTest::keyClick(tree().view(), s.key);
        EXPECT_EQ(tree().selectedItem(), s.item);
        EXPECT_EQ(field("姓名记录编辑框"), QString::fromUtf8(s.shown));
        MessageBox::clearShown();
        QTest::mouseClick(find<QPushButton>("打印记录报告按钮"), Qt::LeftButton);
        if (s.printable) {
            EXPECT_TRUE(MessageBox::shown().empty());
            ++printed;
            const ReportContent c = print->recordContent();
            EXPECT_EQ(c.name, s.shown);
            EXPECT_EQ(records().form().shownExamination(), s.item);
        } else {
            ASSERT_EQ(MessageBox::shown().size(), 1u);
            EXPECT_EQ(MessageBox::shown()[0].text, "请先选择一条检查记录");
        }
    }
    // Only the examinations came out.
    for (int i = 0; i < 100 && !fs::exists(path("rec" + std::to_string(printed) + ".pdf")); ++i) QTest::qWait(50);
    EXPECT_TRUE(fs::exists(path("rec" + std::to_string(printed) + ".pdf")));
    EXPECT_FALSE(fs::exists(path("rec" + std::to_string(printed + 1) + ".pdf")));
}

// The search list shows each visit's date whole, beside name, sex and number, inside the list's width.
TEST_F(WrongPatientTest, TheResultListShowsTheDateOfEachVisitWhole) {
    startWithSample();
    window().show();
    QTest::qWait(50);
    search("王建国");
    QHeaderView* header = list()->header();
    const int width = list()->viewport()->width();
    for (int c : {SearchPanel::TitleColumn, SearchPanel::SexColumn, SearchPanel::DateColumn, SearchPanel::NumberColumn}) {
        SCOPED_TRACE(c);
        EXPECT_GE(header->sectionViewportPosition(c), 0);
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), width);
        const int icon = c == SearchPanel::TitleColumn ? list()->iconSize().width() : 0;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            EXPECT_GE(header->sectionSize(c), list()->fontMetrics().horizontalAdvance(list()->topLevelItem(i)->text(c)) + icon + 6);
    }
    EXPECT_EQ(SearchPanel::pathDate(QStringLiteral("2024年\\3月\\5—张三")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(SearchPanel::pathDate(QStringLiteral("2024年\\12月")), QStringLiteral("2024-12"));
    EXPECT_EQ(SearchPanel::pathDate(QStringLiteral("2024年")), QStringLiteral("2024"));
    EXPECT_EQ(SearchPanel::pathDate(QStringLiteral("杂项")), QString());
    // The path is whole too: in its column (scrolled to) and in the tooltip.
    QTreeWidgetItem* last = list()->topLevelItem(2);
    EXPECT_EQ(last->text(SearchPanel::PathColumn), QStringLiteral("2024年\\4月\\3—王建国"));
    EXPECT_GE(header->sectionSize(SearchPanel::PathColumn), list()->fontMetrics().horizontalAdvance(last->text(SearchPanel::PathColumn)));
    EXPECT_EQ(last->toolTip(SearchPanel::TitleColumn), last->text(SearchPanel::PathColumn));
    if (const char* dir = std::getenv("USWS_SHOT_DIR")) {
        QTest::qWait(100);
        window().grab().save(QString::fromUtf8(dir) + QStringLiteral("/search-list.png"));
    }
}

// Two people of one name are told apart in the list by their patient id; one person's visits share it.
TEST_F(WrongPatientTest, TheResultListShowsEachVisitsPatientId) {
    dbPath = path("同名.edb");
    ASSERT_TRUE(records::RecordEngine::create(dbPath));
    {
        records::RecordStore s;
        ASSERT_TRUE(s.openExam(dbPath));
        // {day, 门诊号}: the same number twice is one registered patient; another number, or none
        // (a walk-in), another person.
        for (auto [day, number] : {std::pair{1, "MZ100"}, {2, "MZ200"}, {5, "MZ100"}, {9, ""}}) {
            ExamRecord r = patient("王建国", 1, 3, day);
            if (*number) {
                r.addressKind = 2;
                r.address = number;
            }
            ASSERT_GE(records::fileExamination(*s.exam(), r)->examination, 0);
        }
    }
    startLoggedIn(false);
    resetSeams();
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    window().show();
    search("王建国");
    ASSERT_EQ(list()->topLevelItemCount(), 4);
    std::map<QString, QString> idOf;  // date -> patient id
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* it = list()->topLevelItem(i);
        idOf[it->text(SearchPanel::DateColumn)] = it->text(SearchPanel::PatientIdColumn);
    }
    EXPECT_EQ(idOf[QStringLiteral("2024-03-01")], QStringLiteral("MZ100"));
    EXPECT_EQ(idOf[QStringLiteral("2024-03-05")], QStringLiteral("MZ100"));
    EXPECT_EQ(idOf[QStringLiteral("2024-03-02")], QStringLiteral("MZ200"));
    const QString walkIn = idOf[QStringLiteral("2024-03-09")];
    EXPECT_FALSE(walkIn.isEmpty());
    EXPECT_NE(walkIn, QStringLiteral("MZ100"));
    EXPECT_NE(walkIn, QStringLiteral("MZ200"));
    EXPECT_EQ(list()->headerItem()->text(SearchPanel::PatientIdColumn), QStringLiteral("患者编号"));
    // It follows the number on screen, before the path.
    QHeaderView* header = list()->header();
    EXPECT_EQ(header->visualIndex(SearchPanel::PatientIdColumn), header->visualIndex(SearchPanel::NumberColumn) + 1);
    EXPECT_LT(header->visualIndex(SearchPanel::PatientIdColumn), header->visualIndex(SearchPanel::PathColumn));
    EXPECT_GE(header->sectionSize(SearchPanel::PatientIdColumn), list()->fontMetrics().horizontalAdvance(walkIn));
}

// ---------------------------------------------------------------- the diagnosis form

class FormSafetyTest : public FilingTest {
protected:
    void startLoggedIn() {
        FilingTest::startLoggedIn();
        resetSeams();  // questions and messages recorded, not shown
    }
    QPushButton* fileButton() { return find<QPushButton>("记录备案按钮"); }
    void fillForm(const QString& name) {
        typePatient(name, QStringLiteral("女"), QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
        find<QLineEdit>("年龄编辑框")->setText(QStringLiteral("8"));
        find<QPlainTextEdit>("超声所见编辑框")->setPlainText(QStringLiteral("所见"));
    }
    int rows() { return window().store().exam()->rowCount(); }
    std::vector<ShownMessage> questions() {
        std::vector<ShownMessage> q;
        for (const auto& m : MessageBox::shown())
            if (m.question) q.push_back(m);
        return q;
    }
};

// 新建, left or right, on a form holding unfiled work asks first (Enter answers 否 and keeps the form);
// a filed form, or an empty one, is emptied without a question. Afterwards the age unit is 岁 and the
// address caption the one set.dll keeps.
TEST_F(FormSafetyTest, NewAsksBeforeDroppingUnfiledWorkAndResetsTheCaptions) {
    ini::writeValue(setDll(), "dz", "dzh", "3");  // 床号
    startLoggedIn();
    auto* name = find<QLineEdit>("姓名编辑框");
    auto* unit = find<QLabel>("岁标签");
    auto* caption = find<QLabel>("地址标签");
    auto* findings = find<QPlainTextEdit>("超声所见编辑框");
    struct Case {
        const char* what;
        std::function<void()> fill;
        bool filed;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"a name", [&] { name->setText(QStringLiteral("王婴")); }, false, true},
        {"report text only", [&] { findings->setPlainText(QStringLiteral("肝脏大小正常。")); }, false, true},
        {"a remark only", [&] { find<QPlainTextEdit>("备注编辑框")->setPlainText(QStringLiteral("复查")); }, false, true},
        {"a filed form", [&] { fillForm(QStringLiteral("王婴")); }, true, false},
        {"a filed form changed afterwards", [&] { fillForm(QStringLiteral("王婴")); }, true, true},
        {"an empty form", [] {}, false, false},
    };
    for (const Case& c : cases) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            SCOPED_TRACE(std::string(c.what) + (button == Qt::LeftButton ? " left" : " right"));
            c.fill();
            unit->setText(QStringLiteral("月"));
            setAddressCaption(window().controls().diagnosis.patient, QStringLiteral("住院号"));
            if (c.filed) {
                ASSERT_TRUE(filing().fileExamination());
                if (std::string(c.what).find("changed") != std::string::npos)
                    findings->setPlainText(QStringLiteral("补充所见"));
            }
            const QString nameBefore = name->text(), findingsBefore = findings->toPlainText();
            auto press = [&] {
                if (button == Qt::LeftButton) QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
                else QTest::mousePress(find<QPushButton>("新建按钮"), Qt::RightButton);
            };
            MessageBox::clearShown();
            MessageBox::setNextAnswer(false);
            press();
            if (c.asks) {
                ASSERT_EQ(questions().size(), 1u);
                EXPECT_EQ(questions()[0].text, "当前报告尚未记录备案，是否清空？");
                EXPECT_EQ(questions()[0].defaultButton, MsgDefault::No);
                EXPECT_EQ(name->text(), nameBefore);
                EXPECT_EQ(findings->toPlainText(), findingsBefore);
                EXPECT_EQ(unit->text(), QStringLiteral("月"));
                MessageBox::setNextAnswer(true);
                press();
            } else {
                EXPECT_TRUE(questions().empty());
                MessageBox::setNextAnswer(false);  // not used: keeps the queue empty for the next case
            }
            EXPECT_TRUE(name->text().isEmpty());
            EXPECT_TRUE(findings->toPlainText().isEmpty());
            EXPECT_EQ(unit->text(), QStringLiteral("岁"));
            EXPECT_EQ(caption->text(), QStringLiteral("床号"));
            resetSeams();
        }
    }
}

// The infant filed in months, then an adult typed after 新建: the adult is filed and printed in years.
TEST_F(FormSafetyTest, TheNextPatientAfterAnInfantIsFiledInYears) {
    startLoggedIn();
    fillForm(QStringLiteral("婴儿"));
    find<QLabel>("岁标签")->setText(QStringLiteral("月"));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(window().store().exam()->lastRow()->ageUnit, 1);
    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    fillForm(QStringLiteral("成人"));
    find<QLineEdit>("年龄编辑框")->setText(QStringLiteral("57"));
    ASSERT_TRUE(filing().fileExamination());
    EXPECT_EQ(window().store().exam()->lastRow()->ageUnit, 0);
    auto* print = controllers().printing;
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->diagnosisContent().age, "57岁");
}

// 记录备案 on a form already filed asks (default 否); 否 files nothing, 是 files a second copy; a
// changed form files without a question; a press within the second is still refused quietly.
TEST_F(FormSafetyTest, FilingAnUnchangedFormAgainAsks) {
    startLoggedIn();
    fillForm(QStringLiteral("赵敏"));
    QTest::mouseClick(fileButton(), Qt::LeftButton);
    ASSERT_EQ(fileButton()->text(), QStringLiteral("记录成功！"));
    const int once = rows();
    QTest::mouseClick(fileButton(), Qt::LeftButton);  // a double click
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(rows(), once);
    QTest::qWait(1100);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(yes);
        QTest::mouseClick(fileButton(), Qt::LeftButton);
        ASSERT_EQ(questions().size(), 1u);
        EXPECT_EQ(questions()[0].text, "此报告已经记录备案，是否再记录一份？");
        EXPECT_EQ(questions()[0].defaultButton, MsgDefault::No);
        EXPECT_EQ(rows(), yes ? once + 1 : once);
        if (yes) QTest::qWait(1100);
    }
    MessageBox::clearShown();
    find<QPlainTextEdit>("超声提示编辑框")->setPlainText(QStringLiteral("补充"));
    QTest::mouseClick(fileButton(), Qt::LeftButton);
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(rows(), once + 2);
}

// Emptying a report box, by a double click on its caption or the menu's 清空, is one undo step.
TEST_F(FormSafetyTest, EmptyingAReportBoxIsUndone) {
    startLoggedIn();
    const DiagnosisControls& d = window().controls().diagnosis;
    struct Box {
        QPlainTextEdit* box;
        QWidget* caption;
    };
    const Box boxes[] = {{d.findings, d.findingsCaption}, {d.impression, d.impressionCaption}, {d.remark, d.remarkCaption}};
    QMenu* menu = window().findChild<QMenu*>(QStringLiteral("报告右键"));
    ASSERT_NE(menu, nullptr);
    for (const Box& b : boxes) {
        for (bool byMenu : {false, true}) {
            SCOPED_TRACE(ss(b.box->objectName()) + (byMenu ? " menu" : " caption"));
            b.box->setFocus();
            b.box->setPlainText(QString());
            QTest::keyClicks(b.box, QStringLiteral("liver ok"));
            ASSERT_EQ(b.box->toPlainText(), QStringLiteral("liver ok"));
            if (byMenu) {
                QAction* clear = menu->findChild<QAction*>(b.box->objectName() + QStringLiteral("清空"));
                if (!clear)
                    for (QAction* a : menu->actions())
                        if (a->objectName() == b.box->objectName() + QStringLiteral("清空")) clear = a;
                ASSERT_NE(clear, nullptr);
                clear->trigger();
            } else {
                QTest::mouseDClick(b.caption, Qt::LeftButton);
            }
            EXPECT_TRUE(b.box->toPlainText().isEmpty());
            b.box->setFocus();
            QTest::keyClick(b.box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(b.box->toPlainText(), QStringLiteral("liver ok"));
        }
    }
}

// 清空且删除图片 names the count and, answered 否 (the default), deletes nothing.
TEST_F(FormSafetyTest, ClearAndDeleteAsksWithTheCount) {
    startLoggedIn();
    auto* capture = controllers().capture;
    ASSERT_NE(capture, nullptr);
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    std::vector<std::string> files;
    for (int i = 1; i <= 3; ++i) {
        files.push_back(path("still" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(still.save(QString::fromStdString(files.back())));
        capture->session().list().append(files.back(), still);
    }
    auto* button = find<QPushButton>("清空且删除按钮");
    MessageBox::setNextAnswer(false);
    button->click();
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].text, "将从磁盘删除 3 张图片，无法恢复。是否继续？");
    EXPECT_EQ(questions()[0].defaultButton, MsgDefault::No);
    for (const auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(capture->session().list().size(), 3);
    MessageBox::clearShown();
    MessageBox::setNextAnswer(true);
    button->click();
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_EQ(capture->session().list().size(), 0);
    // Nothing listed: nothing to ask.
    MessageBox::clearShown();
    button->click();
    EXPECT_TRUE(questions().empty());
}

// Each new question as the real message box: 否 is the default button, so Enter keeps everything;
// and the record page's refusal to print a folder.
// With USWS_SHOT_DIR set, each box is also saved as a picture there.
TEST_F(FormSafetyTest, EachNewQuestionIsARealBoxWhoseEnterAnswersNo) {
    startLoggedIn();
    installDialogHandlers(&window());
    window().show();
    auto* capture = controllers().capture;
    ASSERT_NE(capture, nullptr);
    std::vector<std::string> seen;
    int shot = 0;
    auto answerWithEnter = [&] {
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen.push_back(ss(box->text()));
            if (box->button(QMessageBox::No)) {
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            }
            if (const char* dir = std::getenv("USWS_SHOT_DIR"))
                window().screen()->grabWindow(0).save(QString::fromUtf8(dir) + QStringLiteral("/question%1.png").arg(++shot));
            QTest::keyClick(box, Qt::Key_Return);
        });
    };
    fillForm(QStringLiteral("钱多"));
    answerWithEnter();
    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    EXPECT_EQ(find<QLineEdit>("姓名编辑框")->text(), QStringLiteral("钱多"));

    ASSERT_TRUE(filing().fileExamination());
    const int rows = window().store().exam()->rowCount();
    QTest::qWait(1100);
    answerWithEnter();
    QTest::mouseClick(fileButton(), Qt::LeftButton);
    EXPECT_EQ(window().store().exam()->rowCount(), rows);

    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    const std::string file = path("still.bmp");
    ASSERT_TRUE(still.save(QString::fromStdString(file)));
    capture->session().list().append(file, still);
    answerWithEnter();
    find<QPushButton>("清空且删除按钮")->click();
    EXPECT_TRUE(fs::exists(file));

    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    controllers().records->showRow(0);  // a year folder: nothing to print
    answerWithEnter();
    find<QPushButton>("打印记录报告按钮")->click();

    EXPECT_EQ(seen, (std::vector<std::string>{"当前报告尚未记录备案，是否清空？", "此报告已经记录备案，是否再记录一份？",
                                              "将从磁盘删除 1 张图片，无法恢复。是否继续？", "请先选择一条检查记录"}));
    resetSeams();
}

}  // namespace
}  // namespace usws::test
