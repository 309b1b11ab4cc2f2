// SpreadsheetExporter on a real examination database; every cell of the written workbook is read
// back with libfreexl and compared.
#include <gtest/gtest.h>

#include <QDir>
#include <sqlite3.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "output/SpreadsheetExporter.h"
#include "output/test_xls_support.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "support/TestSupport.h"

namespace usws::output {
namespace {

using records::ExamRecord;
using Row = std::vector<std::optional<std::string>>;

ExamRecord exam(const std::string& name, int sex, const QDateTime& t, const std::string& dept = "内科") {
    ExamRecord r;
    r.name = name;
    r.sex = sex;
    r.age = "45";
    r.ageUnit = 0;
    r.addressKind = 0;
    r.address = "幸福路1号";
    r.department = dept;
    r.impression = "1.脂肪肝\r\n2.胆囊结石";
    r.referrer = "王医生";
    r.examiner = "李医生";
    r.time = t;
    return r;
}

QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

ExportQuery range(const QDate& d1, const QDate& d2, const std::string& dept) {
    ExportQuery q;
    q.date1 = d1;
    q.date2 = d2;
    q.departmentText = dept;
    return q;
}

const Row kTitles = {"日期", "姓名", "性别", "年龄", "地址", "住院号", "门诊号", "床号", "部位", "诊断", "送检科室", "送检医师", "检查医师"};

class ExportTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        dbPath_ = path("检查.edb");
        ASSERT_TRUE(records::RecordEngine::create(dbPath_));
        ASSERT_TRUE(store_.openExam(dbPath_));
        ASSERT_NE(store_.exam(), nullptr);
    }
    records::ExamDatabase& db() { return *store_.exam(); }
    void file(const ExamRecord& r) { ASSERT_GE(records::fileExamination(db(), r)->examination, 0); }

    // Exports and reads back the one sheet: rows of 13 cells each (nullopt = empty cell).
    std::vector<Row> exportRows(const ExportQuery& q) {
        std::string out = path("导出.xls");
        ExportResult r = *SpreadsheetExporter::exportTo(db(), q, out);
        EXPECT_EQ(r.outcome, ExportOutcome::Written);
        auto wb = test::readWorkbook(out);
        EXPECT_EQ(wb.status, FREEXL_OK);
        EXPECT_EQ(wb.problem, "");
        if (wb.sheets.size() != 1) {
            ADD_FAILURE() << "sheets: " << wb.sheets.size();
            return {};
        }
        EXPECT_EQ(wb.sheets[0].columns, 13u);
        EXPECT_EQ(static_cast<int>(wb.sheets[0].rows), r.rows + 1);
        return wb.sheets[0].cells;
    }
    // The names (column B) of the exported rows, titles checked.
    std::vector<std::string> exportedNames(const ExportQuery& q) {
        auto rows = exportRows(q);
        std::vector<std::string> names;
        if (rows.empty()) return names;
        EXPECT_EQ(rows[0], kTitles);
        for (std::size_t i = 1; i < rows.size(); ++i) names.push_back(rows[i][1].value_or("<empty>"));
        return names;
    }

    std::string dbPath_;
    records::RecordStore store_;
};

