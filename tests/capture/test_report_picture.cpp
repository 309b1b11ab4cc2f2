// The report picture: fitting, placing two images side by side, removing by double-click, and
// pictures from outside that are broken, empty or enormous.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <fstream>

#include "capture/ImageDecode.h"
#include "capture/ReportPicture.h"
#include "support/TestSupport.h"

using namespace usws::capture;

namespace {

QByteArray encode(const QImage& img, const char* fmt = "PNG") {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, fmt);
    return bytes;
}

QByteArray solid(QColor c, int w = 640, int h = 480) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return encode(img);
}

const QColor kA(200, 0, 0), kB(0, 160, 0), kC(0, 0, 220);
const QRgb kWhite = qRgb(255, 255, 255);

// Peak resident memory since the last reset, in bytes.
qint64 peakResident() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}
qint64 resident() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

quint32 crc32(const QByteArray& data) {
    static quint32 table[256];
    static bool init = false;
    if (!init) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        init = true;
    }
    quint32 c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBE(QByteArray& out, quint32 v) {
    for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xFF));
}

QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray out;
    putBE(out, data.size());
    QByteArray body(type, 4);
    body += data;
    out += body;
    putBE(out, crc32(body));
    return out;
}

// A PNG of `w` x `h` pixels, 8-bit grey (colourType 0) or RGBA (6), whose IDAT is `idat`.
QByteArray png(quint32 w, quint32 h, int colourType, const QByteArray& idat) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    putBE(ihdr, w);
    putBE(ihdr, h);
    ihdr.append(char(8)).append(char(colourType)).append(char(0)).append(char(0)).append(char(0));
    out += chunk("IHDR", ihdr);
    out += chunk("IDAT", idat);
    out += chunk("IEND", {});
    return out;
}

}  // namespace

struct FitCase {
    const char* what;
    QSize canvas, image;
    QRect drawn;
};

class DrawFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(DrawFitTable, KeepsAspectAndCentres) {
    const auto& c = GetParam();
    QImage canvas(c.canvas, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    ReportPicture::drawFit(canvas, solid(kA, c.image.width(), c.image.height()));
    const QRect inner = c.drawn.adjusted(1, 1, -1, -1);
    for (const QPoint p : {inner.topLeft(), inner.bottomRight(), inner.center()})
        EXPECT_EQ(canvas.pixel(p), kA.rgb()) << c.what << " at " << p.x() << "," << p.y();
    const QRect outside = c.drawn.adjusted(-1, -1, 1, 1);
    for (const QPoint p : {outside.topLeft(), outside.bottomRight()})
        if (canvas.rect().contains(p)) { EXPECT_EQ(canvas.pixel(p), kWhite) << c.what << " at " << p.x() << "," << p.y(); }
    // The band outside the picture is white, not left over.
    EXPECT_EQ(canvas.pixel(0, 0), c.drawn.contains(0, 0) ? kA.rgb() : kWhite) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawFitTable,
    ::testing::Values(
        // 640/480 >= 457/358: 457 wide, trunc(480/640*457) = 342 high at y trunc(16/2) = 8.
        FitCase{"wide picture", {457, 358}, {640, 480}, {0, 8, 457, 342}},
        // 100/400 < 457/358: trunc(0.25*358) = 89 wide at x trunc((457-89)/2) = 184.
        FitCase{"tall picture", {457, 358}, {100, 400}, {184, 0, 89, 358}},
        FitCase{"same ratio fills", {472, 184}, {944, 368}, {0, 0, 472, 184}},
        // 918x358 canvas, 720x576 frame: trunc(1.25*358) = 447 wide at x trunc(471/2) = 235.
        FitCase{"frame into the full picture", {918, 358}, {720, 576}, {235, 0, 447, 358}}));

TEST(ReportPictureTest, PlacesTheLastTwoImagesOnTheChosenSides) {
    ReportPicture pic;
    ASSERT_EQ(pic.fullSize(), QSize(918, 358));
    ASSERT_EQ(pic.halfSize(), QSize(457, 358));
    const QByteArray A = solid(kA), B = solid(kB), C = solid(kC);
    auto leftColour = [&] { return QColor(pic.fullSizePicture().pixel(200, 179)); };
    auto rightColour = [&] { return QColor(pic.fullSizePicture().pixel(700, 179)); };

    pic.place(A, true);
    EXPECT_EQ(pic.layout(), -1);
    EXPECT_TRUE(pic.previous().isEmpty());
    EXPECT_EQ(pic.shown().size(), QSize(640, 480));  // the single image itself
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(459, 179)), kA);

    struct Step {
        const QByteArray* img;
        bool right;
        int layout;
        QColor left, rightSide;
    } steps[] = {
        {&B, true, 0, kA, kB},   // A left, B right
        {&C, false, 1, kC, kB},  // C left, B right; A is gone
        {&A, true, 0, kC, kA},   // C stays left as previous, A on the right
    };
    for (const auto& s : steps) {
        pic.place(*s.img, s.right);
        EXPECT_EQ(pic.layout(), s.layout);
        EXPECT_EQ(leftColour(), s.left);
        EXPECT_EQ(rightColour(), s.rightSide);
        EXPECT_EQ(pic.shown(), pic.fullSizePicture());
        // The right half starts at 918 - 457 + 1 = 462: a white band of five pixels in between.
        for (int x = 457; x < 462; ++x) EXPECT_EQ(pic.fullSizePicture().pixel(x, 179), kWhite) << x;
        EXPECT_NE(pic.fullSizePicture().pixel(462, 179), kWhite);
    }
}

