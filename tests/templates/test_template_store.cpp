// TemplateStore on real files: the shipped default file, saves, renames, deletes, moves and
// hand-edited files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "support/TestSupport.h"
#include "templates/TemplateDefaults.h"
#include "templates/TemplateStore.h"

namespace usws::templates {
namespace {

// The default file's lines (UTF-8, without CRLF), numbered 1..10 as in the shipped file.
const std::vector<std::string> kDefault = {
    "",
    "[肝脏]",
    "正常=肝脏形态大小正常，左叶前后径mm，右叶最大斜径mm，被膜光滑连续，实质回声均匀，肝内管状结构无扩张，"
    "门脉主干内径mm，胆总管内径mm。CDFI：上述脏器未探及异常血流信号。★◎◆肝未见明显异常声像。",
    "肝囊肿=肝叶实质内探及一类圆形薄壁囊肿，大小mmXmmXmm，内透声好，后方回声增强，CDFI囊肿内无彩色血流信号。"
    "★◎◆肝囊肿。",
    "[胆囊]",
    "正常=★◎◆",
    "胆囊结石=胆囊内见一高回声团伴声影，大小mmXmm，随体位移动。★◎◆胆囊结石。",
    "[胰腺]",
    "正常=胰腺形态大小正常，轮廓规整，实质回声均匀，主胰管无扩张，胰周动静脉走行正常。★◎◆胰腺未见明显异常声像。",
    "胰腺未显示=胰腺因胃肠气干扰未显示。★◎◆胰腺因胃肠气干扰未显示。",
    "水肿型胰腺炎=胰腺弥漫性增大，胰头mm，胰体mm，胰尾mm，边缘光滑清晰，实质回声均匀减低，主胰管无扩张，"
    "胰周未见异常回声。★◎◆水肿型胰腺炎。",
};

// GB18030 bytes of the default file's lines in the given order, each with CRLF.
std::string defaultLines(const std::vector<int>& order) {
    std::string utf8;
    for (int n : order) utf8 += kDefault[static_cast<std::size_t>(n)] + "\r\n";
    return toGb18030(utf8);
}

const std::vector<int> kShipped = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

class TemplateStoreTest : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        file_ = path("个人模板.txt");
        ASSERT_TRUE(writeDefaultTemplateFileIfMissing(file_));
    }
    std::string bytes() const { return test::readFile(file_); }
    std::string file_;
};

TEST_F(TemplateStoreTest, DefaultFileIsTheShippedContent) {
    EXPECT_EQ(defaultTemplateFileBytes().size(), 742u);
    EXPECT_EQ(bytes(), defaultLines(kShipped));

    TemplateStore store(file_);
    EXPECT_EQ(store.organs(), (std::vector<std::string>{"肝脏", "胆囊", "胰腺"}));
    EXPECT_EQ(store.diseases("肝脏"), (std::vector<std::string>{"正常", "肝囊肿"}));
    EXPECT_EQ(store.diseases("胰腺"), (std::vector<std::string>{"正常", "胰腺未显示", "水肿型胰腺炎"}));
    EXPECT_EQ(store.read("胆囊", "正常"), (Template{"", ""}));
    EXPECT_EQ(store.read("胆囊", "胆囊结石"), (Template{"胆囊内见一高回声团伴声影，大小mmXmm，随体位移动。", "胆囊结石。"}));
    EXPECT_EQ(store.read("胆囊", "胆囊息肉"), (Template{"", ""}));
    EXPECT_EQ(store.read("脾脏", "正常"), (Template{"", ""}));

    // An existing file, whatever it holds, is never overwritten at start-up.
    test::writeFile(file_, "x");
    EXPECT_TRUE(writeDefaultTemplateFileIfMissing(file_));
    EXPECT_EQ(bytes(), "x");
}

TEST_F(TemplateStoreTest, MissingFileListsNothing) {
    TemplateStore store(path("无此文件.txt"));
    EXPECT_TRUE(store.organs().empty());
    EXPECT_TRUE(store.diseases("肝脏").empty());
    EXPECT_EQ(store.read("肝脏", "正常"), (Template{"", ""}));
}

