#include <random>

#include "common/Text.h"
#include "settings/IniFile.h"
#include "settings/Password.h"
#include "support/TestSupport.h"

using namespace usws;

namespace {

class IniFileTest : public test::TempDirTest {
protected:
    std::string file() const { return path("set.dll"); }
    void writeGbk(const std::string& utf8) { test::writeFile(file(), toGb18030(utf8)); }
};

TEST_F(IniFileTest, ReadsWithProfileRules) {
    writeGbk(
        "  [Set]\r\n"
        "bgdbt =  某某医院超声影像报告单  \r\n"
        "\tZTDX=12\r\n"
        "quoted=\"  带引号  \"\r\n"
        "single='x'\r\n"
        "empty=\r\n"
        "[jcys]\r\n"
        "jcysxm=张三§李四§\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"set", "bgdbt", "某某医院超声影像报告单"},
        {"SET", "ztdx", "12"},
        {"set", "  \tztdx", "12"},
        {"set", "quoted", "  带引号  "},
        {"set", "single", "x"},
        {"set", "empty", ""},
        {"set", "missing", "默认值"},
        {"nosection", "x", "默认值"},
        {"JCYS", "JCYSXM", "张三§李四§"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini::readValue(file(), c.section, c.key, "默认值"), c.expected) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    EXPECT_EQ(ini::readValue(file(), "set", "jtqkd", "458"), "458");
    EXPECT_TRUE(ini::listSections(file()).empty());
    EXPECT_TRUE(ini::writeValue(file(), "set", "jtqkd", "458"));
    EXPECT_EQ(test::readFile(file()), "[set]\r\njtqkd=458\r\n");
}

TEST_F(IniFileTest, WritesKeepUntouchedLinesByteForByte) {
    const std::string original = toGb18030("; 注释\n[set]\nbgdzz=1\n\n[dz]\ndzh=2\n");
    test::writeFile(file(), original);
    ini::writeValue(file(), "SET", "bgdzz", "");
    ini::writeValue(file(), "set", "bgdlx", "1");
    ini::writeValue(file(), "sjks", "内科", "王医生§");
    EXPECT_EQ(fromGb18030(test::readFile(file())),
              "; 注释\n[set]\nbgdzz=\nbgdlx=1\n\n[dz]\ndzh=2\n[sjks]\n内科=王医生§\n");
    ini::deleteKey(file(), "set", "bgdzz");
    ini::deleteSection(file(), "dz");
    EXPECT_EQ(fromGb18030(test::readFile(file())), "; 注释\n[set]\nbgdlx=1\n\n[sjks]\n内科=王医生§\n");
    EXPECT_EQ(ini::listSections(file()), (std::vector<std::string>{"set", "sjks"}));
}

TEST_F(IniFileTest, StoresGb18030OnDiskAndKeepsRareCharacters) {
    ini::writeValue(file(), "jcys", "jcysxm", "𠀀王§");  // a name outside GBK survives
    EXPECT_EQ(ini::readValue(file(), "jcys", "jcysxm"), "𠀀王§");
    EXPECT_EQ(test::readFile(file()).substr(0, 6), "[jcys]");
    EXPECT_NE(test::readFile(file()).find(toGb18030("王")), std::string::npos);
}

TEST_F(IniFileTest, InvalidBytesSurviveARewrite) {
    const std::string junk = std::string("[a]\r\nx=\xFF\x80\x81zz\r\n[b]\r\ny=1\r\n");
    test::writeFile(file(), junk);
    ini::writeValue(file(), "b", "y", "2");
    EXPECT_EQ(test::readFile(file()), std::string("[a]\r\nx=\xFF\x80\x81zz\r\n[b]\r\ny=2\r\n"));
}

TEST_F(IniFileTest, LongValueIsCutToTheReadBuffer) {
    ini::writeValue(file(), "s", "k", std::string(20000, 'a'));
    EXPECT_EQ(ini::readValue(file(), "s", "k").size(), ini::kValueBufferBytes - 1);
    ini::writeValue(file(), "s", "k", std::string(6000, 'a') + std::string(6000 / 2, ' ') + "超声超声超声超声");
    EXPECT_LE(gbLength(ini::readValue(file(), "s", "k")), ini::kValueBufferBytes - 1);
}

TEST_F(IniFileTest, NameListsFitThe255ByteBuffer) {
    // Departments of 10 GBK bytes each take 11 bytes with their zero: 23 fit whole in 254 bytes.
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        std::string n = "科室" + std::to_string(100000 + i);  // 4 + 6 = 10 bytes
        names.push_back(n);
        ini::writeValue(file(), "sjks", n, "");
    }
    auto listed = ini::listKeys(file(), "sjks");
    ASSERT_GE(listed.size(), 23u);
    ASSERT_LE(listed.size(), 24u);
    for (std::size_t i = 0; i < 23; ++i) EXPECT_EQ(listed[i], names[i]);
    if (listed.size() == 24) {
        EXPECT_TRUE(startsWith(names[23], listed[23]));  // the last may be cut short
    }
    std::size_t total = 0;
    for (const auto& n : listed) total += gbLength(n) + 1;
    EXPECT_LE(total, 255u);
}

TEST_F(IniFileTest, TwoPartValues) {
    struct Case {
        const char* value;
        const char* first;
        const char* second;
    } cases[] = {
        {"描述", "描述", ""},
        {"描述★◎◆结论", "描述", "结论"},
        {"一★◎◆二★◎◆三", "一", "二"},
        {"★◎◆结论", "", "结论"},
        {"描述★◎◆", "描述", ""},
        {"", "", ""},
        {"★◎◆", "", ""},
    };
    for (const auto& c : cases) {
        ini::writeValue(file(), "肝脏", "k", c.value);
        auto [a, b] = ini::readTwoPartValue(file(), "肝脏", "k");
        EXPECT_EQ(a, c.first) << c.value;
        EXPECT_EQ(b, c.second) << c.value;
    }
}

TEST(SectionSignList, SplitsAndJoins) {
    EXPECT_EQ(splitList("张三§§李四§"), (std::vector<std::string>{"张三", "", "李四"}));
    EXPECT_EQ(splitList("张三"), (std::vector<std::string>{"张三"}));
    EXPECT_EQ(splitList(""), std::vector<std::string>{});
    EXPECT_EQ(splitList("§"), (std::vector<std::string>{""}));
    EXPECT_EQ(joinList({"张三", "李四"}), "张三§李四§");
    // "§" is A1EC in GBK; a character whose second byte is A1 must not be split.
    EXPECT_EQ(splitList("°§"), (std::vector<std::string>{"°"}));
}

TEST_F(IniFileTest, RandomBytesNeverCrashAndGiveDefaults) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(static_cast<std::size_t>(rng() % 4000), '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        test::writeFile(file(), bytes);
        (void)ini::readValue(file(), "set", "ztdx", "");
        (void)ini::listSections(file());
        (void)ini::listKeys(file(), "sjks");
        ini::writeValue(file(), "set", "jtqkd", "458");
        EXPECT_EQ(ini::readValue(file(), "set", "jtqkd", ""), "458");
    }
}