struct RemoveCase {
    const char* what;
    bool secondRight;  // place A, then B on this side
    int x;
    int remainingCount;
    QColor remaining;
};

class RemoveAtTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveAtTable, RemovesTheClickedHalf) {
    const auto& c = GetParam();
    ReportPicture pic;
    const QByteArray A = solid(kA), B = solid(kB);
    pic.place(A, true);
    pic.place(B, c.secondRight);
    pic.removeAt(c.x, 472);
    if (c.remainingCount == 2) {
        EXPECT_EQ(pic.current(), B) << c.what;
        EXPECT_EQ(pic.previous(), A) << c.what;
        return;
    }
    EXPECT_TRUE(pic.previous().isEmpty()) << c.what;
    EXPECT_EQ(pic.current(), c.remaining == kA ? A : B) << c.what;
    // The remaining image fills the whole picture, fitted.
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(459, 179)), c.remaining) << c.what;
    EXPECT_EQ(pic.shown().size(), QSize(640, 480)) << c.what;
    pic.removeAt(10, 472);  // the only image goes on any double-click
    EXPECT_TRUE(pic.isEmpty());
    EXPECT_TRUE(pic.shown().isNull());
    EXPECT_EQ(pic.fullSizePicture().pixel(459, 179), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveAtTable,
    ::testing::Values(RemoveCase{"A left B right, click left removes A", true, 100, 1, kB},
                      RemoveCase{"A left B right, click right removes B", true, 400, 1, kA},
                      RemoveCase{"B left A right, click left removes B", false, 100, 1, kA},
                      RemoveCase{"B left A right, click right removes A", false, 400, 1, kB},
                      RemoveCase{"click on the middle changes nothing", true, 236, 2, {}}));