TEST_F(TemplateStoreTest, HandWrittenValuesSplitByTheTwoPartRule) {
    test::writeFile(file_, toGb18030("[甲状腺]\r\n只有描述=描述文字\r\n三段=一★◎◆二★◎◆三\r\n开头=★◎◆结论\r\n"
                                     "结尾=描述★◎◆\r\n反斜杠=C:\\temp\\x\\\r\n"));
    TemplateStore store(file_);
    EXPECT_EQ(store.read("甲状腺", "只有描述"), (Template{"描述文字", ""}));
    EXPECT_EQ(store.read("甲状腺", "三段"), (Template{"一", "二"}));
    EXPECT_EQ(store.read("甲状腺", "开头"), (Template{"", "结论"}));
    EXPECT_EQ(store.read("甲状腺", "结尾"), (Template{"描述", ""}));
    // A backslash that starts no escape is kept.
    EXPECT_EQ(store.read("甲状腺", "反斜杠").description, "C:\\temp\\x\\");
}

// Texts that must come back exactly after a save, with the template on one line of the file.
TEST_F(TemplateStoreTest, SavedTextsReadBackExactly) {
    struct Case {
        const char* name;
        std::string description;
        std::string conclusion;
    };
    const std::vector<Case> cases = {
        {"CRLF", "第一行\r\n第二行\r\n", "1.胆囊结石\r\n2.胆囊炎"},
        {"LF", "a\nb", "\n"},
        {"lone CR", "a\rb", "c"},
        {"escape characters themselves", "路径\\n不是换行\\\\", "\\r\\x41\\*"},
        {"separator inside", "前★◎◆后", "★◎◆"},
        {"star alone", "★★", "◎◆"},
        {"leading blanks", "  两个空格", " 一个"},
        {"leading full-width space", "　缩进", "正文"},
        {"quoted", "\"引号\"", "'单引号'"},
        {"single quotes around the value", "'开始", "结束'"},
        {"tab and control", "\tA\x01" "B", "C\x7F"},
        {"empty description", "", "只有结论"},
        {"both empty", "", ""},
        {"equals and brackets", "a=b [x] ;c", "[肝脏]"},
        {"characters outside GBK", "𠀀𪚥", "€"},
    };
    TemplateStore store(file_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(store.save("测试", c.name, c.description, c.conclusion), SaveResult::Saved);
        EXPECT_EQ(store.read("测试", c.name), (Template{c.description, c.conclusion}));
    }
    // Every template still one line: 10 default lines + header + one line per case, each with CRLF.
    std::string text = fromGb18030(bytes());
    std::size_t breaks = 0;
    for (char ch : text) breaks += ch == '\n';
    EXPECT_EQ(breaks, 10 + 1 + cases.size());
}

TEST_F(TemplateStoreTest, SaveRemovesTrailingSpaces) {
    TemplateStore store(file_);
    ASSERT_EQ(store.save("胆囊", "胆囊息肉", "描述  　", "结论 "), SaveResult::Saved);
    EXPECT_EQ(store.read("胆囊", "胆囊息肉"), (Template{"描述", "结论"}));
}

TEST_F(TemplateStoreTest, SavePlacesLinesByTheProfileRules) {
    TemplateStore store(file_);
    // Replacing in place.
    ASSERT_EQ(store.save("胆囊", "胆囊结石", "新描述", "新结论"), SaveResult::Saved);
    std::string expected = defaultLines({1, 2, 3, 4, 5}) + toGb18030("胆囊结石=新描述★◎◆新结论\r\n") +
                           defaultLines({7, 8, 9, 10});
    EXPECT_EQ(bytes(), expected);
    // A new disease after the last line of its section.
    ASSERT_EQ(store.save("胆囊", "胆囊息肉", "息肉", "胆囊息肉。"), SaveResult::Saved);
    expected = defaultLines({1, 2, 3, 4, 5}) + toGb18030("胆囊结石=新描述★◎◆新结论\r\n胆囊息肉=息肉★◎◆胆囊息肉。\r\n") +
               defaultLines({7, 8, 9, 10});
    EXPECT_EQ(bytes(), expected);
    // A new organ at the end of the file.
    ASSERT_EQ(store.save("脾脏", "正常", "脾脏大小正常。", "脾未见异常。"), SaveResult::Saved);
    expected += toGb18030("[脾脏]\r\n正常=脾脏大小正常。★◎◆脾未见异常。\r\n");
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(store.organs(), (std::vector<std::string>{"肝脏", "胆囊", "胰腺", "脾脏"}));
}

