// The .xls writer, read back by libfreexl: small files (mini stream), long shared-string tables
// split over CONTINUE records, files large enough for DIFAT sectors, several sheets.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>
#include <string>

#include "common/AtomicFile.h"
#include "output/XlsCompoundFile.h"
#include "output/XlsWriter.h"
#include "output/test_xls_support.h"
#include "support/TestSupport.h"

namespace usws::xls {
namespace {

class XlsWriterTest : public test::TempDirTest {
protected:
    test::ReadWorkbook roundTrip(const Workbook& wb, const std::string& name = "t.xls") {
        std::string p = path(name);
        EXPECT_TRUE(writeFileAtomically(p, wb.fileBytes()));
        auto back = test::readWorkbook(p);
        EXPECT_EQ(back.status, FREEXL_OK);
        EXPECT_EQ(back.problem, "");
        return back;
    }
};

TEST_F(XlsWriterTest, SmallWorkbookInTheMiniStream) {
    Workbook wb;
    int s = wb.addSheet("Sheet1");
    const std::vector<std::string> texts = {"日期", "name", "Müller", "𠀀𪚥 outside the BMP", "a\r\nb", "€"};
    for (int c = 0; c < static_cast<int>(texts.size()); ++c) wb.setText(s, 0, c, texts[static_cast<std::size_t>(c)]);
    wb.setText(s, 2, 1, "第三行");
    wb.setText(s, 2, 3, "");  // stays empty
    wb.setColumnWidth(s, 0, 20);
    ASSERT_LT(wb.workbookStream().size(), 4096u);

    auto back = roundTrip(wb);
    EXPECT_EQ(back.biffVersion, FREEXL_BIFF_VER_8);
    EXPECT_EQ(back.codePage, FREEXL_BIFF_UTF16LE);
    ASSERT_EQ(back.sheets.size(), 1u);
    const auto& sh = back.sheets[0];
    EXPECT_EQ(sh.name, "Sheet1");
    ASSERT_EQ(sh.rows, 3u);
    ASSERT_EQ(sh.columns, texts.size());
    for (std::size_t c = 0; c < texts.size(); ++c) EXPECT_EQ(sh.cells[0][c], texts[c]) << c;
    for (std::size_t c = 0; c < texts.size(); ++c) EXPECT_EQ(sh.cells[1][c], std::nullopt) << c;
    EXPECT_EQ(sh.cells[2][1], "第三行");
    EXPECT_EQ(sh.cells[2][3], std::nullopt);
}

TEST_F(XlsWriterTest, EmptySheetAndRepeatedCell) {
    Workbook wb;
    int s = wb.addSheet("空");
    wb.setText(s, 0, 0, "旧");
    wb.setText(s, 0, 0, "新");
    wb.addSheet("Sheet2");
    auto back = roundTrip(wb);
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[0].name, "空");
    EXPECT_EQ(back.sheets[0].cells[0][0], "新");
    EXPECT_EQ(back.sheets[1].rows, 0u);
}

// Strings that cross the 8224-byte record limit, in both character widths, and more strings than a
// single record holds. (libfreexl follows a string into one CONTINUE record only, so no string here
// is longer than one record; the writer itself splits over as many records as needed.)
TEST_F(XlsWriterTest, SharedStringsSplitOverContinueRecords) {
    Workbook wb;
    int s = wb.addSheet("Sheet1");
    std::string chinese;
    for (int i = 0; i < 4000; ++i) chinese += i % 2 ? "声" : "超";
    const std::string latin(8000, 'x');
    const std::string mixed = std::string(4109, 'a') + "超声";  // the wide part begins near a boundary
    std::vector<std::string> expected;
    for (int r = 0; r < 3000; ++r) expected.push_back("第" + std::to_string(r) + "行，诊断文字");
    expected[100] = chinese;
    expected[101] = latin;
    expected[102] = mixed;
    expected[103] = chinese + "尾";
    expected[2000] = "a\r\nb\tc";
    for (int r = 0; r < static_cast<int>(expected.size()); ++r) {
        wb.setText(s, r, 0, expected[static_cast<std::size_t>(r)]);
        wb.setText(s, r, 1, "重复的文字");  // shared: one string, many uses
    }
    auto back = roundTrip(wb);
    ASSERT_EQ(back.sheets.size(), 1u);
    ASSERT_EQ(back.sheets[0].rows, expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(back.sheets[0].cells[r][0], expected[r]) << r;
        ASSERT_EQ(back.sheets[0].cells[r][1], "重复的文字") << r;
    }
}

TEST(XlsCellText, CutToTheCellLimitBetweenCharacters) {
    std::string outside;
    for (int i = 0; i < 20000; ++i) outside += "𠀀";  // two UTF-16 units each
    EXPECT_EQ(cellText(std::string(40000, 'y')), std::u16string(kMaxCellChars, u'y'));
    std::u16string cut;
    for (std::size_t i = 0; i < kMaxCellChars / 2; ++i) cut += u"𠀀";
    EXPECT_EQ(cellText(outside), cut);
    EXPECT_EQ(cellText("a𠀀\xFF"), u"a𠀀\uFFFD");
}

// A full sheet of 65536 rows makes the allocation table outgrow the 109 entries of the header.
TEST_F(XlsWriterTest, FullSheetNeedsDifatSectors) {
    Workbook wb;
    int s = wb.addSheet("Sheet1");
    for (int r = 0; r < kMaxRows; ++r)
        for (int c = 0; c < 10; ++c) wb.setText(s, r, c, c == 0 ? std::to_string(r) : "科室" + std::to_string(c));
    wb.setText(s, kMaxRows, 0, "beyond the last row");  // ignored
    std::string bytes = wb.fileBytes();
    ASSERT_GT(bytes.size(), 109u * 128 * 512);
    auto back = roundTrip(wb);
    ASSERT_EQ(back.sheets.size(), 1u);
    const auto& sh = back.sheets[0];
    ASSERT_EQ(sh.rows, static_cast<unsigned>(kMaxRows));
    for (int r : {0, 1, 4095, 30000, kMaxRows - 1}) {
        EXPECT_EQ(sh.cells[static_cast<std::size_t>(r)][0], std::to_string(r));
        EXPECT_EQ(sh.cells[static_cast<std::size_t>(r)][9], "科室9");
    }
}

TEST(XlsCompoundFile, HeaderAndSectorLayout) {
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 5000u, 70000u}) {
        SCOPED_TRACE(size);
        std::string f = compoundFileWithStream(u"Workbook", std::string(size, 'z'));
        ASSERT_GE(f.size(), 512u * 3);
        EXPECT_EQ(f.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        EXPECT_EQ(f.size() % 512, 0u);
    }
}

