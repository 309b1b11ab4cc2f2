// The .xls writer, read back by libfreexl: small files (mini stream), long shared-string tables
// split over CONTINUE records, files large enough for DIFAT sectors, several sheets.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

#include <random>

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

// --- a picture on a sheet, read back record by record ---

struct BiffRecord {
    unsigned id;
    std::string data;
};
std::vector<BiffRecord> biffRecords(const std::string& stream) {
    std::vector<BiffRecord> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned id = std::uint8_t(stream[at]) | std::uint8_t(stream[at + 1]) << 8;
        const std::size_t n = std::uint8_t(stream[at + 2]) | std::uint8_t(stream[at + 3]) << 8;
        out.push_back({id, stream.substr(at + 4, n)});
        at += 4 + n;
    }
    return out;
}
unsigned le(const std::string& s, std::size_t at, int bytes) {
    unsigned v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = v << 8 | std::uint8_t(s.at(at + std::size_t(b)));
    return v;
}
// An OfficeArt record inside s at `at`: instance, type and body.
struct Art {
    unsigned instance = 0, type = 0;
    std::string body;
};
std::vector<Art> artChildren(const std::string& s) {
    std::vector<Art> out;
    for (std::size_t at = 0; at + 8 <= s.size();) {
        const unsigned len = le(s, at + 4, 4);
        EXPECT_LE(at + 8 + len, s.size()) << "a record runs past its container";
        out.push_back({le(s, at, 2) >> 4, le(s, at + 2, 2), s.substr(at + 8, len)});
        at += 8 + len;
    }
    return out;
}
const Art* child(const std::vector<Art>& v, unsigned type) {
    for (const Art& a : v)
        if (a.type == type) return &a;
    return nullptr;
}

TEST_F(XlsWriterTest, PictureIsStoredAsAnOfficeArtDrawingOfItsSheet) {
    // A PNG larger than one record (noise does not compress).
    QImage image(160, 120, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, rng() & 0xFFFFFF);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const std::string png(bytes.constData(), std::size_t(bytes.size()));
    ASSERT_GT(png.size(), 20000u);

    Workbook wb;
    const int plain = wb.addSheet("表");
    const int withPicture = wb.addSheet("图");
    wb.setText(plain, 0, 0, "甲");
    wb.setText(withPicture, 0, 0, "乙");
    wb.setColumnWidth(withPicture, 1, 10);  // 80 px; the others 64 px
    wb.setPicture(withPicture, 2, 1, 300, 100, png);

    // The cells still read back in an independent reader.
    auto back = roundTrip(wb);
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[0].cells[0][0], "甲");
    EXPECT_EQ(back.sheets[1].cells[0][0], "乙");

    const auto records = biffRecords(wb.workbookStream());
    for (const auto& r : records) EXPECT_LE(r.data.size(), 8224u) << std::hex << r.id;
    // The drawing group: in the globals, continued over CONTINUE records, holding the PNG itself.
    std::string group;
    std::size_t i = 0;
    while (i < records.size() && records[i].id != 0x00EB) ++i;
    ASSERT_LT(i, records.size());
    for (group = records[i++].data; i < records.size() && records[i].id == 0x003C; ++i) group += records[i].data;
    const auto top = artChildren(group);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0].type, 0xF000u);
    const auto dgg = artChildren(top[0].body);
    ASSERT_NE(child(dgg, 0xF006), nullptr);
    const Art* store = child(dgg, 0xF001);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->instance, 1u);
    const auto entries = artChildren(store->body);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, 0xF007u);
    EXPECT_EQ(entries[0].instance, 6u);  // PNG
    const auto blip = artChildren(entries[0].body.substr(36));
    ASSERT_EQ(blip.size(), 1u);
    EXPECT_EQ(blip[0].type, 0xF01Eu);
    EXPECT_EQ(blip[0].body.substr(17), png);
    EXPECT_EQ(entries[0].body.substr(2, 16), blip[0].body.substr(0, 16));  // one id for both

    // Each sheet's records from its BOF: only the second has a drawing, followed by a picture object.
    std::vector<std::vector<BiffRecord>> sheets;
    for (const auto& r : records) {
        if (r.id == 0x0809 && le(r.data, 2, 2) == 0x0010) sheets.emplace_back();
        if (!sheets.empty()) sheets.back().push_back(r);
    }
    ASSERT_EQ(sheets.size(), 2u);
    auto find = [](const std::vector<BiffRecord>& v, unsigned id) {
        for (std::size_t k = 0; k < v.size(); ++k)
            if (v[k].id == id) return int(k);
        return -1;
    };
    EXPECT_EQ(find(sheets[0], 0x00EC), -1);
    const int at = find(sheets[1], 0x00EC);
    ASSERT_GE(at, 0);
    ASSERT_LT(std::size_t(at + 1), sheets[1].size());
    EXPECT_EQ(sheets[1][std::size_t(at + 1)].id, 0x005Du);
    EXPECT_EQ(le(sheets[1][std::size_t(at + 1)].data, 4, 2), 8u);  // a picture object
    EXPECT_LT(at, find(sheets[1], 0x023E));                       // before the window settings
    const auto dg = artChildren(sheets[1][std::size_t(at)].data);
    ASSERT_EQ(dg.size(), 1u);
    ASSERT_EQ(dg[0].type, 0xF002u);
    const auto drawingParts = artChildren(dg[0].body);
    const Art* shapes = child(drawingParts, 0xF003);
    ASSERT_NE(shapes, nullptr);
    const auto containers = artChildren(shapes->body);
    ASSERT_EQ(containers.size(), 2u);
    const auto frame = artChildren(containers[1].body);
    const Art* options = child(frame, 0xF00B);
    const Art* anchor = child(frame, 0xF010);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(le(options->body, 0, 2), 0x4104u);  // the picture, by its place in the store
    EXPECT_EQ(le(options->body, 2, 4), 1u);
    // 300 px from column 1: 80 + 64 + 64 px, then 92 px, which passes column 4 (64 px) by 28 px:
    // the corner is in column 5 at 28/64. 100 px from row 2: five rows of 19 px and 5/19 of the next.
    const std::vector<unsigned> corners{1, 0, 2, 0, 5, 28 * 1024 / 64, 7, 5 * 256 / 19};
    std::vector<unsigned> got;
    for (int k = 0; k < 8; ++k) got.push_back(le(anchor->body, 2 + 2 * std::size_t(k), 2));
    EXPECT_EQ(got, corners);
}

}  // namespace
}  // namespace usws::xls