TEST(ReportPictureTest, ClearAndSetSingle) {
    ReportPicture pic;
    pic.place(solid(kA), true);
    pic.place(solid(kB), true);
    pic.clear();
    EXPECT_TRUE(pic.isEmpty());
    EXPECT_TRUE(pic.previous().isEmpty());
    EXPECT_TRUE(pic.shown().isNull());
    // The blank canvas is what an empty report files.
    const QImage blank = QImage::fromData(pic.fullSizeBmp(), "BMP");
    ASSERT_EQ(blank.size(), QSize(918, 358));
    EXPECT_EQ(blank.pixel(459, 179), kWhite);

    pic.place(solid(kA), true);
    pic.place(solid(kB), true);
    pic.setSingle(solid(kC));
    EXPECT_TRUE(pic.previous().isEmpty());
    EXPECT_EQ(pic.layout(), -1);
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(459, 179)), kC);
    // 640 x 480 fitted into 918 x 358: trunc(4/3*358) = 477 wide from x 220.
    EXPECT_EQ(pic.fullSizePicture().pixel(219, 179), kWhite);
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(221, 179)), kC);
}

TEST(ReportPictureTest, NewCanvasSizesRedrawThePlacedImages) {
    ReportPicture pic;
    pic.setCanvasSizes(QSize(736, 287), QSize(366, 287));
    pic.place(solid(kA), true);
    pic.place(solid(kB), true);
    EXPECT_EQ(pic.fullSizePicture().size(), QSize(736, 287));
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(736 - 366 + 1 + 10, 143)), kB);
    // The region or the method changes while two images are placed: both are drawn again.
    pic.setCanvasSizes(QSize(918, 358), QSize(457, 358));
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(200, 179)), kA);
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(700, 179)), kB);
    EXPECT_EQ(pic.shown(), pic.fullSizePicture());
    pic.removeAt(100, 472);
    pic.setCanvasSizes(QSize(1477, 576), QSize(735, 576));
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(738, 288)), kB);
    pic.clear();
    pic.setCanvasSizes(QSize(918, 358), QSize(457, 358));
    EXPECT_EQ(pic.fullSizePicture().pixel(459, 179), kWhite);
}

TEST(ReportPictureTest, UndecodablePicturesLeaveWhiteAndThePictureUsable) {
    const QByteArray junk[] = {
        QByteArray("this is not a picture at all"),
        solid(kA).left(200),  // a PNG cut short
        // A header that claims 20000 x 5000 RGBA with a few bytes of data.
        png(20000, 5000, 6, QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)),
        png(0, 0, 6, {}),
    };
    for (const QByteArray& bad : junk) {
        ReportPicture pic;
        pic.place(bad, true);
        EXPECT_EQ(pic.fullSizePicture().pixel(459, 179), kWhite);
        EXPECT_TRUE(pic.shown().isNull());
        pic.place(solid(kB), true);  // the broken one stays as a white left half
        EXPECT_EQ(pic.fullSizePicture().pixel(200, 179), kWhite);
        EXPECT_EQ(QColor(pic.fullSizePicture().pixel(700, 179)), kB);
        pic.removeAt(100, 472);
        EXPECT_EQ(QColor(pic.fullSizePicture().pixel(459, 179)), kB);
    }
    // Empty bytes are no image at all: the next image stands alone.
    ReportPicture pic;
    pic.place(QByteArray(), true);
    EXPECT_TRUE(pic.isEmpty());
    EXPECT_EQ(pic.fullSizePicture().pixel(459, 179), kWhite);
    pic.place(solid(kB), true);
    EXPECT_EQ(pic.layout(), -1);
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(459, 179)), kB);
}

