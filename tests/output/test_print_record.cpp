// The record page's report from a filed examination: the values as the 记录 page shows them, and
// `uswsctl print` turning a filed examination into a PDF.
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPrinterInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "output/ReportPrinter.h"
#include "output/ReportRecord.h"
#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "support/TestSupport.h"

namespace usws {
namespace {

// Each row gives the three stored codes and the texts expected for them; the last row's codes (0,
// 7, 9) match no other row and expect an empty sex, "岁" and "地址".
TEST(ReportRecord, fieldsAsTheRecordPageShowsThem) {
    struct Case {
        int sex, ageUnit, addressKind;
        const char *sexText, *unit, *caption;
    };
    const Case cases[] = {{1, 0, 0, "男", "岁", "地址"},   {2, 1, 1, "女", "月", "住院号"},
                          {2, 2, 2, "女", "天", "门诊号"}, {1, 0, 3, "男", "岁", "床号"},
                          {1, 0, 4, "男", "岁", "部位"},   {0, 7, 9, "", "岁", "地址"}};
    for (const auto& c : cases) {
        records::ExamRecord r;
        r.sex = c.sex;
        r.ageUnit = c.ageUnit;
        r.addressKind = c.addressKind;
        r.age = "3";
        // The time of day is set only so that the check below shows `date` keeps the calendar day
        // alone.
        r.time = QDateTime(QDate(2024, 3, 5), QTime(8, 5, 9));
        const ReportFormTexts f = recordFormTexts(r);
        EXPECT_EQ(f.sex, c.sexText) << c.sex;
        EXPECT_EQ(f.ageUnit, c.unit) << c.ageUnit;
        EXPECT_EQ(f.addressCaption, c.caption) << c.addressKind;
        EXPECT_EQ(f.date, QDate(2024, 3, 5));
    }
    // Empty bytes and bytes that do not decode as a JPEG both give a null image rather than a
    // broken picture.
    EXPECT_TRUE(recordPicture("").isNull());
    EXPECT_TRUE(recordPicture("not a jpeg").isNull());
}

class PrintCommand : public test::TempDirTest {
protected:
    // A solid 918×358 image, JPEG-encoded in memory, so the rendered page can be checked for its
    // colour.
    static std::string jpeg(QColor colour) {
        QImage img(918, 358, QImage::Format_RGB32);
        img.fill(colour);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter(&buf, "jpeg").write(img);
        return bytes.toStdString();
    }
    // Waits up to 60 s for `uswsctl print`, copies its standard error into `err` when one is
    // given, and returns the exit code.
    int run(const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(USWS_BINARY_DIR "/uswsctl"), QStringList{"print"} + args);
        p.waitForFinished(60000);
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
};

TEST_F(PrintCommand, filedExaminationToPdf) {
    if (!QFile::exists(QStringLiteral(USWS_BINARY_DIR "/uswsctl"))) GTEST_SKIP() << "uswsctl not built";
    const std::string db = path("诊断.edb");
    ASSERT_TRUE(records::RecordEngine::create(db));
    {
        records::RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        records::ExamRecord r;
        r.name = "赵六";
        r.sex = 2;
        r.age = "41";
        r.addressKind = 1;
        r.address = "A12345";
        r.department = "妇科";
        r.findings = "子宫大小正常。";
        r.referrer = "李医生";
        r.examiner = "王医生";
        r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        r.picture = jpeg(Qt::red);
        // Filing must give a non-negative examination number; the test then reaches the record by
        // its row.
        ASSERT_GE(records::fileExamination(*store.exam(), r)->examination, 0);
    }
    // Rows: 0 the year folder, 1 the month folder, 2 the examination.
    const QString pdf = QString::fromStdString(path("r.pdf"));
    // The title is given with a space, and the text check below looks for it without one.
    ASSERT_EQ(run({QString::fromStdString(db), "2", "--pdf", pdf, "--a4", "--title", "某某医院 超声报告"}), 0);
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    text.waitForFinished(30000);
    // Qt's text layer gives some ideographs as Kangxi radicals (女 as U+2F25); NFKC undoes that.
    const QString t = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // "41岁" joins the age to the default unit, and "住院号" is the caption for addressKind 1, as in
    // the table test above.
    for (const char* s : {"某某医院超声报告", "赵六", "女", "41岁", "住院号", "妇科", "2024年3月5日"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("(A4)"));
    // The stored picture is on the page, in its rectangle.
    QProcess ppm;
    ppm.start("pdftoppm", {"-r", "50", "-png", "-singlefile", pdf, QString::fromStdString(path("r"))});
    ppm.waitForFinished(30000);
    const QImage page(QString::fromStdString(path("r.png")));
    ASSERT_FALSE(page.isNull());
    // Midpoint of 1800..8000 by 2100..5800, at 2540 units to the inch and 50 dpi: 4900·50/2540
    // gives x 96 and 3950·50/2540 gives y 77.
    const QColor mid = page.pixelColor(static_cast<int>((1800 + 8000) * 50 / 2540.0), static_cast<int>((2100 + 5800) * 50 / 2540.0));
    // The limits leave room for JPEG and rasterising drift around pure red.
    EXPECT_GT(mid.red(), 200);
    EXPECT_LT(mid.green(), 60);

    QString err;
    EXPECT_EQ(run({QString::fromStdString(db), "1", "--pdf", pdf}, &err), 1);  // a month folder
    EXPECT_TRUE(err.contains(QStringLiteral("不是检查记录"))) << err.toStdString();
    // A row past the last one fails like a folder row, with exit code 1.
    EXPECT_EQ(run({QString::fromStdString(db), "9", "--pdf", pdf}, &err), 1);
    // A row that is not a number gives 2, which tells bad arguments apart from a record that
    // cannot be printed.
    EXPECT_EQ(run({QString::fromStdString(db), "x2", "--pdf", pdf}, &err), 2);
    // No --pdf: the default printer (tests/ui/test_cups_print.cpp prints on a real queue); a
    // machine without one is told so.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        EXPECT_EQ(run({QString::fromStdString(db), "2"}, &err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("没有可用的默认打印机"))) << err.toStdString();
    }
    // Asking for both a PDF and a printer is refused as bad arguments.
    EXPECT_EQ(run({QString::fromStdString(db), "2", "--pdf", pdf, "--printer", "甲"}, &err), 2);  // one or the other
    // A database file that does not exist gives 1.
    EXPECT_EQ(run({QString::fromStdString(path("无.edb")), "2", "--pdf", pdf}, &err), 1);
}

}  // namespace
}  // namespace usws
