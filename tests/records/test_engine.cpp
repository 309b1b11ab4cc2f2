// The record engine: files, schema, row pointer, renames, copies.
#include <sys/stat.h>

#include "RecordsTestUtil.h"
#include "common/Text.h"
#include "records/RecordEngine.h"

using namespace usws;
using namespace usws::records;
using usws::test::rawSql;

class EngineTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        file = path("t.edb");
        // SetUp creates the file before it opens it, and opens it under the alias 表. The
        // AppendFrom test relies on that alias when it calls setCurrent after opening a second
        // table.
        ASSERT_TRUE(RecordEngine::create(file));
        ASSERT_TRUE(engine.open(file, "表"));
        t = engine.current();
        // t is taken from current() once, here. Tests that open, close or switch tables call
        // engine.current() again instead of trusting t.
        ASSERT_NE(t, nullptr);
    }
    // Appends rows with the given (项目索引, 父项索引, 项目名称).
    void rows(std::initializer_list<std::tuple<int, int, const char*>> rs) {
        // Each tuple adds one blank row, and the row pointer is left on that row. The three writes
        // that follow therefore land on the row just appended.
        for (auto [i, p, n] : rs) {
            ASSERT_TRUE(t->addBlankRow());
            t->write("项目索引", i);
            t->write("父项索引", p);
            t->write("项目名称", n);
        }
    }
    std::string file;
    RecordEngine engine;
    // Set only in SetUp, from engine.current(); it is null until then.
    Table* t = nullptr;
};

TEST_F(EngineTest, NewFileHasTheSchemaInOrderModeAndIndexes) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared. Masking with 0777 drops the file-type bits, so a new
    // file must be owner read/write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(t->fields().size(), 25u);
    // fieldName is 1-based, so field i sits at position i-1 of fields().
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(t->fields()[i - 1], fieldName(i));
    EXPECT_EQ(fieldName(2), "项目索引");
    EXPECT_EQ(fieldName(25), "图象");
    EXPECT_EQ(t->recordCount(), 0);
    // An empty table has no first row, so goToFirst fails.
    EXPECT_FALSE(t->goToFirst());

    sqlite3* db = t->handle();
    sqlite3_stmt* s = nullptr;
    // group_concat joins all index names, sorted, into one '|'-separated string. find() can then
    // check each expected index whatever other indexes exist.
    sqlite3_prepare_v2(db, "SELECT group_concat(name,'|') FROM (SELECT name FROM sqlite_schema WHERE type='index' ORDER BY name)", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    std::string names = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    EXPECT_NE(names.find("records_项目索引"), std::string::npos);
    EXPECT_NE(names.find("records_父项索引"), std::string::npos);
}

TEST_F(EngineTest, BlankRowAndWidthsInGbBytes) {
    ASSERT_TRUE(t->addBlankRow());
    EXPECT_EQ(t->recordNumber(), 1);
    // A blank row reads "0" in fields 1 to 8, 13, 14 and 16, and empty text in every other field.
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(t->read(i).toText(), i <= 8 || i == 13 || i == 14 || i == 16 ? "0" : "") << fieldName(i);

    struct Case {
        const char* field;
        std::string value;
        std::string stored;
    } cases[] = {
        {"项目名称", std::string(40, 'a'), std::string(30, 'a')},
        {"姓名", "张三李四王五赵六钱七孙八周九吴十郑十一", "张三李四王五赵六钱七孙八周九吴"},  // 15 characters = 30 bytes
        {"姓名", "王" + std::string(29, 'x'), "王" + std::string(28, 'x')},                 // never half a character
        {"姓名", std::string(27, 'x') + "𠮷", std::string(27, 'x')},                        // 4-byte GB18030 character
        {"年龄", "123456789012345678901", "12345678901234567890"},
        {"地址", std::string(41, 'z'), std::string(40, 'z')},
        {"描述", std::string(5000, 'm'), std::string(5000, 'm')},  // memos are unlimited
    };
    // Writes cut the value to the field's width in GB18030 bytes, and never split a character. 姓名
    // holds 30 bytes: 王 (2 bytes) plus 29 x is 31 bytes, so one x is dropped. With 27 x, the
    // 4-byte 𠮷 would need 31 bytes, so it is dropped whole.
    for (const auto& c : cases) {
        ASSERT_TRUE(t->write(c.field, c.value));
        EXPECT_EQ(t->read(c.field).toText(), c.stored) << c.field;
    }
    // The text "2" written to 性别 reads back through position 13 as the integer 2.
    t->write("性别", "2");
    EXPECT_EQ(t->read(13).toInt(), 2);
    t->write("展开项目", 5);
    // A 5 written to 展开项目 reads back as 1.
    EXPECT_EQ(t->read("展开项目").toInt(), 1);
    // The length argument keeps the leading \0 and the 0xff byte in the value, and they round-trip
    // as three bytes.
    t->write("图象", Value::bytes(std::string("\0\x01\xff", 3)));
    EXPECT_EQ(t->read("图象").toText(), std::string("\0\x01\xff", 3));
    // An unknown field reads as empty text, but writing to it fails.
    EXPECT_EQ(t->read("没有的字段").toText(), "");
    EXPECT_FALSE(t->write("没有的字段", 1));
}

