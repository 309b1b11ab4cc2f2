// Long values on the printed page: each stays inside its own underline (smaller, then cut at a
// whole character) and the title never reaches under the logo or past the right edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "output/ReportLayout.h"

namespace usws {
namespace {

// Fills every field so that each case changes only the one it tests. The caption is passed in
// because its width moves later values: with 住院号 instead of 地址, the address starts at 10814 rather
// than 10250, and the department at 14814 rather than 14250.
ReportContent baseContent(PaperSize paper, const std::string& caption) {
    ReportContent c;
    c.title = "澄影医院超声影像报告单";
    c.paper = paper;
    c.showLogo = true;
    c.name = "张三";
    c.sex = "男";
    c.age = "35岁";
    c.addressCaption = caption;
    c.address = "幸福路1号";
    c.department = "内科";
    c.date = QDate(2024, 3, 5);
    c.referringDoctor = "李医生";
    c.examiningDoctor = "王医生";
    return c;
}

// Returns the first non-bold text op that starts exactly at x with its top between yFrom and yTo.
// Returns nullptr when there is none, which the caller asserts against.
const DrawOp* findText(const ReportLayout& l, int x, int yFrom, int yTo) {
    for (const auto& op : l.ops)
        if (op.kind == DrawKind::Text && op.x == x && op.y >= yFrom && op.y <= yTo && !op.bold) return &op;
    return nullptr;
}

// True when `part` is `whole` or a prefix of it ending on a character boundary.
bool wholeCharacterPrefix(const std::string& part, const std::string& whole) {
    // Rejects any part that is not a byte-for-byte prefix of whole.
    if (whole.compare(0, part.size(), part) != 0) return false;
    // The byte right after the prefix must not be a UTF-8 continuation byte (10xxxxxx). Cutting
    // three-byte 澄 after one byte leaves a continuation byte next and fails. An empty part passes.
    return part.size() == whole.size() || (static_cast<unsigned char>(whole[part.size()]) & 0xC0) != 0x80;
}

TEST(ReportLayoutFit, longValuesStayInsideTheirUnderlines) {
    const std::string longText = "北京市朝阳区建国路八十八号现代城小区十二号楼三单元";  // 25 characters
    // The field is a pointer-to-member, so one loop can put the long value into any string field.
    struct Case {
        const char* what;
        PaperSize paper;
        std::string caption;
        std::string ReportContent::*field;
        std::string value;
        int x, right;  // the value's start and its underline's end
        double pt;     // the size it is printed at
        bool cut;      // too long even at the smallest size
    };
    const std::vector<Case> cases = {
        {"a fitting address stays as it is", PaperSize::Paper16K, "地址", &ReportContent::address, "幸福路1号", 10250, 12900, 13, false},
        {"an address a little too long shrinks", PaperSize::Paper16K, "地址", &ReportContent::address, "幸福路一二三四号", 10250, 12900, 9, false},
        {"a long address is cut at its underline, before 科室", PaperSize::Paper16K, "地址", &ReportContent::address, longText, 10250, 12900, kMinFieldPt, true},
        {"a long 住院号 of digits shrinks", PaperSize::Paper16K, "住院号", &ReportContent::address, "ZY20240305000123", 10814, 13464, 9, false},
        {"a very long 住院号 is cut", PaperSize::PaperA4, "住院号", &ReportContent::address, std::string(48, '7'), 10814, 13464, kMinFieldPt, true},
        {"a mixed address is cut between characters", PaperSize::Paper16K, "门诊号", &ReportContent::address, "MZ-2024年3月第00012345号诊室复诊", 10814, 13464, kMinFieldPt, true},
        {"a long name shrinks", PaperSize::Paper16K, "地址", &ReportContent::name, "欧阳司马诸葛亮", 1250, 3900, 10.5, false},
        {"a very long name is cut", PaperSize::PaperA4, "地址", &ReportContent::name, longText, 1250, 3900, kMinFieldPt, true},
        {"a name with a four-byte character is cut before it, not through it", PaperSize::Paper16K, "地址", &ReportContent::name, "王王王王王王王王王𬌗", 1250, 3900, kMinFieldPt, true},
        {"a long sex text", PaperSize::Paper16K, "地址", &ReportContent::sex, "男女男女男女", 5250, 6400, kMinFieldPt, true},
        {"a long age shrinks", PaperSize::Paper16K, "地址", &ReportContent::age, "102岁3月", 7750, 8900, 8, false},
        {"a long department (narrow caption)", PaperSize::Paper16K, "床号", &ReportContent::department, longText, 14250, 16630, kMinFieldPt, true},
        {"a long department (wide caption) shrinks", PaperSize::Paper16K, "门诊号", &ReportContent::department, "心血管内科", 14814, 16630, 10, false},
        {"a long referring doctor", PaperSize::Paper16K, "地址", &ReportContent::referringDoctor, longText, 7800, 10900, kMinFieldPt, true},
        {"a long examining doctor", PaperSize::PaperA4, "地址", &ReportContent::examiningDoctor, longText, 13300, 16600, kMinFieldPt, true},
    };
    // Each case builds a fresh report, so one case's value never leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportContent content = baseContent(c.paper, c.caption);
        content.*c.field = c.value;
        const ReportLayout l = layoutReport(content, ReportVariant::RecordReport);
        // The doctors' values sit on the footer row, whose height depends on the paper (23860 on
        // A4, 23160 on 16K). Every other field is on the header row at 1880.
        const bool footer = c.field == &ReportContent::referringDoctor || c.field == &ReportContent::examiningDoctor;
        const int y = footer ? (c.paper == PaperSize::PaperA4 ? 23860 : 23160) : 1880;
        // A smaller value sits a little lower, on the same baseline as the 13 pt values.
        const DrawOp* op = findText(l, c.x, y, y + 200);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->fontPt, c.pt);
        // Converts font size to layout units (2540/72 per point) and puts the baseline 0.88 em
        // below the top. At 13 pt that is about 403.6 units, at 9 pt about 279.4. So a 9 pt value
        // starts about 124 units lower, which is why the search window is 200 units deep.
        EXPECT_NEAR(op->y + op->fontPt * 2540.0 / 72 * 0.88, y + 13 * 2540.0 / 72 * 0.88, 1.0);
        // However the value was shrunk or cut, its right end must not pass the underline's end.
        EXPECT_LE(op->x + reportTextWidth(op->text, op->fontPt), c.right) << op->text;
        EXPECT_TRUE(wholeCharacterPrefix(op->text, c.value)) << op->text;
        // The text differs from the input exactly when the case expects a cut.
        EXPECT_EQ(op->text != c.value, c.cut) << op->text;
        // next starts one byte past the kept text and moves over continuation bytes. That ends it
        // on the last byte of the first dropped character, so the prefix through that character
        // must overflow.
        if (c.cut) {
            // Cut after the last character that fits: the next one would cross the underline's end.
            std::size_t next = op->text.size() + 1;
            while (next < c.value.size() && (static_cast<unsigned char>(c.value[next]) & 0xC0) == 0x80) ++next;
            EXPECT_GT(op->x + reportTextWidth(c.value.substr(0, next), op->fontPt), c.right);
        }
    }
}

