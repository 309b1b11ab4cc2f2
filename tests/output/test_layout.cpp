// ReportLayout: the printed page as draw operations, checked exactly for both papers and variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "output/ReportLayout.h"

namespace usws {
namespace {

ReportContent fullContent(PaperSize paper, const std::string& addressCaption) {
    ReportContent c;
    c.title = "澄影医院超声影像报告单";  // 22 bytes
    c.paper = paper;
    c.showLogo = true;
    c.logo = QImage(100, 100, QImage::Format_RGB32);
    c.name = "张三";
    c.sex = "男";
    c.age = "35岁";
    c.addressCaption = addressCaption;
    c.address = "幸福路1号";
    c.department = "内科";
    c.findings = "肝脏形态大小正常\r\n包膜光整";
    c.impression = "1.肝脏未见明显异常";
    c.remark = "仅供参考";
    c.date = QDate(2024, 3, 5);
    c.referringDoctor = "李医生";
    c.examiningDoctor = "王医生";
    c.picture = QImage(640, 480, QImage::Format_RGB32);
    return c;
}

std::vector<std::string> described(const ReportLayout& l) {
    std::vector<std::string> out;
    for (const auto& op : l.ops) out.push_back(describe(op));
    return out;
}

TEST(ReportLayout, sixteenKRecordReportWithFourByteCaption) {
    const ReportLayout l = layoutReport(fullContent(PaperSize::Paper16K, "地址"), ReportVariant::RecordReport);
    EXPECT_EQ(l.page.paperWidth, 19700);
    EXPECT_EQ(l.page.paperHeight, 27100);
    EXPECT_EQ(l.page.originX, 1700);
    EXPECT_EQ(l.page.originY, 1000);
    EXPECT_EQ(l.pageCount, 1);
    const std::vector<std::string> expected = {
        "text (3675,180) 24pt bold \"澄影医院超声影像报告单\"",
        "text (0,1880) 16pt bold \"姓名\"",
        "text (4000,1880) 16pt bold \"性别\"",
        "text (6500,1880) 16pt bold \"年龄\"",
        "text (9000,1880) 16pt bold \"地址\"",
        "text (13000,1880) 16pt bold \"科室\"",
        "text (0,9150) 16pt \"超声所见：\"",
        "text (0,16900) 16pt \"超声提示：\"",
        "text (0,20410) 16pt \"备注：\"",
        "text (0,23160) 16pt \"检查日期\"",
        "text (5500,23160) 16pt \"送检医师\"",
        "text (11000,23160) 16pt \"检查医师\"",
        "text (1250,1880) 13pt \"张三\"",
        "text (5250,1880) 13pt \"男\"",
        "text (7750,1880) 13pt \"35岁\"",
        "text (10250,1880) 13pt \"幸福路1号\"",
        "text (14250,1880) 13pt \"内科\"",
        "lines (0,9750) 13pt [p0 y9750 \"肝脏形态大小正常\"] [p0 y10217 \"包膜光整\"]",
        "lines (0,17500) 13pt [p0 y17500 \"1.肝脏未见明显异常\"]",
        "text (2300,23160) 13pt \"2024年3月5日\"",
        "text (7800,23160) 13pt \"李医生\"",
        "text (13300,23160) 13pt \"王医生\"",
        "text (1500,23980) 12pt \"(仅供疾病诊断参考，不作证明用）\"",
        "lines (0,21010) 10pt [p0 y21010 \"仅供参考\"]",
        "line (1050,2430)-(3900,2430) pen 20",
        "line (5050,2430)-(6400,2430) pen 20",
        "line (7550,2430)-(8900,2430) pen 20",
        "line (10100,2430)-(12900,2430) pen 20",
        "line (14100,2430)-(16630,2430) pen 20",
        "line (2100,23710)-(5400,23710) pen 20",
        "line (7600,23710)-(10900,23710) pen 20",
        "line (13100,23710)-(16600,23710) pen 20",
        "picture report (30,2590) 16614x6476",
        "picture logo (0,-200) 1500x1500",
    };
    EXPECT_EQ(described(l), expected);
}

TEST(ReportLayout, a4DiagnosisReportWithSixByteCaption) {
    const ReportLayout l = layoutReport(fullContent(PaperSize::PaperA4, "住院号"), ReportVariant::DiagnosisReport);
    EXPECT_EQ(l.page.paperWidth, 21000);
    EXPECT_EQ(l.page.paperHeight, 29700);
    EXPECT_EQ(l.page.originX, 1800);
    EXPECT_EQ(l.page.originY, 2100);
    const std::vector<std::string> expected = {
        "text (3675,0) 24pt bold \"澄影医院超声影像报告单\"",
        "text (0,1880) 16pt bold \"姓名\"",
        "text (4000,1880) 16pt bold \"性别\"",
        "text (6500,1880) 16pt bold \"年龄\"",
        "text (9000,1880) 16pt bold \"住院号\"",
        "text (13564,1880) 16pt bold \"科室\"",
        "text (0,9150) 16pt \"超声所见：\"",
        "text (0,17400) 16pt \"超声提示：\"",
        "text (0,20910) 16pt \"备注：\"",
        "text (0,23860) 16pt \"检查日期\"",
        "text (5500,23860) 16pt \"送检医师\"",
        "text (11000,23860) 16pt \"检查医师\"",
        "text (1250,1880) 13pt \"张三\"",
        "text (5250,1880) 13pt \"男\"",
        "text (7750,1880) 13pt \"35岁\"",
        "text (10814,1880) 13pt \"幸福路1号\"",
        "text (14814,1880) 13pt \"内科\"",
        "lines (0,9750) 13pt [p0 y9750 \"肝脏形态大小正常\"] [p0 y10217 \"包膜光整\"]",
        "lines (0,18000) 13pt [p0 y18000 \"1.肝脏未见明显异常\"]",
        "text (2300,23860) 13pt \"2024年3月5日\"",
        "text (7800,23860) 13pt \"李医生\"",
        "text (13300,23850) 13pt \"王医生\"",  // the diagnosis page writes the examiner 10 units higher
        "text (1500,24680) 12pt \"(仅供疾病诊断参考，不作证明用）\"",
        "lines (0,21510) 10pt [p0 y21510 \"仅供参考\"]",
        "line (1050,2430)-(3900,2430) pen 20",
        "line (5050,2430)-(6400,2430) pen 20",
        "line (7550,2430)-(8900,2430) pen 20",
        "line (10664,2430)-(13464,2430) pen 20",
        "line (14664,2430)-(16630,2430) pen 20",
        "line (2100,24410)-(5400,24410) pen 20",
        "line (7600,24410)-(10900,24410) pen 20",
        "line (13100,24410)-(16600,24410) pen 20",
        "picture report (30,2590) 16614x6476",
        "picture logo (0,-300) 1500x1500",
    };
    EXPECT_EQ(described(l), expected);
}

// The two papers differ only in y values (and the page set-up): every x, font, text and size agrees.
TEST(ReportLayout, papersDifferOnlyInYValues) {
    for (auto variant : {ReportVariant::DiagnosisReport, ReportVariant::RecordReport}) {
        const auto k16 = layoutReport(fullContent(PaperSize::Paper16K, "门诊号"), variant);
        const auto a4 = layoutReport(fullContent(PaperSize::PaperA4, "门诊号"), variant);
        ASSERT_EQ(k16.ops.size(), a4.ops.size());
        for (std::size_t i = 0; i < k16.ops.size(); ++i) {
            DrawOp a = k16.ops[i], b = a4.ops[i];
            a.y = b.y = 0;
            a.y2 = b.y2 = 0;
            for (auto& l : a.lines) l.y = 0;
            for (auto& l : b.lines) l.y = 0;
            EXPECT_EQ(a, b) << describe(k16.ops[i]) << " vs " << describe(a4.ops[i]);
        }
    }
}

TEST(ReportLayout, titleSizeAndCentring) {
    struct Case {
        std::string title;
        int x;
        double pt;
    };
    const Case cases[] = {
        {std::string(26, 'T'), 2825, 24},    // 26 bytes: the last size of the big title
        {std::string(27, 'T'), 3895, 19},    // 27 bytes: the smaller title
        {std::string(25, 'T'), 3037, 24},    // 3037.5 truncated
        {"", 8350, 24},
        // 44 bytes would start at 1090, under the logo: centred in the room beside it instead,
        // 1600 + (15100 - 22 em of 19 pt) / 2.
        {"某某市人民医院超声科彩色多普勒超声检查报告单", 1776, 19},
    };
    for (const auto& c : cases) {
        ReportContent content;
        content.title = c.title;
        const DrawOp op = layoutReport(content, ReportVariant::RecordReport).ops.front();
        EXPECT_EQ(op.x, c.x) << c.title;
        EXPECT_EQ(op.fontPt, c.pt) << c.title;
        EXPECT_TRUE(op.bold);
    }
}

// Captions of 4 and 6 bytes place the address and department; any other length prints neither
// (nor "科室" and their underlines), but the caption itself is printed.
TEST(ReportLayout, addressCaptionLengths) {
    struct Case {
        std::string caption;
        int keshiX;  // 0: not printed
        int addressX;
        int addressLineFrom;
    };
    const Case cases[] = {{"地址", 13000, 10250, 10100}, {"床号", 13000, 10250, 10100},
                          {"部位", 13000, 10250, 10100}, {"住院号", 13564, 10814, 10664},
                          {"门诊号", 13564, 10814, 10664}, {"", 0, 0, 0},
                          {"号", 0, 0, 0},             {"门诊编号", 0, 0, 0}};
    for (const auto& c : cases) {
        ReportContent content = fullContent(PaperSize::Paper16K, c.caption);
        const auto l = layoutReport(content, ReportVariant::RecordReport);
        int keshi = 0, address = 0, department = 0, lineFrom = 0, captionAt = -1, patientLines = 0;
        for (const auto& op : l.ops) {
            if (op.kind == DrawKind::Text && op.text == "科室") keshi = op.x;
            if (op.kind == DrawKind::Text && op.text == content.address) address = op.x;
            if (op.kind == DrawKind::Text && op.text == content.department) department = op.x;
            if (op.kind == DrawKind::Text && op.bold && op.x == 9000) captionAt = op.y;
            if (op.kind == DrawKind::Line && op.y == 2430) {
                ++patientLines;
                if (op.x >= 10000 && op.x < 14000) lineFrom = op.x;
            }
        }
        EXPECT_EQ(keshi, c.keshiX) << c.caption;
        EXPECT_EQ(address, c.addressX) << c.caption;
        EXPECT_EQ(department, c.addressX ? c.addressX + 4000 : 0) << c.caption;
        EXPECT_EQ(lineFrom, c.addressLineFrom) << c.caption;
        EXPECT_EQ(patientLines, c.keshiX ? 5 : 3) << c.caption;
        EXPECT_EQ(captionAt, 1880) << c.caption;
    }
}

TEST(ReportLayout, logoOnlyUnlessHidden) {
    ReportContent c = fullContent(PaperSize::Paper16K, "地址");
    c.showLogo = false;
    const auto l = layoutReport(c, ReportVariant::RecordReport);
    EXPECT_EQ(describe(l.ops.back()), "picture report (30,2590) 16614x6476");
}

// An amended report carries its mark right of the note, on both papers; one never amended has none.
TEST(ReportLayout, anAmendedReportIsMarkedInTheFooter) {
    struct Case {
        PaperSize paper;
        std::string mark;
        std::string expected;  // the op after the note, or the remark's when there is no mark
    };
    const std::vector<Case> cases = {
        {PaperSize::Paper16K, "更正报告 2026年3月6日", "text (11000,23980) 12pt bold \"更正报告 2026年3月6日\""},
        {PaperSize::PaperA4, "原报告（已更正）", "text (11000,24680) 12pt bold \"原报告（已更正）\""},
        {PaperSize::Paper16K, "", "lines (0,21010) 10pt [p0 y21010 \"仅供参考\"]"},
    };
    for (const auto& c : cases) {
        ReportContent content = fullContent(c.paper, "地址");
        content.amendmentMark = c.mark;
        const auto ops = described(layoutReport(content, ReportVariant::RecordReport));
        std::size_t note = 0;
        while (note < ops.size() && ops[note].find("仅供疾病诊断参考") == std::string::npos) ++note;
        ASSERT_LT(note + 1, ops.size());
        EXPECT_EQ(ops[note + 1], c.expected) << c.mark;
    }
}

// The signature goes after the examining doctor's name on the footer line, in its own shape, within
// the underline; a name too long to leave room puts it above the name. No picture, no operation.
TEST(ReportLayout, theSignatureSitsBesideTheExaminingDoctorInItsOwnShape) {
    struct Case {
        std::string examiner;
        QSize picture;  // empty: none
        bool besideName;
    };
    const std::vector<Case> cases = {
        {"王医生", {600, 200}, true},
        {"王医生", {200, 200}, true},
        {"王医生", {1200, 100}, true},   // a wide one is narrowed, keeping its shape
        {"", {600, 200}, true},
        {"欧阳医生、司马医生", {600, 200}, false},
        {"王医生", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.examiner + " " + std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()));
        for (const PaperSize paper : {PaperSize::Paper16K, PaperSize::PaperA4}) {
            ReportContent content = fullContent(paper, "地址");
            content.examiningDoctor = c.examiner;
            if (!c.picture.isEmpty()) content.signature = QImage(c.picture, QImage::Format_RGB32);
            const auto layout = layoutReport(content, ReportVariant::RecordReport);
            const DrawOp* name = nullptr;
            const DrawOp* sign = nullptr;
            for (const auto& op : layout.ops) {
                if (op.kind == DrawKind::Text && op.x == 13300) name = &op;
                if (op.kind == DrawKind::Picture && op.source == PictureSource::Signature) sign = &op;
            }
            ASSERT_NE(name, nullptr);
            if (c.picture.isEmpty()) {
                EXPECT_EQ(sign, nullptr);
                continue;
            }
            ASSERT_NE(sign, nullptr);
            EXPECT_LE(sign->height, 800);
            EXPECT_LE(sign->x + sign->width, 16600);
            EXPECT_NEAR(double(sign->width) / sign->height / (double(c.picture.width()) / c.picture.height()), 1.0, 0.02);
            const int nameEnd = name->x + reportTextWidth(name->text, name->fontPt);
            if (c.besideName) {
                EXPECT_GE(sign->x, nameEnd);
                EXPECT_LT(sign->y, name->y + 460);  // overlaps the name's line
                EXPECT_GT(sign->y + sign->height, name->y);
            } else {
                EXPECT_EQ(sign->x, 13300);
                EXPECT_LE(sign->y + sign->height, name->y);
            }
        }
    }
}

// The picture rectangle follows the picture box, whatever the picture's own size.
TEST(ReportLayout, pictureRectangleFollowsTheBox) {
    ReportContent c = fullContent(PaperSize::Paper16K, "地址");
    c.pictureBoxWidth = 473;
    c.pictureBoxHeight = 185;
    c.picture = QImage(10, 500, QImage::Format_RGB32);
    c.showLogo = false;
    EXPECT_EQ(describe(layoutReport(c, ReportVariant::RecordReport).ops.back()),
              "picture report (30,2590) 16649x6512");
}

TEST(ReportLayout, multiLineTextsWrapBreakAndPitch) {
    ReportContent c = fullContent(PaperSize::Paper16K, "地址");
    // Typed in a Qt edit box: lone LF breaks; a long line wraps at 74 bytes.
    std::string longLine;
    for (int i = 0; i < 40; ++i) longLine += "肝";
    c.findings = "第一行\n" + longLine;
    c.impression = "";
    const auto l = layoutReport(c, ReportVariant::RecordReport);
    const DrawOp* findings = nullptr;
    const DrawOp* impression = nullptr;
    for (const auto& op : l.ops) {
        if (op.kind == DrawKind::MultiLineText && op.y == 9750) findings = &op;
        if (op.kind == DrawKind::MultiLineText && op.y == 17500) impression = &op;
    }
    ASSERT_TRUE(findings && impression);
    ASSERT_EQ(findings->lines.size(), 3u);
    EXPECT_EQ(findings->lines[0].text, "第一行");
    EXPECT_EQ(gbLength(findings->lines[1].text), 74u);
    EXPECT_EQ(findings->lines[2].text, "肝肝肝");
    EXPECT_EQ(findings->lines[1].y, 9750 + 467);
    EXPECT_EQ(findings->lines[2].y, 9750 + 2 * 467);
    EXPECT_EQ(reportLinePitch(13), 467);  // 13 pt = 458.6 units, plus two 600 dpi dots
    EXPECT_EQ(reportLinePitch(10), 361);
    EXPECT_TRUE(impression->lines.empty());
    // Breaks already in the text are kept, blank lines included.
    EXPECT_EQ(splitReportLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(normalizeLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
}

// Text that runs past the bottom of the printable area continues at the top of a second page;
// everything else stays on the first.
TEST(ReportLayout, remarkRunningOffThePageContinuesOnANewPage) {
    ReportContent c = fullContent(PaperSize::Paper16K, "地址");
    c.remark.clear();
    for (int i = 0; i < 14; ++i) c.remark += "备注第" + std::to_string(i) + "行\r\n";
    const auto l = layoutReport(c, ReportVariant::RecordReport);
    EXPECT_EQ(l.pageCount, 2);
    const DrawOp* remark = nullptr;
    for (const auto& op : l.ops)
        if (op.kind == DrawKind::MultiLineText && op.fontPt == 10) remark = &op;
    ASSERT_TRUE(remark);
    ASSERT_EQ(remark->lines.size(), 14u);
    // 16K: the printable area ends 5 mm above the paper's bottom, at y 25600 from the origin.
    EXPECT_EQ(remark->lines[11].page, 0);
    EXPECT_EQ(remark->lines[11].y, 21010 + 11 * 361);
    EXPECT_EQ(remark->lines[12].page, 1);
    EXPECT_EQ(remark->lines[12].y, 0);
    EXPECT_EQ(remark->lines[13].y, 361);
}

TEST(ReportContent, patientLineLosesSpacesDoctorsKeepThem) {
    AppState state;
    state.reportTitle = "XX医院超声影像报告单";
    state.paperSize = PaperSize::PaperA4;
    state.logoMode = "不显";
    ReportFormTexts f;
    f.name = " 张　三 ";
    f.sex = "男 ";
    f.age = "3 5";
    f.ageUnit = "月";
    f.addressCaption = "床号";
    f.address = "12 床";
    f.department = " 儿科";
    f.findings = "  所见 ";
    f.referringDoctor = "李 医生";
    f.examiningDoctor = " 王医生";
    f.date = QDate(2024, 12, 31);
    const ReportContent c = makeReportContent(f, state, QImage(), QImage());
    EXPECT_EQ(c.name, "张三");
    EXPECT_EQ(c.sex, "男");
    EXPECT_EQ(c.age, "35月");
    EXPECT_EQ(c.address, "12床");
    EXPECT_EQ(c.department, "儿科");
    EXPECT_EQ(c.findings, "  所见 ");
    EXPECT_EQ(c.referringDoctor, "李 医生");
    EXPECT_EQ(c.examiningDoctor, " 王医生");
    EXPECT_EQ(c.paper, PaperSize::PaperA4);
    EXPECT_FALSE(c.showLogo);
    EXPECT_EQ(formatReportDate(c.date), "2024年12月31日");
    EXPECT_EQ(formatReportDate(QDate(2024, 3, 5)), "2024年3月5日");
    EXPECT_EQ(formatReportDate(QDate()), "");
}

}  // namespace
}  // namespace usws