TEST_F(TemplateStoreTest, SaveRefusesWhatCouldNotBeReadBack) {
    TemplateStore store(file_);
    const std::string before = bytes();
    // The profile reader returns at most 10239 bytes of a value.
    EXPECT_EQ(store.save("胆囊", "长", std::string(5000, 'a'), std::string(5234, 'b')), SaveResult::TooLong);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(store.save("胆囊", "长", std::string(5000, 'a'), std::string(5233, 'b')), SaveResult::Saved);
    EXPECT_EQ(store.read("胆囊", "长").conclusion, std::string(5233, 'b'));

    // Names beyond the 255-byte list would be stored but never listed again.
    test::writeFile(file_, "");
    int added = 0;
    for (; added < 100; ++added) {
        std::string organ = "器官" + std::to_string(1000 + added);  // 8 bytes + the zero byte
        SaveResult r = store.save(organ, "正常", "x", "y");
        if (r != SaveResult::Saved) {
            EXPECT_EQ(r, SaveResult::ListFull);
            EXPECT_EQ(saveMessage(r, true), "器官名称已太多，无法再添加新器官！");
            break;
        }
    }
    EXPECT_EQ(added, 254 / 9);
    EXPECT_EQ(store.organs().size(), static_cast<std::size_t>(added));
    // An organ already there still takes new diseases.
    EXPECT_EQ(store.save("器官1000", "其他", "x", "y"), SaveResult::Saved);
}

TEST(TemplateNames, Problems) {
    EXPECT_EQ(normalizeName(" 胆 囊　\t"), "胆囊");
    EXPECT_EQ(organNameProblem(""), "器官名称不能为空！");
    EXPECT_EQ(organNameProblem("肝]脏"), "器官名称不能含有“]”！");
    EXPECT_EQ(organNameProblem("[肝脏"), "");
    EXPECT_EQ(diseaseNameProblem(""), "疾病名称不能为空！");
    EXPECT_EQ(diseaseNameProblem("a=b"), "疾病名称不能含有“=”，也不能以“[”开头！");
    EXPECT_EQ(diseaseNameProblem("[结石"), "疾病名称不能含有“=”，也不能以“[”开头！");
    EXPECT_EQ(diseaseNameProblem("结石]"), "");
}