// Checks the title's size, position and cut against the logo and the right content edge, all on
// 16K paper.
TEST(ReportLayoutFit, titleNeverUnderTheLogoNorPastTheEdge) {
    struct Case {
        const char* what;
        std::string title;
        bool logo;
        double pt;           // expected size
        bool centredOnPage;  // at the usual centre 8350, else centred in the room beside the logo
        bool cut;
    };
    const std::string t46 = "某市人民医院超声医学科彩色多普勒超声检查报告单";  // 46 bytes
    const std::vector<Case> cases = {
        {"a usual title keeps the page centre", "澄影医院超声影像报告单", true, 24, true, false},
        {"40 bytes still clear of the logo", std::string(40, 'A'), true, 19, true, false},
        {"44 bytes move beside the logo", "某某市人民医院超声科彩色多普勒超声检查报告单", true, 19, false, false},
        {"46 bytes shrink beside the logo", t46, true, 18.5, false, false},
        {"46 bytes without a logo keep the page centre", t46, false, 19, true, false},
        {"60 bytes without a logo shrink to the page", t46 + "某某某某某某某", false, 15.5, false, false},
        {"a title far too long is cut at the smallest size", std::string(30, 'X') + t46 + t46 + t46, true, kMinTitlePt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportContent content = baseContent(PaperSize::Paper16K, "地址");
        content.title = c.title;
        content.showLogo = c.logo;
        // The title is expected to be the first op and bold. Otherwise the width and centre checks
        // below would measure some other text.
        const DrawOp title = layoutReport(content, ReportVariant::RecordReport).ops.front();
        ASSERT_TRUE(title.bold);
        const int w = reportTextWidth(title.text, title.fontPt);
        // With a logo, the title must start after the logo and its gap. Without one, it may start
        // at 0.
        const int left = c.logo ? kLogoSize + kLogoGap : 0;
        EXPECT_GE(title.x, left);
        EXPECT_LE(title.x + w, kContentRight);
        EXPECT_EQ(title.fontPt, c.pt);
        EXPECT_TRUE(wholeCharacterPrefix(title.text, c.title));
        EXPECT_EQ(title.text != c.title, c.cut);
        // A title moved beside the logo, or shrunk to fit, is centred in the room from left to
        // kContentRight. Otherwise its centre is estimated from gbLength, with a factor of 850 at
        // 24 pt and 660 at other sizes, and must land on 8350.
        if (!c.centredOnPage) EXPECT_NEAR(title.x + w / 2.0, (left + kContentRight) / 2.0, 1.0);
        else EXPECT_NEAR(title.x + gbLength(title.text) * (title.fontPt == 24 ? 850 : 660) / 4.0, 8350, 1.0);
    }
}

}  // namespace
}  // namespace usws
