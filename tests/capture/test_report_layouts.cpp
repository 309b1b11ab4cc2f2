// Report pictures of one to four images: where the tiles go for each image count and still shape,
// filling, replacing, reordering and removing tiles, and the composed picture that is filed.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "capture/Annotations.h"
#include "capture/ReportPicture.h"
#include "capture/ReportTiles.h"

using namespace usws::capture;

namespace {

QByteArray solid(QColor c, int w = 640, int h = 480) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

std::string rects(const std::vector<QRect>& v) {
    std::string s;
    for (const QRect& r : v)
        s += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
             std::to_string(r.height()) + ";";
    return s;
}

const QColor kA(200, 0, 0), kB(0, 160, 0), kC(0, 0, 220), kD(230, 200, 0), kE(120, 0, 160);
const QSize kFull(918, 358), kHalf(457, 358);

}  // namespace

TEST(ReportLayouts, TilesForEachImageCountAndStillShape) {
    struct Case {
        int count;
        double aspect;
        QSize full, half;
        std::string tiles;
    } cases[] = {
        // One image fills the picture and two take the halves, whatever the stills' shape.
        {1, 4.0 / 3, kFull, kHalf, "0,0 918x358;"},
        {1, 0.58, kFull, kHalf, "0,0 918x358;"},
        {2, 4.0 / 3, kFull, kHalf, "0,0 457x358;462,0 457x358;"},
        {2, 16.0 / 9, kFull, kHalf, "0,0 457x358;462,0 457x358;"},
        // Three: a row, unless the stills are so wide that a column draws them larger.
        {3, 4.0 / 3, kFull, kHalf, "0,0 302x358;307,0 302x358;614,0 302x358;"},
        {3, 16.0 / 9, kFull, kHalf, "0,0 302x358;307,0 302x358;614,0 302x358;"},
        {3, 10.0, kFull, kHalf, "0,0 918x116;0,121 918x116;0,242 918x116;"},
        // Four: two by two for the usual shapes, a row for tall stills.
        {4, 4.0 / 3, kFull, kHalf, "0,0 456x176;461,0 456x176;0,181 456x176;461,181 456x176;"},
        {4, 16.0 / 9, kFull, kHalf, "0,0 456x176;461,0 456x176;0,181 456x176;461,181 456x176;"},
        {4, 0.58, kFull, kHalf, "0,0 225x358;230,0 225x358;460,0 225x358;690,0 225x358;"},
        // A picture taller than wide.
        {4, 4.0 / 3, QSize(400, 600), QSize(197, 600), "0,0 197x297;202,0 197x297;0,302 197x297;202,302 197x297;"},
        // No count outside 1 to 4, no picture without a size.
        {0, 4.0 / 3, kFull, kHalf, ""},
        {5, 4.0 / 3, kFull, kHalf, ""},
        {3, 4.0 / 3, QSize(), QSize(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " images, aspect " + std::to_string(c.aspect));
        EXPECT_EQ(rects(reportTiles(c.count, c.full, c.half, c.aspect)), c.tiles);
    }
}

TEST(ReportLayouts, EachImageKeepsItsShapeInItsTile) {
    struct Case {
        QSize image;
        QRect tile, drawn;
    } cases[] = {
        {QSize(640, 480), QRect(461, 181, 456, 176), QRect(461 + 111, 181, 234, 176)},  // pillarbox
        {QSize(640, 480), QRect(307, 0, 302, 358), QRect(307, 66, 302, 226)},           // letterbox
        {QSize(300, 300), QRect(0, 0, 100, 100), QRect(0, 0, 100, 100)},
        {QSize(), QRect(0, 0, 100, 100), QRect()},
    };
    for (const auto& c : cases) EXPECT_EQ(fitInto(c.image, c.tile), c.drawn) << c.image.width() << "x" << c.image.height();
}

TEST(ReportLayouts, StoredChoiceReadsBackOrFallsToTwo) {
    for (const auto& [text, n] : std::vector<std::pair<std::string, int>>{
             {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"", 2}, {"0", 2}, {"5", 2}, {"33", 2}, {"x", 2}})
        EXPECT_EQ(imageCountFromSetting(text), n) << text;
}

class TiledPicture : public ::testing::Test {
protected:
    void SetUp() override {
        p.setCanvasSizes(kFull, kHalf);
        p.setStillAspect(4.0 / 3);
    }
    // The images in tile order, by their colour.
    std::string order() {
        std::string s;
        for (const auto& img : p.images()) {
            const QImage d = decodeBounded(img.bytes).image;
            const QRgb c = d.pixel(0, 0);
            s += c == QColor(kA).rgb() ? "A" : c == QColor(kB).rgb() ? "B" : c == QColor(kC).rgb() ? "C"
                 : c == QColor(kD).rgb() ? "D" : c == QColor(kE).rgb() ? "E" : "?";
        }
        return s;
    }
    QPoint centreOf(int tile) { return p.tiles().at(std::size_t(tile)).center(); }
    ReportPicture p;
};

TEST_F(TiledPicture, DropsFillTilesInOrderAndReplaceTheTileTheyLandOn) {
    p.setImageCount(4);
    p.placeAt(solid(kA), centreOf(2));  // an empty tile: the first empty one is filled
    p.placeAt(solid(kB), QPoint(-5, -5));
    p.place(solid(kC), true);
    EXPECT_EQ(order(), "ABC");
    p.placeAt(solid(kD), centreOf(1));  // onto B: replaced
    EXPECT_EQ(order(), "ADC");
    p.placeAt(solid(kE), centreOf(3));
    EXPECT_EQ(order(), "ADCE");
    p.placeAt(solid(kB), QPoint(458, 178));  // full, and in the white between tiles: the last one
    EXPECT_EQ(order(), "ADCB");
}

TEST_F(TiledPicture, TilesAreReorderedAndRemovedWithTheOthersClosingUp) {
    p.setImageCount(4);
    for (QColor c : {kA, kB, kC, kD}) p.place(solid(c), false);
    p.moveTile(0, 3);
    EXPECT_EQ(order(), "BCDA");
    p.moveTile(3, 1);
    EXPECT_EQ(order(), "BACD");
    p.moveTile(2, 9);  // past the end: to the last tile
    EXPECT_EQ(order(), "BADC");
    p.removeTile(1);
    EXPECT_EQ(order(), "BDC");
    p.removeTile(7);
    EXPECT_EQ(order(), "BDC");
}

TEST_F(TiledPicture, ChangingTheCountKeepsTheImagesInOrder) {
    p.setImageCount(4);
    for (QColor c : {kA, kB, kC, kD}) p.place(solid(c), false);
    p.setImageCount(2);
    EXPECT_EQ(order(), "AB");
    EXPECT_EQ(p.layout(), 0);  // A on the left, as it was
    p.setImageCount(3);
    EXPECT_EQ(order(), "AB");
    p.setImageCount(1);
    EXPECT_EQ(order(), "A");
    p.place(solid(kC), true);  // one image: a drop replaces it
    EXPECT_EQ(order(), "C");
    p.setImageCount(2);
    p.place(solid(kD), true);
    EXPECT_EQ(order(), "CD");
    p.moveTile(1, 0);  // two images change sides
    EXPECT_EQ(order(), "DC");
}

TEST_F(TiledPicture, TheComposedPictureHoldsEachImageInItsTile) {
    p.setImageCount(4);
    const QColor colours[] = {kA, kB, kC, kD};
    for (QColor c : colours) p.place(solid(c), false);
    const QImage& full = p.fullSizePicture();
    ASSERT_EQ(full.size(), kFull);
    const auto tiles = p.tiles();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(full.pixel(tiles[std::size_t(i)].center()), QColor(colours[i]).rgb()) << i;
    // White between the tiles and beside each 4:3 image in its wider tile.
    EXPECT_EQ(full.pixel(458, 100), qRgb(255, 255, 255));
    EXPECT_EQ(full.pixel(5, 100), qRgb(255, 255, 255));
    // The three-image picture of the same images, and nothing drawn where no image is.
    p.setImageCount(3);
    p.removeTile(2);
    const auto three = p.tiles();
    EXPECT_EQ(p.fullSizePicture().pixel(three[2].center()), qRgb(255, 255, 255));
    p.clear();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.fullSizePicture().pixel(three[0].center()), qRgb(255, 255, 255));
}

TEST_F(TiledPicture, AnOverlayIsBurntIntoTheComposedPictureOnly) {
    for (int count : {1, 2, 4}) {
        SCOPED_TRACE(count);
        p.clear();
        p.setImageCount(count);
        p.place(solid(kC), false);
        p.place(solid(kC), true);
        const QByteArray before = p.images().back().bytes;
        const QImage plain = p.fullSizePicture().copy();
        Overlay o;
        Mark arrow;
        arrow.kind = Mark::Kind::Arrow;
        arrow.a = QPointF(0.1, 0.5);
        arrow.b = QPointF(0.9, 0.5);
        o.marks.push_back(arrow);
        p.setOverlay(int(p.images().size()) - 1, overlayToText(o));
        EXPECT_NE(p.fullSizePicture(), plain);
        EXPECT_EQ(p.images().back().bytes, before);  // the image itself is as it was dropped
        EXPECT_EQ(p.images().back().overlay, overlayToText(o));
    }
}