TEST_F(TemplateStoreTest, RenameRewritesOnlyTheNameAndRefusesClashes) {
    // A value that quotes a header must not be renamed with it.
    TemplateStore store(file_);
    ASSERT_EQ(store.save("胆囊", "引用", "见[胆囊]", "胆囊=x"), SaveResult::Saved);
    const std::string before = bytes();

    EXPECT_EQ(store.renameOrgan("胆囊", " 胆 囊 "), RenameResult::Unchanged);
    EXPECT_EQ(bytes(), before);

    struct Refusal {
        bool organ;
        std::string organName, oldName, newName;
        RenameResult result;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {true, "胆囊", "", "  ", RenameResult::BadName, "器官名称不能为空！"},
        {true, "胆囊", "", "胰腺", RenameResult::NameTaken, "已有同名器官，本次重命名取消。"},
        {true, "胆囊", "", "a]", RenameResult::BadName, "器官名称不能含有“]”！"},
        {false, "胆囊", "胆囊结石", "", RenameResult::BadName, "疾病名称不能为空！"},
        {false, "胆囊", "胆囊结石", "正常", RenameResult::NameTaken, "同一器官项内不许有两个同名疾病，本次重命名取消。"},
        {false, "胆囊", "胆囊结石", "x=y", RenameResult::BadName, "疾病名称不能含有“=”，也不能以“[”开头！"},
        {false, "胆囊", "无此病", "新", RenameResult::NotFound, ""},
        {true, "无此器官", "", "新", RenameResult::NotFound, ""},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.newName);
        RenameResult got = r.organ ? store.renameOrgan(r.organName, r.newName)
                                   : store.renameDisease(r.organName, r.oldName, r.newName);
        EXPECT_EQ(got, r.result);
        EXPECT_EQ(renameMessage(got, r.organ, normalizeName(r.newName)), r.message);
        EXPECT_EQ(bytes(), before);
    }

    EXPECT_EQ(store.renameOrgan("胆囊", "胆 道"), RenameResult::Renamed);
    EXPECT_EQ(store.renameDisease("胆道", "胆囊结石", "结石"), RenameResult::Renamed);
    std::string expected = defaultLines({1, 2, 3}) + toGb18030("[胆道]\r\n") + defaultLines({5}) +
                           toGb18030("结石=胆囊内见一高回声团伴声影，大小mmXmm，随体位移动。★◎◆胆囊结石。\r\n") +
                           toGb18030("引用=见[胆囊]★◎◆胆囊=x\r\n") + defaultLines({7, 8, 9, 10});
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(store.organs(), (std::vector<std::string>{"肝脏", "胆道", "胰腺"}));
    EXPECT_EQ(store.read("胆道", "结石").conclusion, "胆囊结石。");

    // Names differ only in letter case: the profile lookup would take them for one.
    ASSERT_EQ(store.save("胆道", "CDFI", "x", "y"), SaveResult::Saved);
    EXPECT_EQ(store.renameDisease("胆道", "结石", "cdfi"), RenameResult::NameTaken);
    EXPECT_EQ(store.renameDisease("胆道", "CDFI", "cdfi"), RenameResult::Renamed);
    EXPECT_EQ(store.diseases("胆道").back(), "cdfi");
}

TEST_F(TemplateStoreTest, DeleteKeepsAnEmptiedOrgan) {
    TemplateStore store(file_);
    ASSERT_TRUE(store.deleteDisease("胆囊", "正常"));
    ASSERT_TRUE(store.deleteDisease("胆囊", "胆囊结石"));
    EXPECT_EQ(store.organs(), (std::vector<std::string>{"肝脏", "胆囊", "胰腺"}));
    EXPECT_TRUE(store.diseases("胆囊").empty());
    ASSERT_TRUE(store.deleteOrgan("肝脏"));
    EXPECT_EQ(bytes(), defaultLines({4, 7, 8, 9, 10}));
}

struct MoveCase {
    const char* name;
    std::string markOrgan, markDisease;  // empty organ: nothing marked
    bool after;
    std::string targetOrgan, targetDisease;
    MoveResult result;
    std::vector<int> lines;  // the file afterwards
};

class TemplateMoveTest : public TemplateStoreTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TemplateMoveTest, MovesByTheRules) {
    const MoveCase& c = GetParam();
    TemplateStore store(file_);
    if (!c.markOrgan.empty()) {
        if (c.markDisease.empty()) store.markOrgan(c.markOrgan);
        else store.markDisease(c.markOrgan, c.markDisease);
        ASSERT_TRUE(store.hasMark());
    }
    MoveResult r = c.after ? store.moveAfter(c.targetOrgan, c.targetDisease)
                           : store.moveBefore(c.targetOrgan, c.targetDisease);
    EXPECT_EQ(r, c.result);
    EXPECT_FALSE(store.hasMark());
    EXPECT_EQ(bytes(), defaultLines(c.lines));
}