TEST(ExportText, DateForms) {
    struct Case {
        QDateTime t;
        std::string text;
    };
    const std::vector<Case> cases = {
        {at(2024, 3, 5), "2024年3月5日"},
        {at(2024, 3, 5, 9, 7, 0), "2024年3月5日9时7分"},
        {at(2024, 3, 5, 9, 0, 0), "2024年3月5日9时"},
        {at(2024, 3, 5, 9, 7, 8), "2024年3月5日9时7分8秒"},
        {at(2024, 12, 31, 0, 0, 8), "2024年12月31日0时0分8秒"},
        {at(2024, 3, 5, 0, 7, 0), "2024年3月5日0时7分"},
        {at(2024, 3, 5, 23, 0, 0), "2024年3月5日23时"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(exportDateText(c.t), c.text) << c.t.toString().toStdString();
    EXPECT_EQ(dayNumber(QDate(2024, 3, 5)), 20240305);
    EXPECT_EQ(sexCode("男"), 1);
    EXPECT_EQ(sexCode("女"), 2);
    EXPECT_EQ(sexCode(""), 0);
    EXPECT_EQ(sexCode("未知"), 0);
}

TEST(ExportText, CellsOfOneExamination) {
    ExamRecord r = exam("张三", 2, at(2024, 3, 5, 9, 7));
    struct Case {
        int addressKind, sex, ageUnit;
        Row expected;
    };
    const std::vector<Case> cases = {
        {0, 1, 0, {"2024年3月5日9时7分", "张三", "男", "45岁", "A", "", "", "", "", "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}},
        {1, 2, 1, {"2024年3月5日9时7分", "张三", "女", "45月", "", "A", "", "", "", "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}},
        {2, 0, 2, {"2024年3月5日9时7分", "张三", "未知", "45天", "", "", "A", "", "", "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}},
        {3, 1, 0, {"2024年3月5日9时7分", "张三", "男", "45岁", "", "", "", "A", "", "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}},
        {4, 1, 0, {"2024年3月5日9时7分", "张三", "男", "45岁", "", "", "", "", "A", "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}},
    };
    for (const auto& c : cases) {
        r.addressKind = c.addressKind;
        r.sex = c.sex;
        r.ageUnit = c.ageUnit;
        r.address = "A";
        auto cells = exportCells(r);
        for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i], *c.expected[i]) << c.addressKind << "," << i;
    }
}

TEST_F(ExportTest, EveryCellOfTheWorkbook) {
    ExamRecord a = exam("张三", 1, at(2024, 3, 5));
    ExamRecord b = exam("李 四", 2, at(2024, 3, 5, 9, 7));
    b.addressKind = 2;
    b.address = "MZ2024-001";
    b.age = "3";
    b.ageUnit = 1;
    b.department = "";
    b.impression = "";
    ExamRecord c = exam("𠀀王五", 1, at(2024, 3, 6, 9, 0));
    c.addressKind = 4;
    c.address = "左乳";
    file(a);
    file(b);
    file(c);
    ExportQuery q = range(QDate(2024, 3, 1), QDate(2024, 3, 31), "所有科");
    auto rows = exportRows(q);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], kTitles);
    const auto none = std::nullopt;
    EXPECT_EQ(rows[1], (Row{"2024年3月5日", "张三", "男", "45岁", "幸福路1号", none, none, none, none,
                            "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}));
    // 地址标识 2: the number in column G, E F H I empty; empty texts leave their cells empty.
    EXPECT_EQ(rows[2], (Row{"2024年3月5日9时7分", "李四", "女", "3月", none, none, "MZ2024-001", none, none, none, none,
                            "王医生", "李医生"}));
    EXPECT_EQ(rows[3], (Row{"2024年3月6日9时", "𠀀王五", "男", "45岁", none, none, none, none, "左乳",
                            "1.脂肪肝\r\n2.胆囊结石", "内科", "王医生", "李医生"}));
}

TEST_F(ExportTest, RangeAndDepartmentFilters) {
    file(exam("一", 1, at(2024, 2, 29, 23, 59, 59)));
    file(exam("二", 2, at(2024, 3, 1, 0, 0, 0), "外科"));
    file(exam("三", 1, at(2024, 3, 1, 12, 30), "外科"));
    file(exam("四", 2, at(2024, 3, 1, 23, 59, 59), "妇产科"));
    file(exam("五", 1, at(2024, 3, 2, 0, 0, 1)));
    file(exam("六", 1, at(2025, 3, 1, 8, 0), "外科"));

    struct Case {
        const char* what;
        QDate d1, d2;
        std::string dept;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"same day, any time of day", QDate(2024, 3, 1), QDate(2024, 3, 1), "所有科", {"二", "三", "四"}},
        {"reversed boxes", QDate(2024, 3, 2), QDate(2024, 2, 29), "所有科", {"一", "二", "三", "四", "五"}},
        {"right order", QDate(2024, 2, 29), QDate(2024, 3, 2), "所有科", {"一", "二", "三", "四", "五"}},
        {"empty department text", QDate(2024, 1, 1), QDate(2025, 12, 31), "", {"一", "二", "三", "四", "五", "六"}},
        {"department typed with spaces", QDate(2024, 1, 1), QDate(2025, 12, 31), " 外　科 ", {"二", "三", "六"}},
        {"one department", QDate(2024, 3, 1), QDate(2024, 3, 1), "妇产科", {"四"}},
        {"range without examinations", QDate(2024, 4, 1), QDate(2024, 12, 31), "所有科", {}},
        {"department without examinations", QDate(2024, 1, 1), QDate(2025, 12, 31), "儿科", {}},
        {"the same day a year later", QDate(2025, 3, 1), QDate(2025, 3, 1), "所有科", {"六"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exportedNames(range(c.d1, c.d2, c.dept)), c.names);
    }
}

// The stored-time reader used by the export agrees with the full date parser on every text form,
// including texts another writer may have left.
TEST(ExportText, StoredTimeAgreesWithTheDateParser) {
    const std::vector<std::string> texts = {
        "2024-03-05 09:07:08", "2024-02-29 23:59:59", "2023-02-29 10:00:00", "2024-13-01 10:00:00",
        "2024-03-05 24:00:00", "2024-03-05 23:60:00", "0000-01-01 00:00:00", "2024-03-05T09:07:08",
        "2024-03-05", "2024-03-05T24:00:00", "2024-3-5 9:07:08", "2024/03/05 09:07:08", "", "abc",
        "2024-03-05 09:07:0x", "9999-12-31 23:59:59"};
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        const QDateTime q = records::dateTimeFromText(t);
        const auto fast = records::storedTimeFromText(t);
        ASSERT_EQ(fast.has_value(), q.isValid());
        if (!fast) continue;
        EXPECT_EQ(fast->dayNumber(), dayNumber(q.date()));
        EXPECT_EQ(exportDateText(fast), exportDateText(q));
    }
}

// Rows are chosen by the stored 时间 text through its index: the range edges (midnight, the last
// second of a day, a leap day, a year end) and texts of other forms come out exactly as the date
// parser places them, and always in table order even where 时间 runs backwards.
TEST_F(ExportTest, RowSelectionAtTheRangeEdges) {
    struct Row {
        const char* name;
        const char* stored;  // 时间 as written into the file
    };
    const std::vector<Row> rows = {
        {"年末", "2024-12-31 23:59:59"}, {"元旦", "2025-01-01 00:00:00"}, {"闰日", "2024-02-29 12:00:00"},
        {"三月一日", "2024-03-01 00:00:00"}, {"二月末秒", "2024-02-28 23:59:59"},
        {"仅日期", "2024-03-01"}, {"ISO", "2024-02-29T08:00:00"}, {"无效日", "2024-02-30 10:00:00"},
        {"空白", ""}, {"早于前行", "2024-01-15 10:00:00"},
    };
    for (const auto& r : rows) file(exam(r.name, 1, at(2024, 6, 1)));
    // Rewrite the times as stored text, including forms this program never writes.
    sqlite3* h = db().table().handle();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE records SET \"时间\"=?1 WHERE \"姓名\"=?2", -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, rows[i].stored, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, rows[i].name, -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    struct Case {
        const char* what;
        QDate d1, d2;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"a year end's last second", QDate(2024, 12, 31), QDate(2024, 12, 31), {"年末"}},
        {"a new year's midnight", QDate(2025, 1, 1), QDate(2025, 1, 1), {"元旦"}},
        {"across the year end", QDate(2024, 12, 31), QDate(2025, 1, 1), {"年末", "元旦"}},
        {"the leap day", QDate(2024, 2, 29), QDate(2024, 2, 29), {"闰日", "ISO"}},
        {"the day before the leap day", QDate(2024, 2, 28), QDate(2024, 2, 28), {"二月末秒"}},
        {"the first of March", QDate(2024, 3, 1), QDate(2024, 3, 1), {"三月一日", "仅日期"}},
        {"the whole of 2024, in table order", QDate(2024, 1, 1), QDate(2024, 12, 31),
         {"年末", "闰日", "三月一日", "二月末秒", "仅日期", "ISO", "早于前行"}},
        {"a day with no examination", QDate(2024, 2, 27), QDate(2024, 2, 27), {}},
        {"far before everything", QDate(1900, 1, 1), QDate(1900, 12, 31), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exportedNames(range(c.d1, c.d2, "所有科")), c.names);
    }
}

TEST_F(ExportTest, PersonFilter) {
    file(exam("张三", 1, at(2024, 3, 1, 8)));
    file(exam("张三", 2, at(2024, 3, 2, 8)));
    file(exam("张三丰", 1, at(2024, 3, 3, 8)));
    file(exam("张三", 1, at(2024, 3, 4, 8), "外科"));
    file(exam("李四", 1, at(2024, 3, 5, 8)));

    struct Case {
        const char* what;
        std::string name, sexText, dept;
        std::vector<std::string> dates;
    };
    const std::vector<Case> cases = {
        {"name and sex", "张三", "男", "所有科", {"2024年3月1日8时", "2024年3月4日8时"}},
        {"other sex", "张三", "女", "所有科", {"2024年3月2日8时"}},
        {"with the department", "张三", "男", "外科", {"2024年3月4日8时"}},
        {"sex box neither 男 nor 女", "张三", "", "所有科", {}},
        {"name matched exactly", "张", "男", "所有科", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportQuery q = range(QDate(2024, 1, 1), QDate(2024, 12, 31), c.dept);
        q.person = true;
        q.name = c.name;
        q.sex = sexCode(c.sexText);
        auto rows = exportRows(q);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], kTitles);
        std::vector<std::string> dates;
        for (std::size_t i = 1; i < rows.size(); ++i) dates.push_back(rows[i][0].value_or(""));
        EXPECT_EQ(dates, c.dates);
    }
}

TEST_F(ExportTest, CancelLeavesNoFileAndKeepsTheOldOne) {
    for (int i = 0; i < 50; ++i) file(exam("病人" + std::to_string(i), 1, at(2024, 3, 1 + i % 28, 8)));
    ExportQuery q = range(QDate(2024, 1, 1), QDate(2024, 12, 31), "所有科");

    const std::string fresh = path("新.xls");
    int calls = 0;
    ExportResult r = *SpreadsheetExporter::exportTo(db(), q, fresh, [&](int scanned, int total, int exported) {
        EXPECT_LE(scanned, total);
        EXPECT_LE(exported, scanned);
        return ++calls < 10;
    });
    EXPECT_EQ(r.outcome, ExportOutcome::Cancelled);
    EXPECT_FALSE(fileExists(fresh));

    const std::string old = path("旧.xls");
    test::writeFile(old, "旧的内容");
    r = *SpreadsheetExporter::exportTo(db(), q, old, [](int, int, int) { return false; });
    EXPECT_EQ(r.outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(test::readFile(old), "旧的内容");
    // Nothing else was left in the folder (no temporary file).
    QDir d(QString::fromStdString(path()));
    const QStringList left = d.entryList({"*.xls*"}, QDir::Files);
    EXPECT_EQ(left, QStringList{"旧.xls"}) << left.join(",").toStdString();

    // A complete export replaces the old file.
    r = *SpreadsheetExporter::exportTo(db(), q, old);
    EXPECT_EQ(r.outcome, ExportOutcome::Written);
    EXPECT_EQ(r.rows, 50);
    auto wb = test::readWorkbook(old);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].rows, 51u);
}

TEST_F(ExportTest, NewFileIsPrivateAndAnUnwritablePlaceFails) {
    file(exam("张三", 1, at(2024, 3, 1, 8)));
    ExportQuery q = range(QDate(2024, 1, 1), QDate(2024, 12, 31), "所有科");
    const std::string out = path("私有.xls");
    ASSERT_EQ(SpreadsheetExporter::exportTo(db(), q, out)->outcome, ExportOutcome::Written);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SpreadsheetExporter::exportTo(db(), q, path("无此文件夹/x.xls"))->outcome, ExportOutcome::WriteFailed);
}

TEST_F(ExportTest, RowsBeyondOneSheetContinueOnTheNext) {
    for (int i = 0; i < 7; ++i) file(exam("病人" + std::to_string(i), 1, at(2024, 3, 1, 8, i)));
    ExportQuery q = range(QDate(2024, 1, 1), QDate(2024, 12, 31), "所有科");
    const std::string out = path("多表.xls");
    ExportResult r = *SpreadsheetExporter::exportTo(db(), q, out, {}, 3);
    EXPECT_EQ(r.rows, 7);
    EXPECT_EQ(r.sheets, 3);
    auto wb = test::readWorkbook(out);
    ASSERT_EQ(wb.sheets.size(), 3u);
    std::vector<std::string> names;
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(wb.sheets[s].name, "Sheet" + std::to_string(s + 1));
        EXPECT_EQ(wb.sheets[s].cells[0], kTitles);
        for (std::size_t i = 1; i < wb.sheets[s].rows; ++i) names.push_back(*wb.sheets[s].cells[i][1]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"病人0", "病人1", "病人2", "病人3", "病人4", "病人5", "病人6"}));
}

}  // namespace
}  // namespace usws::output