TEST_F(EngineTest, RenameFieldKeepsValues) {
    rows({{0, -1, "a"}});
    t->write("送检科室", "内科");
    EXPECT_TRUE(t->renameField("送检科室", "科别"));
    EXPECT_FALSE(t->fieldExists("送检科室"));
    EXPECT_TRUE(t->fieldExists("科别"));
    // The pointer is moved back to the row so the read comes after the rename.
    t->goToFirst();
    EXPECT_EQ(t->read("科别").toText(), "内科");
    // Renaming fails when the target name is taken or the source field does not exist.
    EXPECT_FALSE(t->renameField("科别", "姓名"));   // a name already taken
    EXPECT_FALSE(t->renameField("没有", "别的"));
}

TEST_F(EngineTest, AppendFromMatchesNamesIgnoringLatinCaseAndCopyTo) {
    std::string other = path("old.edb");
    ASSERT_TRUE(rawSql(other, "CREATE TABLE records (\"项目索引\" INTEGER, \"项目名称\" TEXT, \"Note\" TEXT, \"图象\" BLOB);"
                              "INSERT INTO records VALUES (0,'2024年','n1',x'0102');"
                              "INSERT INTO records VALUES (1,'一个非常长的名字超过三十个字节的项目名称会被截断',NULL,NULL);"));
    // A foreign layout cannot be opened as an examination table ...
    OpenError why;
    // A records table without the examination columns is refused, and why is set to WrongLayout.
    EXPECT_FALSE(engine.open(other, {}, false, &why));
    EXPECT_EQ(why, OpenError::WrongLayout);
    // ... so build a real one with an extra Latin field to test the name matching.
    std::string src = path("src.edb");
    ASSERT_TRUE(RecordEngine::create(src));
    // The source gets an upper-case NOTE column and the destination a lower-case note. The read of
    // note after appendFrom shows that names are matched ignoring Latin case.
    ASSERT_TRUE(rawSql(src, "ALTER TABLE records ADD COLUMN \"NOTE\" TEXT;"
                            "INSERT INTO records (\"项目索引\",\"项目名称\",\"NOTE\",\"图象\") VALUES (0,'2024年','n1',x'0102');"));
    ASSERT_TRUE(rawSql(file, "ALTER TABLE records ADD COLUMN \"note\" TEXT NOT NULL DEFAULT ''"));
    ASSERT_TRUE(engine.open(file, "表"));
    ASSERT_TRUE(engine.open(src, "源"));
    ASSERT_TRUE(engine.setCurrent("表"));
    Table* dst = engine.current();
    ASSERT_TRUE(dst->appendFrom(*engine.table("源")));
    ASSERT_EQ(dst->recordCount(), 1);
    dst->goToFirst();
    EXPECT_EQ(dst->read("项目名称").toText(), "2024年");
    EXPECT_EQ(dst->read("note").toText(), "n1");
    // The BLOB x'0102' arrives as exactly two raw bytes.
    EXPECT_EQ(dst->read("图象").toText(), std::string("\x01\x02", 2));

    std::string copy = path("copy.edb");
    // The target already holds text. Reading one record back from it shows that copyTo replaced
    // the old content.
    test::writeFile(copy, "old content");
    ASSERT_TRUE(dst->copyTo(copy));
    // Opened with an empty alias, the copy is named by its path, as currentName shows.
    ASSERT_TRUE(engine.open(copy, {}));
    EXPECT_EQ(engine.currentName(), copy);
    EXPECT_EQ(engine.current()->recordCount(), 1);
    engine.current()->goToFirst();
    EXPECT_EQ(engine.current()->read("note").toText(), "n1");
    engine.close(copy);
    // Closing the current table leaves none current until setCurrent picks another table that is
    // still open.
    EXPECT_EQ(engine.current(), nullptr);
    EXPECT_TRUE(engine.setCurrent("表"));
    engine.closeAll();
    EXPECT_FALSE(engine.isOpen("表"));
}

TEST_F(EngineTest, TransactionRollsBackEverything) {
    rows({{0, -1, "a"}});
    // The inner transaction returns false, which makes the outer one fail and undo its added row.
    // The count stays at the single row from rows().
    EXPECT_FALSE(t->transaction([&] {
        t->addBlankRow();
        t->write("项目名称", "b");
        return t->transaction([&] { return false; });  // inner failure fails the outer too
    }));
    EXPECT_EQ(t->recordCount(), 1);
    // When both levels succeed, both added rows stay: 1 + 1 + 1 = 3.
    EXPECT_TRUE(t->transaction([&] { return t->addBlankRow() && t->transaction([&] { return t->addBlankRow(); }); }));
    EXPECT_EQ(t->recordCount(), 3);
}

TEST(DefaultExtension, Table) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"/a/库", "/a/库.edb"}, {"/a/库.edb", "/a/库.edb"}, {"/a/库.db", "/a/库.db"}, {"/a.b/库", "/a.b/库.edb"}, {"", ""}};
    // .edb is added only when the last path component has no extension. The dot in /a.b does not
    // count, an existing .db is kept, and an empty path stays empty.
    for (const auto& c : cases) EXPECT_EQ(withDefaultExtension(c.in), c.out) << c.in;
}
