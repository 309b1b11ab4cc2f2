#include "common/AtomicFile.h"
#include "common/Text.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

#include <QDir>

using namespace usws;

TEST(TextTest, Gb18030RoundTripAndWidths) {
    struct Case {
        const char* utf8;
        std::size_t bytes;
    } cases[] = {{"", 0}, {"abc", 3}, {"超声", 4}, {"A超", 3}, {"－", 2}, {"𠀀", 4}, {"€", 2}, {"·", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(gbLength(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(toGb18030(c.utf8).size(), c.bytes) << c.utf8;
        EXPECT_EQ(fromGb18030(toGb18030(c.utf8)), c.utf8);
    }
    EXPECT_EQ(toGb18030("超"), "\xB3\xAC");
}

TEST(TextTest, InvalidBytesRoundTrip) {
    const std::string raw = "a\xFF\xB3\xAC\x80z\xB3";
    EXPECT_EQ(toGb18030(fromGb18030(raw)), raw);
}

TEST(TextTest, PrefixCutsBetweenCharacters) {
    EXPECT_EQ(gbPrefix("超声abc", 3), "超");
    EXPECT_EQ(gbPrefix("超声abc", 5), "超声a");
    EXPECT_EQ(gbPrefix("a超", 2), "a");
    EXPECT_EQ(gbPrefix("abc", 10), "abc");
}

TEST(TextTest, SpacesAndHalfWidth) {
    EXPECT_EQ(removeSpaces(" 张　三 "), "张三");
    EXPECT_EQ(toHalfWidth("ＡＢ１２　！"), "AB12 !");
    EXPECT_EQ(trimRightSpaces("肝囊肿。 　 "), "肝囊肿。");
    EXPECT_EQ(parseLeadingInt("12abc"), 12);
    EXPECT_EQ(parseLeadingInt("-5"), -5);
    EXPECT_EQ(parseLeadingInt("abc"), 0);
}

class AtomicFileTest : public test::TempDirTest {};

TEST_F(AtomicFileTest, ReplacesWholeAndKeepsMode) {
    const std::string f = path("x.txt");
    ASSERT_TRUE(writeFileAtomically(f, "one", 0600));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(writeFileAtomically(f, "two"));
    EXPECT_EQ(test::readFile(f), "two");
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(writeFileAtomically(path("missing/folder/x.txt"), "x"));
    EXPECT_EQ(QDir(QString::fromStdString(path())).entryList(QDir::Files).size(), 1);
}
