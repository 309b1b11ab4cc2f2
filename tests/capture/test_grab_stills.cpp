// The grabs of the examination being written: encoded in the background as they are listed (what
// filing stores is byte for byte what an encoding at filing time would give), marks kept with each
// grab, and a grab recognised by its pixels when it comes back from its file on the report picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <atomic>

#include "capture/Annotations.h"
#include "capture/ImageDecode.h"
#include "capture/ImageList.h"
#include "records/Stills.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::capture;

namespace {

QImage frame(int seed, int w = 320, int h = 240) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 3 + seed * 40) % 256, (y * 5 + seed) % 256, (x + y) % 256));
    return img;
}

std::string jpeg(const QImage& i) { return records::encodeStill(i, records::StillFormat::Jpeg); }
std::string png(const QImage& i) { return records::encodeStill(i, records::StillFormat::Png); }

Overlay oneArrow() {
    Mark m;
    m.kind = Mark::Kind::Arrow;
    m.a = {0.1, 0.1};
    m.b = {0.5, 0.5};
    return Overlay{{m}, 0};
}

class GrabStills : public usws::test::TempDirTest {};

}  // namespace

TEST_F(GrabStills, AreEncodedAtTheGrabAsTheFilingWouldEncodeThem) {
    ImageList list;
    std::atomic<int> encodings{0};
    auto counted = [&](ImageList::Encoder e) {
        return [&encodings, e](const QImage& i) {
            ++encodings;
            return e(i);
        };
    };
    list.append(path("before.bmp"), frame(9));  // listed before any encoder: encoded when one is set
    list.setEncoder("jpg", counted(jpeg));
    list.append(path("a.bmp"), frame(1));
    list.append(path("b.bmp"), frame(2));
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const ImageListEntry& e = list.entries()[std::size_t(i)];
        EXPECT_EQ(ImageList::encodedStill(e, "jpg"), jpeg(e.still)) << i;
        EXPECT_EQ(ImageList::encodedStill(e, "png"), "") << i;  // asked in another format: none
    }
    EXPECT_EQ(encodings.load(), 3);

    // Setting the same encoding again does no work twice; another one re-encodes what is listed.
    list.setEncoder("jpg", counted(jpeg));
    EXPECT_EQ(encodings.load(), 3);
    list.setEncoder("png", counted(png));
    for (int i = 0; i < 3; ++i) {
        const ImageListEntry& e = list.entries()[std::size_t(i)];
        EXPECT_EQ(ImageList::encodedStill(e, "png"), png(e.still)) << i;
        EXPECT_EQ(ImageList::encodedStill(e, "jpg"), "") << i;
    }
    EXPECT_EQ(encodings.load(), 6);

    // A new examination: the earlier grabs keep neither pixels nor encodings, and are not encoded again.
    list.startExamination();
    list.setEncoder("jpg", counted(jpeg));
    for (const ImageListEntry& e : list.entries()) EXPECT_EQ(ImageList::encodedStill(e, "jpg"), "");
    EXPECT_EQ(encodings.load(), 6);
    EXPECT_TRUE(list.examinationEntries().empty());
}

TEST_F(GrabStills, KeepTheirMarksWithoutChangingTheirPixels) {
    ImageList list;
    list.append(path("a.bmp"), frame(1));
    list.append(path("b.bmp"), frame(2));
    const QImage pixels = list.entries()[1].still.copy();
    const QImage plainThumb = list.entries()[1].thumbnail.copy();
    const long long serial = list.entries()[1].serial;
    EXPECT_NE(serial, list.entries()[0].serial);

    const std::string marks = overlayToText(oneArrow());
    ASSERT_TRUE(list.setOverlay(1, marks));
    EXPECT_EQ(list.entries()[1].overlay, marks);
    EXPECT_EQ(list.entries()[1].still, pixels);
    EXPECT_NE(list.entries()[1].thumbnail, plainThumb);  // the list shows the marks
    EXPECT_EQ(list.entries()[0].overlay, "");

    // All marks deleted: no overlay, the plain thumbnail again.
    ASSERT_TRUE(list.setOverlay(1, overlayToText(Overlay{})));
    EXPECT_EQ(list.entries()[1].overlay, "");
    EXPECT_EQ(list.entries()[1].thumbnail, plainThumb);
    EXPECT_FALSE(list.setOverlay(2, marks));

    // The serial names the grab after the rows before it are removed.
    list.removeAt(0, false);
    EXPECT_EQ(list.indexOf(serial), 0);
    EXPECT_EQ(list.indexOf(serial + 100), -1);
}

TEST_F(GrabStills, AreRecognisedByTheirPixelsWhenReadBackFromTheirFiles) {
    ImageList list;
    const QImage a = frame(1), b = frame(2), small = frame(1, 160, 120);
    for (auto [name, img] : {std::pair{"a.bmp", a}, std::pair{"b.bmp", b}}) {
        ASSERT_TRUE(img.save(QString::fromStdString(path(name))));
        list.append(path(name), img);
    }
    auto fromFile = [&](const char* name) {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return decodeBounded(f.readAll()).image;
    };
    struct Case {
        const char* what;
        QImage picture;
        int row;
    } cases[] = {
        {"the first grab's file", fromFile("a.bmp"), 0},
        {"the second grab's file", fromFile("b.bmp"), 1},
        {"the same pixels in another format", b.convertToFormat(QImage::Format_RGB888), 1},
        {"another picture of the same size", frame(3), -1},
        {"the same scene at another size", small, -1},
        {"no picture", QImage(), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(list.entryShowing(c.picture), c.row) << c.what;

    // Two grabs of a frozen picture: the later one is meant.
    list.append(path("a2.bmp"), a);
    EXPECT_EQ(list.entryShowing(a), 2);
    // Grabs of an earlier examination are no longer recognised.
    list.startExamination();
    EXPECT_EQ(list.entryShowing(a), -1);
}