// set.dll is read key by key: a file that did not change is decoded once, and any change of its bytes
// (even in place, same size) is seen at the next read.
TEST_F(IniFileTest, ReadsDecodeTheFileOnlyWhenItsBytesChanged) {
    writeGbk("[set]\r\nztdx=12\r\njtqkd=458\r\n");
    const std::size_t before = ini::decodingsSoFar();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ini::readValue(file(), "set", "ztdx"), "12");
        EXPECT_EQ(ini::listKeys(file(), "set").size(), 2u);
    }
    EXPECT_EQ(ini::decodingsSoFar(), before + 1);
    writeGbk("[set]\r\nztdx=13\r\njtqkd=458\r\n");  // same size, same file
    EXPECT_EQ(ini::readValue(file(), "set", "ztdx"), "13");
    ASSERT_TRUE(ini::writeValue(file(), "set", "ztdx", "14"));
    EXPECT_EQ(ini::readValue(file(), "set", "ztdx"), "14");
    std::remove(file().c_str());
    EXPECT_EQ(ini::readValue(file(), "set", "ztdx", "无"), "无");
}

// Junk decodes to stand-ins that write back as the same bytes, whatever mix of valid and invalid
// sequences, cut-off sequences at the end included.
TEST(Gb18030Decoding, RandomBytesComeBackByteForByte) {
    std::mt19937 rng(18030);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(static_cast<std::size_t>(rng() % 3000), '\0');
        for (auto& b : bytes) b = static_cast<char>(round % 2 ? rng() : 0x81 + rng() % 0x7e);
        EXPECT_EQ(toGb18030(fromGb18030(bytes)), bytes) << round;
    }
    EXPECT_EQ(fromGb18030(toGb18030("中文𠮷abc")), "中文𠮷abc");
}

TEST(PasswordTest, SubstitutionFoldsCaseAndRoundTrips) {
    const std::string a = password::encodeSubstitution("AbC123-x");
    EXPECT_EQ(a, password::encodeSubstitution("aBc123-X"));
    EXPECT_EQ(password::decodeSubstitution(a), "abc123-x");
    EXPECT_EQ(password::encodeSubstitution(""), "");
    // Every letter and digit maps to a distinct double-byte character.
    std::string all = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string enc = password::encodeSubstitution(all);
    EXPECT_EQ(gbLength(enc), 72u);
    EXPECT_EQ(password::decodeSubstitution(enc), all);
    for (unsigned char byte : toGb18030(enc)) EXPECT_GE(byte, 0xA1);
}

TEST(PasswordTest, VerifiesHashAndOldForm) {
    EXPECT_EQ(password::normalize("Ａｂ　1 2"), "Ab12");
    const std::string h = password::hash("Secret9");
    EXPECT_TRUE(password::isHash(h));
    EXPECT_TRUE(password::verify("Secret9", h));
    EXPECT_FALSE(password::verify("secret9", h));
    EXPECT_FALSE(password::verify("", h));
    const std::string old = password::encodeSubstitution("Secret9");
    EXPECT_FALSE(password::isHash(old));
    EXPECT_TRUE(password::verify("Secret9", old));
    EXPECT_TRUE(password::verify("secret9", old));
    EXPECT_FALSE(password::verify("secret", old));
    EXPECT_TRUE(password::verify("", ""));
    EXPECT_FALSE(password::verify("x", ""));
}

}  // namespace
