// Opening: files that are not examination databases are refused and never written; old layouts are
// recognised and upgraded with every value kept.
#include <sys/stat.h>

#include "RecordsTestUtil.h"
#include "records/DbCheck.h"

using namespace usws;
using namespace usws::records;
using usws::test::at;

using OpenTest = test::TempDirTest;

TEST_F(OpenTest, FilesThatAreNotDatabasesAreRefusedAndLeftAlone) {
    std::string good = path("good.edb");
    ASSERT_TRUE(RecordEngine::create(good));
    {
        RecordStore s;
        ASSERT_TRUE(s.openExam(good));
        // Thirty filings give the file enough content for the truncated and overwritten copies
        // below.
        for (int i = 0; i < 30; ++i) records::fileExamination(*s.exam(), test::exam("甲", 1, at(2024, 1, 1 + i % 28)));
    }
    std::string goodBytes = test::readFile(good);
    std::string other = path("other.db");
    ASSERT_TRUE(test::rawSql(other, "CREATE TABLE records (a INTEGER, b TEXT); CREATE TABLE x (y)"));
    std::string otherBytes = test::readFile(other);

    struct Case {
        const char* name;
        std::string bytes;
        OpenError why;
    } cases[] = {
        {"text.edb", "这不是数据库\r\n", OpenError::NotADatabase},
        {"empty.edb", "", OpenError::NotADatabase},
        {"truncated.edb", goodBytes.substr(0, goodBytes.size() / 2), OpenError::Damaged},
        {"header-only.edb", goodBytes.substr(0, 100), OpenError::NotADatabase},
        {"foreign.edb", otherBytes, OpenError::WrongLayout},
        {"garbage-after-header.edb", goodBytes.substr(0, 16) + std::string(goodBytes.size() - 16, '\x5a'), OpenError::NotADatabase},
    };
    // A file with a readable header but missing content is Damaged. A records table of other
    // columns is WrongLayout. Text, an empty file, a bare header and garbage after the header are
    // NotADatabase.
    for (const auto& c : cases) {
        std::string p = path(c.name);
        test::writeFile(p, c.bytes);
        ::chmod(p.c_str(), 0600);
        RecordStore s;
        OpenError why = OpenError::None;
        EXPECT_FALSE(s.openExam(p, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(s.exam(), nullptr);
        // The bytes are compared exactly and no SQLite rollback journal is left, so a refused open
        // wrote nothing.
        EXPECT_EQ(test::readFile(p), c.bytes) << c.name << " was written";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(p + "-journal")));
    }
    RecordStore s;
    OpenError why;
    // A path with no file is refused as Missing and is not created.
    EXPECT_FALSE(s.openExam(path("missing.edb"), &why));
    EXPECT_EQ(why, OpenError::Missing);
}

namespace {
// An old-layout table with the given extra options, filled with two examinations.
void makeOldLayout(const std::string& p, bool oldDepartment, bool oldAddress, bool addressKind) {
    // Columns follow examSchema order. Each option either drops 地址标识 or writes the old name 科别 or
    // 住址 in place of 送检科室 or 地址.
    std::string cols;
    for (const auto& f : examSchema()) {
        std::string name = f.name;
        if (name == "地址标识" && !addressKind) continue;
        if (name == "送检科室" && oldDepartment) name = "科别";
        if (name == "地址" && oldAddress) name = "住址";
        if (!cols.empty()) cols += ",";
        cols += "\"" + name + "\" " + sqlType(f.type);
    }
    // The inserts address whichever department and address names the table was built with.
    std::string dep = oldDepartment ? "科别" : "送检科室", addr = oldAddress ? "住址" : "地址";
    std::string sql = "CREATE TABLE records (" + cols + ");";
    // row() sets 项目编号 to idx + 1 and the selected image to image + 1. The columns after the item
    // name come as raw SQL in rest.
    auto row = [&](int idx, int parent, int image, const std::string& itemName, const std::string& rest) {
        return "INSERT INTO records (\"项目编号\",\"项目索引\",\"父项索引\",\"图片索引\",\"选中图片索引\",\"项目名称\",\"姓名\",\"性别\",\"年龄\",\"" +
               dep + "\",\"" + addr + "\",\"描述\",\"时间\",\"图象\") VALUES (" + std::to_string(idx + 1) + "," + std::to_string(idx) + "," +
               std::to_string(parent) + "," + std::to_string(image) + "," + std::to_string(image + 1) + ",'" + itemName + "'," + rest + ");";
    };
    sql += row(0, -1, 4, "2019年", "'',0,'','','','','',x''");
    sql += row(1, 0, 4, "7月", "'',0,'','','','','',x''");
    // 张三 carries a time, a picture and the department and address values that the upgrade must
    // keep.
    sql += row(2, 1, 0, "3—张三", "'张三',1,'40','外科','城关镇东街12号','所见一','2019-07-03 10:00:00',x'ffd8ffe001'");
    // 李𠮷 checks that a 4-byte character survives the upgrade.
    sql += row(3, 1, 2, "4—李𠮷", "'李𠮷',2,'8','儿科','3床','所见二','2019-07-04 00:00:00',x''");
    ASSERT_TRUE(test::rawSql(p, sql));
}
}  // namespace