const MoveCase kMoves[] = {
    {"OrganBeforeFirst", "胰腺", "", false, "肝脏", "", MoveResult::Moved, {7, 8, 9, 10, 1, 2, 3, 4, 5, 6}},
    {"OrganAfterLast", "肝脏", "", true, "胰腺", "", MoveResult::Moved, {4, 5, 6, 7, 8, 9, 10, 1, 2, 3}},
    {"OrganAfterMiddle", "肝脏", "", true, "胆囊", "", MoveResult::Moved, {4, 5, 6, 1, 2, 3, 7, 8, 9, 10}},
    {"OrganBeforeMiddle", "胰腺", "", false, "胆囊", "", MoveResult::Moved, {1, 2, 3, 7, 8, 9, 10, 4, 5, 6}},
    {"OrganAlreadyAfter", "胆囊", "", true, "肝脏", "", MoveResult::NotMoved, kShipped},
    {"OrganAlreadyBefore", "胆囊", "", false, "胰腺", "", MoveResult::NotMoved, kShipped},
    {"OrganOntoItself", "胆囊", "", true, "胆囊", "", MoveResult::NotMoved, kShipped},
    {"OrganOntoDisease", "胆囊", "", false, "肝脏", "正常", MoveResult::OrganOntoDisease, kShipped},
    {"DiseaseOntoOrgan", "胆囊", "胆囊结石", false, "肝脏", "", MoveResult::DiseaseOntoOrgan, kShipped},
    {"NothingMarked", "", "", false, "肝脏", "", MoveResult::NoMark, kShipped},
    {"DiseaseToOtherOrganAfter", "胆囊", "胆囊结石", true, "肝脏", "肝囊肿", MoveResult::Moved,
     {1, 2, 3, 6, 4, 5, 7, 8, 9, 10}},
    {"DiseaseToOtherOrganBefore", "肝脏", "肝囊肿", false, "胆囊", "胆囊结石", MoveResult::Moved,
     {1, 2, 4, 5, 3, 6, 7, 8, 9, 10}},
    {"DiseaseNameAlreadyThere", "胆囊", "正常", false, "肝脏", "肝囊肿", MoveResult::DuplicateDisease, kShipped},
    {"SameOrganBefore", "胰腺", "水肿型胰腺炎", false, "胰腺", "正常", MoveResult::Moved,
     {1, 2, 3, 4, 5, 6, 7, 10, 8, 9}},
    {"SameOrganAfter", "胰腺", "正常", true, "胰腺", "水肿型胰腺炎", MoveResult::Moved,
     {1, 2, 3, 4, 5, 6, 7, 9, 10, 8}},
    {"SameOrganAlreadyBefore", "胰腺", "正常", false, "胰腺", "胰腺未显示", MoveResult::NotMoved, kShipped},
    {"SameOrganAlreadyAfter", "胰腺", "水肿型胰腺炎", true, "胰腺", "胰腺未显示", MoveResult::NotMoved, kShipped},
    {"DiseaseOntoItself", "胰腺", "正常", true, "胰腺", "正常", MoveResult::NotMoved, kShipped},
};
INSTANTIATE_TEST_SUITE_P(Moves, TemplateMoveTest, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TemplateMoveMessages, Texts) {
    EXPECT_EQ(moveMessage(MoveResult::OrganOntoDisease), "器官项不能移动到疾病项，本次平移取消。");
    EXPECT_EQ(moveMessage(MoveResult::DiseaseOntoOrgan), "疾病项不能移动到器官项，本次平移取消。");
    EXPECT_EQ(moveMessage(MoveResult::DuplicateDisease), "同一器官项内不许有两个同名疾病，本次平移取消。");
    EXPECT_EQ(moveMessage(MoveResult::Moved), "");
    EXPECT_EQ(moveMessage(MoveResult::NotMoved), "");
}

TEST_F(TemplateStoreTest, MarkIsClearedByRenameDeleteAndANewMark) {
    TemplateStore store(file_);
    store.markOrgan("胆囊");
    store.markDisease("胰腺", "正常");
    ASSERT_TRUE(store.hasMark());
    EXPECT_EQ(store.mark()->disease, "正常");
    store.renameDisease("胰腺", "胰腺未显示", "未显示");
    EXPECT_FALSE(store.hasMark());
    store.markOrgan("胆囊");
    store.deleteDisease("肝脏", "肝囊肿");
    EXPECT_FALSE(store.hasMark());
    store.markOrgan("无此器官");
    EXPECT_FALSE(store.hasMark());
    EXPECT_EQ(store.moveBefore("肝脏"), MoveResult::NoMark);
}

