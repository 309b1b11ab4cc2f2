// ReportPrinter: the page drawn into a real PDF, read back with poppler's pdftotext / pdftoppm.
#include <QFile>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/ReportPrinter.h"
#include "support/TestSupport.h"

namespace usws {
namespace {

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;  // points from the page's top-left corner
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<Word> words;
};

std::vector<PdfPage> readBoxes(const std::string& pdf) {
    QProcess p;
    p.start("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<PdfPage> pages;
    static const QRegularExpression pageRe(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const QRegularExpression wordRe(
        R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
    for (const QString& line : html.split('\n')) {
        if (auto m = pageRe.match(line); m.hasMatch()) pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        if (auto m = wordRe.match(line); m.hasMatch() && !pages.empty())
            pages.back().words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                                          m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return pages;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

ReportContent sampleContent(PaperSize paper) {
    ReportContent c;
    c.title = "澄影医院超声影像报告单";
    c.paper = paper;
    c.showLogo = true;
    c.logo = QImage(60, 60, QImage::Format_RGB32);
    c.logo.fill(QColor(0, 0, 255));
    c.name = "张三";
    c.sex = "男";
    c.age = "35岁";
    c.addressCaption = "住院号";
    c.address = "A12345";
    c.department = "内科";
    c.findings = "肝脏形态大小正常，包膜光整。\r\n胆囊大小正常，壁光滑。";
    c.impression = "1.肝胆未见明显异常";
    c.remark = "本报告仅供临床参考";
    c.date = QDate(2024, 3, 5);
    c.referringDoctor = "李医生";
    c.examiningDoctor = "王医生";
    c.picture = QImage(640, 480, QImage::Format_RGB32);
    c.picture.fill(QColor(255, 0, 0));
    return c;
}

constexpr double kPtPerUnit = 72.0 / 2540.0;
// The face's ascent as recorded in the PDF font descriptor, in em; pdftotext puts a word's yMin there.
constexpr double kFontAscentEm = 1.152;

class PrintPdf : public test::TempDirTest {};

// Every text of the layout is found in the PDF at its position: x at the left of its first glyph,
// the baseline 0.88 em below the layout's y. Tolerance: half a point.
TEST_F(PrintPdf, textsLandAtTheLayoutPositions) {
    for (auto paper : {PaperSize::Paper16K, PaperSize::PaperA4}) {
        const ReportContent c = sampleContent(paper);
        const std::string pdf = path(paper == PaperSize::PaperA4 ? "a4.pdf" : "16k.pdf");
        ASSERT_TRUE(writeReportPdf(pdf, c, ReportVariant::DiagnosisReport));
        const auto pages = readBoxes(pdf);
        ASSERT_EQ(pages.size(), 1u);
        const ReportLayout layout = layoutReport(c, ReportVariant::DiagnosisReport);
        EXPECT_NEAR(pages[0].width, layout.page.paperWidth * kPtPerUnit, 0.5);
        EXPECT_NEAR(pages[0].height, layout.page.paperHeight * kPtPerUnit, 0.5);

        struct Expect {
            std::string text;
            int x, y;
            double pt;
        };
        std::vector<Expect> expected;
        for (const auto& op : layout.ops) {
            if (op.kind == DrawKind::Text && !op.text.empty()) expected.push_back({op.text, op.x, op.y, op.fontPt});
            for (const auto& l : op.lines) expected.push_back({l.text, op.x, l.y, op.fontPt});
        }
        ASSERT_GE(expected.size(), 25u);
        for (const auto& e : expected) {
            const double x = (layout.page.originX + e.x) * kPtPerUnit;
            const double baseline = (layout.page.originY + e.y + 0.88 * e.pt / kPtPerUnit) * kPtPerUnit;
            const double yMin = baseline - kFontAscentEm * e.pt;
            const QString want = QString::fromStdString(e.text);
            const Word* found = nullptr;
            for (const auto& w : pages[0].words)
                if (std::abs(w.xMin - x) < 0.5 && std::abs(w.yMin - yMin) < 0.5) found = &w;
            ASSERT_TRUE(found) << e.text << " not found at " << x << "," << yMin;
            EXPECT_EQ(found->text.toStdString(), e.text);
        }
    }
}

// The PDF's text, as a viewer's search or an archive's index reads it, is the report's text: every
// kind of field, characters that share a glyph with a radical (见 女 大 血 月), full-width
// punctuation that shares one with a symbol (／ ～), and characters of GB18030's four-byte range:
// 䶮 (U+4DAE) and 𬌗 (U+2C317), which lies beyond U+FFFF, where Qt's writer maps no glyph to text,
// in the title (bold face), a name and the findings. pdftotext -raw reads in drawing order, which is the
// layout's order.
TEST_F(PrintPdf, textLayerIsTheTextDrawn) {
    ReportContent c = sampleContent(PaperSize::Paper16K);
    c.title = "澄影医院𬌗学超声影像报告单";
    c.name = "刘䶮𬌗";
    c.sex = "女";
    c.age = "35岁";
    c.addressCaption = "住院号";
    c.address = "ZY-2024／0305～1";
    c.department = "妇产科";
    c.findings = "超声所见：子宫大小正常，肌层回声均匀，未见明显血流信号异常。\r\n"
                 "双侧卵巢可见，左侧卵巢大小约3.2×2.1cm，月经周期第12天。\r\n"
                 "Ａ型腹部CDFI：门静脉流速18cm/s，长轴见“鱼”形回声、风险高于1％。\r\n"
                 "颞下颌关节咬𬌗时回声未见异常。";
    c.impression = "1.子宫及双附件未见明显异常\r\n2.请结合临床（复查）";
    c.remark = "备注：大便、血常规、月经史见附页；车马费自理。";
    c.date = QDate(2024, 12, 31);
    c.referringDoctor = "龙飞";
    c.examiningDoctor = "黄齐鸟";
    for (auto variant : {ReportVariant::DiagnosisReport, ReportVariant::RecordReport}) {
        const std::string pdf = path("text.pdf");
        ASSERT_TRUE(writeReportPdf(pdf, c, variant));
        QString want;
        for (const auto& op : layoutReport(c, variant).ops) {
            if (op.kind == DrawKind::Text) want += QString::fromStdString(op.text);
            for (const auto& l : op.lines) want += QString::fromStdString(l.text);
        }
        QString got = run("pdftotext", {"-raw", "-enc", "UTF-8", QString::fromStdString(pdf), "-"});
        static const QRegularExpression space(R"(\s+)");
        want.remove(space);
        got.remove(space);
        ASSERT_EQ(got.toStdString(), want.toStdString());
    }
}

TEST_F(PrintPdf, fontIsEmbeddedSerifCjk) {
    const std::string pdf = path("f.pdf");
    ASSERT_TRUE(writeReportPdf(pdf, sampleContent(PaperSize::Paper16K), ReportVariant::RecordReport));
    const QString fonts = run("pdffonts", {QString::fromStdString(pdf)});
    // The report's own copy of Noto Serif CJK SC (one code point per glyph), not the system's.
    EXPECT_TRUE(fonts.contains("UswsReportSerif-Bold")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("UswsReportSerif-Regular")) << fonts.toStdString();
    for (const QString& line : fonts.split('\n').mid(2))
        if (!line.trimmed().isEmpty()) { EXPECT_TRUE(line.contains(" yes ")) << "not embedded: " << line.toStdString(); }
}

// The rendered page shows the picture (red) and the logo (blue) in their rectangles and the
// underlines in black, at 100 dpi.
TEST_F(PrintPdf, pictureLogoAndUnderlinesOnTheRenderedPage) {
    const ReportContent c = sampleContent(PaperSize::Paper16K);
    const std::string pdf = path("r.pdf");
    ASSERT_TRUE(writeReportPdf(pdf, c, ReportVariant::RecordReport));
    QProcess p;
    p.start("pdftoppm", {"-r", "100", "-png", "-singlefile", QString::fromStdString(pdf), QString::fromStdString(path("r"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage img(QString::fromStdString(path("r.png")));
    ASSERT_FALSE(img.isNull());
    const ReportLayout l = layoutReport(c, ReportVariant::RecordReport);
    auto px = [&](int ux, int uy) {
        return img.pixelColor(static_cast<int>((l.page.originX + ux) * 100 / 2540.0),
                              static_cast<int>((l.page.originY + uy) * 100 / 2540.0));
    };
    auto isRed = [](QColor q) { return q.red() > 200 && q.green() < 60 && q.blue() < 60; };
    auto isBlue = [](QColor q) { return q.blue() > 200 && q.red() < 60 && q.green() < 60; };
    auto isDark = [](QColor q) { return q.lightness() < 100; };
    auto isWhite = [](QColor q) { return q.lightness() > 240; };
    EXPECT_TRUE(isRed(px(30 + 200, 2590 + 200)));
    EXPECT_TRUE(isRed(px(30 + 16614 - 200, 2590 + 6476 - 200)));
    EXPECT_TRUE(isWhite(px(30 + 8000, 2590 + 6476 + 200)));  // below the picture
    EXPECT_TRUE(isBlue(px(750, -200 + 750)));
    EXPECT_TRUE(isDark(px(2000, 2430)));    // name underline
    EXPECT_TRUE(isDark(px(12000, 2430)));   // address underline (6-byte caption: 10664 to 13464)
    EXPECT_TRUE(isWhite(px(4400, 2430)));   // between the name and sex underlines
    EXPECT_TRUE(isDark(px(15000, 23710)));  // examining doctor's underline
}

// Each press is one job on the worker thread; jobs finish in press order, each with its own page.
TEST_F(PrintPdf, jobsRunOneAfterAnotherOnTheWorker) {
    ReportPrinter printer;
    printer.setPdfOutput(path("job%n.pdf"));
    QSignalSpy spy(&printer, &ReportPrinter::jobFinished);
    ReportContent a = sampleContent(PaperSize::Paper16K);
    ReportContent b = sampleContent(PaperSize::PaperA4);
    a.name = "甲某";
    b.name = "乙某";
    const int ja = printer.print(a, ReportVariant::DiagnosisReport);
    const int jb = printer.print(b, ReportVariant::RecordReport);
    a.name = "改后";  // the job prints what the form held at the press
    printer.waitForJobs();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), ja);
    EXPECT_EQ(spy.at(1).at(0).toInt(), jb);
    EXPECT_EQ(spy.at(0).at(1).value<PrintOutcome>(), PrintOutcome::Printed);
    const auto pa = readBoxes(path("job" + std::to_string(ja) + ".pdf"));
    const auto pb = readBoxes(path("job" + std::to_string(jb) + ".pdf"));
    ASSERT_EQ(pa.size(), 1u);
    ASSERT_EQ(pb.size(), 1u);
    auto has = [](const PdfPage& page, const QString& t) {  // whole words only
        for (const auto& w : page.words)
            if (w.text == t) return true;
        return false;
    };
    EXPECT_TRUE(has(pa[0], "甲某"));
    EXPECT_TRUE(has(pb[0], "乙某"));
    EXPECT_NEAR(pb[0].height, 841.9, 0.5);  // A4
}

TEST_F(PrintPdf, unwritableTargetIsAFailureNotASilentSuccess) {
    ReportPrinter printer;
    printer.setPdfOutput(path("no/such/folder/x.pdf"));
    QSignalSpy spy(&printer, &ReportPrinter::jobFinished);
    printer.print(sampleContent(PaperSize::Paper16K), ReportVariant::RecordReport);
    printer.waitForJobs();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).value<PrintOutcome>(), PrintOutcome::Failed);
}

TEST_F(PrintPdf, withoutAnyPrinterTheJobSaysSo) {
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer; no page is wasted";
    ReportPrinter printer;
    QSignalSpy spy(&printer, &ReportPrinter::jobFinished);
    printer.print(sampleContent(PaperSize::Paper16K), ReportVariant::RecordReport);
    printer.waitForJobs();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).value<PrintOutcome>(), PrintOutcome::NoPrinter);
}

// A remark long enough to reach the bottom continues on a second page.
TEST_F(PrintPdf, overflowingTextGetsASecondPage) {
    ReportContent c = sampleContent(PaperSize::Paper16K);
    c.remark.clear();
    for (int i = 0; i < 14; ++i) c.remark += "备注第" + std::to_string(i) + "行\r\n";
    const std::string pdf = path("o.pdf");
    ASSERT_TRUE(writeReportPdf(pdf, c, ReportVariant::RecordReport));
    const auto pages = readBoxes(pdf);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[1].words.size(), 2u);
    EXPECT_EQ(pages[1].words[0].text.toStdString(), "备注第12行");
}

}  // namespace
}  // namespace usws