TEST(ReportPictureTest, HundredMegapixelPicturesStayWithinBoundedMemory) {
    // A real 10000 x 10000 grey PNG (100 MB of pixels once decoded) and a JPEG of the same size.
    const int n = 10000;
    QByteArray hugePng;
    {
        QByteArray raw(qsizetype(n) * (n + 1), '\0');
        for (int y = 0; y < n; y += 97) raw[qsizetype(y) * (n + 1) + 1 + y] = char(200);
        QByteArray z = qCompress(raw, 1);
        hugePng = png(n, n, 0, z.mid(4));
    }
    QByteArray hugeJpeg;
    {
        QImage img(n, n, QImage::Format_Grayscale8);
        img.fill(90);
        hugeJpeg = encode(img, "JPEG");
    }
    ASSERT_EQ(QImage::fromData(hugePng.left(100)).isNull(), true);  // sanity: header only is no picture

    for (const QByteArray* bytes : {&hugePng, &hugeJpeg}) {
        ReportPicture pic;
        const qint64 before = resident();
        resetPeak();
        pic.place(*bytes, true);
        const qint64 growth = peakResident() - before;
        EXPECT_LT(growth, 64LL * 1024 * 1024) << "peak growth " << growth;
        pic.place(solid(kB), true);
        EXPECT_EQ(QColor(pic.fullSizePicture().pixel(700, 179)), kB);
    }
    // The JPEG is decoded at a reduced size and still fitted by its declared size.
    const DecodedImage d = decodeBounded(hugeJpeg);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.originalSize, QSize(n, n));
    EXPECT_LE(d.image.width(), kScaledDecodeSide * 2);
    ReportPicture pic;
    pic.place(hugeJpeg, true);
    // Square into 918 x 358: 358 wide, centred at x trunc((918-358)/2) = 280.
    EXPECT_EQ(pic.fullSizePicture().pixel(279, 179), kWhite);
    EXPECT_NE(pic.fullSizePicture().pixel(281, 179), kWhite);
    EXPECT_NE(pic.fullSizePicture().pixel(636, 179), kWhite);
    EXPECT_EQ(pic.fullSizePicture().pixel(638, 179), kWhite);
}

class PictureFiles : public usws::test::TempDirTest {};

TEST_F(PictureFiles, ReadsSmallFilesAndRefusesHugeOnes) {
    usws::test::writeFile(path("a.png"), solid(kA).toStdString());
    bool tooLarge = true;
    auto bytes = readPictureFile(QString::fromStdString(path("a.png")), &tooLarge);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(*bytes, solid(kA));

    EXPECT_FALSE(readPictureFile(QString::fromStdString(path("missing.png")), &tooLarge).has_value());
    EXPECT_FALSE(tooLarge);

    {
        QFile f(QString::fromStdString(path("big.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxPictureFileBytes + 1));  // sparse
    }
    EXPECT_FALSE(readPictureFile(QString::fromStdString(path("big.bmp")), &tooLarge).has_value());
    EXPECT_TRUE(tooLarge);
}

TEST(ReportPictureTest, MutatedPicturesNeverCrashOrGrowTheCanvas) {
    // Seeded byte mutations of valid files of every format a user may drop.
    QImage src(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(x * 2, y * 4, (x ^ y) & 255));
    std::vector<QByteArray> seeds;
    for (const char* fmt : {"PNG", "JPEG", "BMP", "TIFF"}) {
        QByteArray b = encode(src, fmt);
        if (!b.isEmpty()) seeds.push_back(b);
    }
    seeds.push_back(QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                               "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                               35));
    quint32 rng = 12345;
    auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
    ReportPicture pic;
    const QSize full = pic.fullSize();
    for (const QByteArray& seed : seeds) {
        for (int i = 0; i < 300; ++i) {
            QByteArray m = seed;
            const int edits = 1 + next() % 8;
            for (int e = 0; e < edits; ++e) {
                const int pos = next() % m.size();
                switch (next() % 4) {
                case 0: m[pos] = char(next()); break;                     // flip a byte
                case 1: m[pos] = char(0xFF); break;                       // saturate (sizes, lengths)
                case 2: m.truncate(std::max(1, pos)); break;             // cut short
                case 3: m.insert(pos, QByteArray(1 + next() % 16, char(next()))); break;
                }
            }
            pic.place(m, next() & 1);
            ASSERT_EQ(pic.fullSize(), full);
        }
    }
    pic.place(solid(kB), true);
    EXPECT_EQ(QColor(pic.fullSizePicture().pixel(700, 179)), kB);
}