// A file written by hand: text before the first section, a duplicate key, blank lines, LF and CRLF
// mixed, a line longer than the value buffer, bytes that are not GB18030, a header in another letter
// case and no final line break. Work on one template leaves every other byte as it was.
class HandEditedFileTest : public TemplateStoreTest {
protected:
    void SetUp() override {
        TemplateStoreTest::SetUp();
        longValue_ = std::string(12000, 'L');
        preamble_ = toGb18030("这行不在任何器官下\r\n; 注释 = 不是模板\r\n\r\n");
        liver_ = "[Liver]\n" + toGb18030("正常=一★◎◆二\r\n正常=重复的键\r\n") + "Bad=\xFF\xFE\x81" "x\r\n\r\n";
        gall_ = toGb18030("[胆囊]\r\n长=") + longValue_ + "\r\n";
        tail_ = toGb18030("[胰腺]\r\n正常=末行无换行");
        test::writeFile(file_, preamble_ + liver_ + gall_ + tail_);
    }
    std::string longValue_, preamble_, liver_, gall_, tail_;
};

TEST_F(HandEditedFileTest, ReadsWithoutLoss) {
    TemplateStore store(file_);
    EXPECT_EQ(store.organs(), (std::vector<std::string>{"Liver", "胆囊", "胰腺"}));
    EXPECT_EQ(store.diseases("LIVER"), (std::vector<std::string>{"正常", "正常", "Bad"}));
    EXPECT_EQ(store.read("liver", "正常"), (Template{"一", "二"}));
    EXPECT_EQ(store.read("胆囊", "长").description.size(), 10239u);
    EXPECT_EQ(store.read("胰腺", "正常").description, "末行无换行");
}

TEST_F(HandEditedFileTest, WritesTouchOnlyTheirTemplate) {
    TemplateStore store(file_);
    ASSERT_EQ(store.save("胰腺", "新", "a", "b"), SaveResult::Saved);
    EXPECT_EQ(bytes(), preamble_ + liver_ + gall_ + tail_ + toGb18030("\r\n新=a★◎◆b\r\n"));

    // Moving the long line keeps it whole, though the reader sees only its first 10239 bytes.
    store.markDisease("胆囊", "长");
    ASSERT_EQ(store.moveAfter("胰腺", "正常"), MoveResult::Moved);
    EXPECT_EQ(bytes(), preamble_ + liver_ + toGb18030("[胆囊]\r\n[胰腺]\r\n正常=末行无换行\r\n长=") + longValue_ +
                           toGb18030("\r\n新=a★◎◆b\r\n"));

    // Moving a section whose header has another letter case and LF line ends.
    store.markOrgan("LIVER");
    ASSERT_EQ(store.moveAfter("胰腺"), MoveResult::Moved);
    EXPECT_EQ(bytes(), preamble_ + toGb18030("[胆囊]\r\n[胰腺]\r\n正常=末行无换行\r\n长=") + longValue_ +
                           toGb18030("\r\n新=a★◎◆b\r\n") + liver_);

    ASSERT_EQ(store.renameOrgan("liver", "肝脏"), RenameResult::Renamed);
    EXPECT_EQ(bytes(), preamble_ + toGb18030("[胆囊]\r\n[胰腺]\r\n正常=末行无换行\r\n长=") + longValue_ +
                           toGb18030("\r\n新=a★◎◆b\r\n[肝脏]\n") + liver_.substr(8));
}

TEST_F(HandEditedFileTest, MovingTheLastSectionWithoutLineBreak) {
    TemplateStore store(file_);
    store.markOrgan("胰腺");
    ASSERT_EQ(store.moveBefore("Liver"), MoveResult::Moved);
    EXPECT_EQ(bytes(), preamble_ + tail_ + "\r\n" + liver_ + gall_);
    // The organ's first duplicate key is the one the reader sees; moving it leaves the other.
    store.markDisease("Liver", "正常");
    ASSERT_EQ(store.moveAfter("胆囊", "长"), MoveResult::Moved);
    EXPECT_EQ(store.diseases("Liver"), (std::vector<std::string>{"正常", "Bad"}));
    EXPECT_EQ(store.read("Liver", "正常"), (Template{"重复的键", ""}));
    EXPECT_EQ(store.read("胆囊", "正常"), (Template{"一", "二"}));
}

}  // namespace
}  // namespace usws::templates