// Exported files must not change by a byte when the writer is reworked for speed: each workbook's
// SHA-256 is the one the writer gave before, checked here for a tiny file (mini stream), one with
// sheets, widths, cells out of order, repeats, bytes that are not UTF-8 and strings split over
// CONTINUE records, and a large one with many shared strings.
TEST(XlsWriterBytes, WorkbooksKeepTheirBytes) {
    const std::function<void(Workbook&)> tiny = [](Workbook& wb) {
        int s = wb.addSheet("Sheet1");
        wb.setText(s, 0, 0, "日期");
        wb.setText(s, 0, 1, "name");
        wb.setText(s, 1, 0, "2024年3月5日9时7分");
    };
    const std::function<void(Workbook&)> mixed = [](Workbook& wb) {
        int a = wb.addSheet("Sheet1"), b = wb.addSheet("第二页"), c = wb.addSheet("Empty");
        (void)c;
        wb.setColumnWidth(a, 9, 40);
        wb.setColumnWidth(a, 0, 22);
        wb.setText(a, 3, 2, "later row first");
        wb.setText(a, 0, 0, "日期");
        wb.setText(a, 0, 1, "姓名");
        wb.setText(a, 1, 1, "张三");
        wb.setText(a, 1, 1, "李四");  // the cell keeps this one
        wb.setText(a, 2, 0, "a\xFF");
        wb.setText(a, 2, 1, "a\xFE");  // the same text as the cell before once read
        wb.setText(a, 2, 2, "𠀀 four bytes");
        wb.setText(a, 2, 3, "Café");
        wb.setText(a, 2, 4, "");
        std::string longChinese;
        for (int i = 0; i < 5000; ++i) longChinese += "超";
        wb.setText(a, 4, 0, longChinese);
        wb.setText(a, 4, 1, std::string(9000, 'x'));
        for (int r = 0; r < 40; ++r) wb.setText(b, r, r % 7, "第" + std::to_string(r) + "行");
    };
    const std::function<void(Workbook&)> large = [](Workbook& wb) {
        int s = wb.addSheet("Sheet1");
        for (int r = 0; r < 20000; ++r) {
            wb.setText(s, r, 0, "2020年1月" + std::to_string(r % 28 + 1) + "日" + std::to_string(r) + "秒");
            wb.setText(s, r, 1, r % 3 ? "内科" : "外科");
            wb.setText(s, r, 2, "病人" + std::to_string(r % 700));
        }
    };
    const struct {
        const char* what;
        const std::function<void(Workbook&)>& build;
        const char* sha256;
    } cases[] = {
        {"tiny", tiny, "db4e310f61ee00a88c2a5809c58c2c2d81b46d49ea86251150d8c725838b8a96"},
        {"mixed", mixed, "1c489522b16698bae56e67112c3ccc69188334193a67456179451b4f83f019cd"},
        {"large", large, "008cf0c33b5ffa2726c90a3a6c7c208e9cd5b9eae09f914df9b05a1d166fa9a2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook wb;
        c.build(wb);
        const std::string bytes = wb.fileBytes();
        EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                           QCryptographicHash::Sha256)
                      .toHex()
                      .toStdString(),
                  c.sha256);
    }
}

}  // namespace
}  // namespace usws::xls