TEST_F(OpenTest, EveryCombinationOfOldLayoutsUpgradesWithValuesKept) {
    for (int mask = 1; mask < 8; ++mask) {
        // mask runs from 1 to 7, so every combination has at least one old feature. Bit 1 is the
        // old department name, bit 2 the old address name, bit 4 a missing 地址标识 column.
        bool dep = mask & 1, addr = mask & 2, lacks = mask & 4;
        std::string p = path("old" + std::to_string(mask) + ".edb");
        makeOldLayout(p, dep, addr, !lacks);
        RecordStore s;
        ASSERT_TRUE(s.openExam(p)) << mask;
        auto l = s.layout();
        EXPECT_EQ(l.oldDepartment, dep);
        EXPECT_EQ(l.oldAddress, addr);
        EXPECT_EQ(l.lacksAddressKind, lacks);
        EXPECT_EQ(s.exam(), nullptr);  // not usable before the upgrade
        ASSERT_TRUE(s.upgrade()) << mask;
        ASSERT_NE(s.exam(), nullptr);
        EXPECT_FALSE(s.layout().needsUpgrade());
        const auto& f = s.engine().table(kExamAlias)->fields();
        if (lacks) {  // rebuilt with the full schema in order
            ASSERT_EQ(f.size(), 25u);
            for (int i = 1; i <= 25; ++i) EXPECT_EQ(f[i - 1], fieldName(i));
        }
        auto a = s.exam()->row(2);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->department, "外科") << mask;
        EXPECT_EQ(a->address, "城关镇东街12号") << mask;
        // addressKind reads 0 in every combination.
        EXPECT_EQ(a->addressKind, 0);
        EXPECT_EQ(a->findings, "所见一");
        EXPECT_EQ(a->time, at(2019, 7, 3, 10, 0, 0));
        // The BLOB x'ffd8ffe001' comes back as those five bytes.
        EXPECT_EQ(a->picture, "\xff\xd8\xff\xe0\x01");
        // itemNumber keeps the 项目编号 that row() wrote, 3 for row 2.
        EXPECT_EQ(a->itemNumber, 3);
        auto b = s.exam()->row(3);
        EXPECT_EQ(b->name, "李𠮷");
        EXPECT_EQ(b->address, "3床");
        EXPECT_TRUE(checkDatabase(*s.exam()).ok) << checkDatabase(*s.exam()).problem;
        // The upgraded file opens as current; no file is left beside it.
        s.closeAll();
        // Once closed, no .upgrade file is left beside the database.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(p + ".upgrade")));
        RecordStore again;
        ASSERT_TRUE(again.openExam(p));
        // Reopened, the file needs no upgrade and its examination table is usable straight away.
        EXPECT_FALSE(again.layout().needsUpgrade());
        EXPECT_NE(again.exam(), nullptr);
    }
}
