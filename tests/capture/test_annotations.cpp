// Annotations on stills: their stored text, measuring labels, what they draw, and a filed still that
// keeps its pixels and its overlay when both are saved and read back.
#include <gtest/gtest.h>

#include <QImage>

#include "capture/Annotations.h"
#include "records/Filing.h"
#include "records/Stills.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::capture;

namespace {

Mark mark(Mark::Kind k, QPointF a, QPointF b = {}) {
    Mark m;
    m.kind = k;
    m.a = a;
    m.b = b;
    return m;
}

Overlay everyKind() {
    Overlay o;
    Mark body = mark(Mark::Kind::BodyMark, {0.8, 0.2});
    body.region = BodyRegion::BreastLeft;
    body.size = 0.3;
    body.probe = {0.1, -0.2};
    body.angle = 45;
    o.marks.push_back(body);
    o.marks.push_back(mark(Mark::Kind::Arrow, {0.1, 0.1}, {0.4, 0.5}));
    Mark text = mark(Mark::Kind::Text, {0.2, 0.8});
    text.text = QStringLiteral("左叶低回声结节 \"1\"");
    o.marks.push_back(text);
    o.marks.push_back(mark(Mark::Kind::Ruler, {0.3, 0.3}, {0.6, 0.7}));
    return o;
}

QImage grey(int w = 320, int h = 240) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x + y) % 200, (x + y) % 200, (x + y) % 200));
    return img;
}

}  // namespace

TEST(Annotations, TheStoredTextGivesBackEveryMark) {
    Overlay o = everyKind();
    o.mmPerPixel = 0.125;
    for (BodyRegion r : kBodyRegions) {
        o.marks[0].region = r;
        bool ok = false;
        EXPECT_EQ(overlayFromText(overlayToText(o), &ok), o) << bodyRegionName(r).toStdString();
        EXPECT_TRUE(ok);
    }
}

TEST(Annotations, TextThatIsNoOverlayReadsAsNone) {
    struct Case {
        const char* text;
        bool ok;
        std::size_t marks;
    } cases[] = {
        {"", true, 0},
        {"not json", false, 0},
        {"[1,2]", false, 0},
        {R"({"marks":[{"kind":"arrow","a":[0,0],"b":[1,1]},{"kind":"laser","a":[0,0]}]})", true, 1},
        {R"({"marks":[{"kind":"body","region":"spleen","a":[0.5,0.5]}]})", true, 0},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(overlayFromText(c.text, &ok).marks.size(), c.marks) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(Annotations, MeasuringLinesInPixelsOrInMillimetres) {
    const Mark r = mark(Mark::Kind::Ruler, {0.0, 0.0}, {0.3, 0.4});
    EXPECT_EQ(rulerLabel(r, QSize(100, 100), 0).toStdString(), "50 px");
    EXPECT_EQ(rulerLabel(r, QSize(100, 100), 0.2).toStdString(), "10.0 mm");
    // Fractions are of each side: a still twice as wide measures the x part twice as long.
    EXPECT_EQ(rulerLabel(mark(Mark::Kind::Ruler, {0, 0}, {0.5, 0}), QSize(200, 100), 0).toStdString(), "100 px");
}

TEST(Annotations, BurningInChangesACopyWhereTheMarksAre) {
    const QImage still = grey();
    const QImage copy = still.copy();
    Overlay o;
    o.marks.push_back(mark(Mark::Kind::Arrow, {0.1, 0.5}, {0.9, 0.5}));
    const QImage burnt = burnIn(still, o);
    EXPECT_EQ(still, copy);
    EXPECT_NE(burnt.pixel(160, 120), still.pixel(160, 120));  // on the arrow
    EXPECT_EQ(burnt.pixel(160, 20), still.pixel(160, 20));    // far from it
    // Every pictogram draws something of its own.
    std::vector<QImage> drawn;
    for (BodyRegion r : kBodyRegions) {
        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        paintBodyPictogram(p, r, QRectF(0, 0, 100, 100));
        p.end();
        for (const QImage& other : drawn) EXPECT_NE(img, other) << bodyRegionName(r).toStdString();
        drawn.push_back(img);
    }
}

TEST(Annotations, TheMarkUnderThePointerIsTheOneDrawnThere) {
    const Overlay o = everyKind();
    const QSize still(400, 300);
    EXPECT_EQ(markAt(o, {0.8, 0.2}, still), 0);     // inside the body mark
    EXPECT_EQ(markAt(o, {0.25, 0.3}, still), 1);    // on the arrow's shaft
    EXPECT_EQ(markAt(o, {0.45, 0.5}, still), 3);    // on the measuring line
    EXPECT_EQ(markAt(o, {0.05, 0.95}, still), -1);  // nothing near
}

class AnnotatedStill : public test::TempDirTest {};

TEST_F(AnnotatedStill, KeepsItsOriginalPixelsAndItsOverlayAcrossSaveAndLoad) {
    const std::string db = path("exams.edb");
    ASSERT_TRUE(records::RecordEngine::create(db));
    const QImage original = grey(640, 480);
    const records::Still still = records::makeStill(original, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5)), records::StillFormat::Png);
    long long id = 0;
    Overlay o = everyKind();
    o.mmPerPixel = 0.1;
    {
        records::RecordStore store;
        ASSERT_TRUE(store.openExam(db));
        const int w = records::addFilingWriter([&](records::ExamDatabase& d, long long rowid) { return records::storeStills(d, rowid, {still}); });
        records::ExamRecord r;
        r.name = "张三";
        r.sex = 2;
        r.time = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        const auto f = records::fileExamination(*store.exam(), r);
        records::removeFilingWriter(w);
        ASSERT_GE(f->examination, 0);
        const auto listed = records::stillsOf(*store.exam(), store.exam()->rowidOf(f->examination));
        ASSERT_EQ(listed.size(), 1u);
        id = listed[0].id;
        ASSERT_TRUE(records::setStillOverlay(*store.exam(), id, overlayToText(o)));
    }
    records::RecordStore store;
    ASSERT_TRUE(store.openExam(db));
    const records::Still back = records::stillById(*store.exam(), id);
    EXPECT_EQ(back.data, still.data);
    QImage pixels;
    ASSERT_TRUE(pixels.loadFromData(reinterpret_cast<const uchar*>(back.data.data()), int(back.data.size())));
    EXPECT_EQ(pixels.convertToFormat(QImage::Format_RGB32), original);
    EXPECT_EQ(overlayFromText(back.overlay), o);
}
