// completePdfTextLayer on PDFs that Qt's writer made: characters beyond U+FFFF read back only when
// the texts given are the texts drawn, in their order; any other account leaves the PDF untouched.
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/PdfTextLayer.h"
#include "output/ReportPrinter.h"
#include "support/TestSupport.h"

namespace usws {
namespace {

QFont face() {
    QFont f(reportFontFamily());
    f.setPixelSize(400);
    f.setKerning(false);
    return f;
}

// Each text on a line of its own, in the order given.
QByteArray drawPdf(const std::vector<QString>& texts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(1200);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&pdf);
    p.setFont(face());
    int y = 600;
    for (const QString& t : texts) {
        p.drawText(QPointF(300, y), t);
        y += 600;
    }
    p.end();
    return bytes;
}

class PdfTextLayer : public test::TempDirTest {
protected:
    std::string save(const QByteArray& bytes, const std::string& name) {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    QString text(const QByteArray& pdf) {
        QProcess p;
        p.start("pdftotext", {"-raw", "-enc", "UTF-8", QString::fromStdString(save(pdf, "t.pdf")), "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(R"(\s+)"));
    }
    QImage render(const QByteArray& pdf, const std::string& name) {
        QProcess p;
        p.start("pdftoppm", {"-r", "100", "-png", "-singlefile", QString::fromStdString(save(pdf, name + ".pdf")),
                             QString::fromStdString(path(name))});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QImage(QString::fromStdString(path(name + ".png")));
    }
};

TEST_F(PdfTextLayer, charactersBeyondTheBmpReadBackOnlyFromTheTextsDrawn) {
    struct Case {
        const char* what;
        std::vector<QString> told;  // the texts handed over as drawn
        bool completed;
    };
    // 𬌗 U+2C317, 𬘬 U+2C62C: both in the report face.
    const std::vector<QString> drawn{QStringLiteral("咬𬌗𬘬学"), QStringLiteral("刘䶮𬌗")};
    const Case cases[] = {
        {"the texts drawn", drawn, true},
        // Same places for every glyph Qt mapped; only the outlines tell 𬌗 from 𬘬.
        {"two characters beyond U+FFFF swapped", {QStringLiteral("咬𬘬𬌗学"), QStringLiteral("刘䶮𬌗")}, false},
        {"texts in another order", {drawn[1], drawn[0]}, false},
        {"a text left out", {drawn[0]}, false},
    };
    const QByteArray original = drawPdf(drawn);
    ASSERT_FALSE(text(original).contains(QStringLiteral("𬌗")));  // what Qt writes by itself
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray pdf = original;
        std::string why;
        const bool ok = completePdfTextLayer(pdf, {DrawnFace{QRawFont::fromFont(face()), c.told}}, &why);
        EXPECT_EQ(ok, c.completed) << why;
        if (!c.completed) {
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(pdf, original);
            continue;
        }
        EXPECT_EQ(text(pdf).toStdString(), (drawn[0] + drawn[1]).toStdString());
        const QImage before = render(original, "before");
        const QImage after = render(pdf, "after");
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(before, after);
    }
}

// Nothing beyond U+FFFF drawn: the PDF stays byte for byte what Qt wrote.
TEST_F(PdfTextLayer, pdfWithoutSuchCharactersIsLeftAsWritten) {
    const std::vector<QString> drawn{QStringLiteral("超声所见"), QStringLiteral("刘䶮")};
    const QByteArray original = drawPdf(drawn);
    QByteArray pdf = original;
    EXPECT_TRUE(completePdfTextLayer(pdf, {DrawnFace{QRawFont::fromFont(face()), drawn}}));
    EXPECT_EQ(pdf, original);
}

}  // namespace
}  // namespace usws
