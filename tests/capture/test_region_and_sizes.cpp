// Capture region bars, their clamps, the stored keys, and the derived canvas sizes.
#include <gtest/gtest.h>

#include "capture/CaptureRegion.h"
#include "capture/CaptureSizes.h"
#include "common/AtomicFile.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"

using namespace usws;
using namespace usws::capture;

// The default region is left 0, width 458, top 0, height 343, and the bars sit at left + 6, left +
// width + 11, top + 37 and top + height + 42, which gives 6, 469, 37 and 385.
TEST(CaptureRegionBars, DefaultRegionPutsBarsAroundThePreview) {
    CaptureRegionValues r;
    EXPECT_EQ(barPosition(r, Bar::Left), 6);
    EXPECT_EQ(barPosition(r, Bar::Right), 469);
    EXPECT_EQ(barPosition(r, Bar::Top), 37);
    EXPECT_EQ(barPosition(r, Bar::Bottom), 385);
}

// Each row holds the starting region, the bar pressed, the total mouse travel, the bar position
// the last move() must return, and the region it must leave.
struct DragCase {
    const char* what;
    CaptureRegionValues start;
    Bar bar;
    int mouseDelta;
    int expectPos;
    CaptureRegionValues expect;
};

class RegionDragTable : public ::testing::TestWithParam<DragCase> {};

TEST_P(RegionDragTable, MovesAndClamps) {
    const auto& c = GetParam();
    CaptureRegionValues r = c.start;
    RegionDrag d;
    // press takes the mouse coordinate 1000 as its origin, and later move() calls take absolute
    // coordinates measured against it.
    d.press(c.bar, r, 1000);
    // Move in small steps as a real drag does, then to the final point.
    const int step = c.mouseDelta > 0 ? 7 : -7;
    int p = 0;
    for (int m = 0; std::abs(m) < std::abs(c.mouseDelta); m += step) p = d.move(r, 1000 + m);
    p = d.move(r, 1000 + c.mouseDelta);
    EXPECT_EQ(p, c.expectPos) << c.what;
    EXPECT_EQ(r.left, c.expect.left) << c.what;
    EXPECT_EQ(r.width, c.expect.width) << c.what;
    EXPECT_EQ(r.top, c.expect.top) << c.what;
    EXPECT_EQ(r.height, c.expect.height) << c.what;
    // These limits hold for every row: the region stays inside 458 x 343 and keeps at least 15
    // pixels in each direction.
    EXPECT_LE(r.left + r.width, 458) << c.what;
    EXPECT_LE(r.top + r.height, 343) << c.what;
    EXPECT_GE(r.width, 15) << c.what;
    EXPECT_GE(r.height, 15) << c.what;
    // release reports true once after a press, then false.
    EXPECT_TRUE(d.release());
    EXPECT_FALSE(d.release());
}

// For example, the right bar of {0,458,0,343} moved by -900 clamps the width to 15, so the bar
// stands at 0 + 15 + 11 = 26.
INSTANTIATE_TEST_SUITE_P(
    Bars, RegionDragTable,
    ::testing::Values(
        DragCase{"right bar far left stops at left + 26 (width 15)", {0, 458, 0, 343}, Bar::Right, -900, 26, {0, 15, 0, 343}},
        DragCase{"right bar of a moved region", {100, 200, 0, 343}, Bar::Right, -900, 126, {100, 15, 0, 343}},
        DragCase{"right bar far right stops at 469", {100, 200, 0, 343}, Bar::Right, 900, 469, {100, 358, 0, 343}},
        DragCase{"right bar by 10", {0, 300, 0, 343}, Bar::Right, 10, 321, {0, 310, 0, 343}},
        DragCase{"left bar stops 20 px before the right bar", {0, 458, 0, 343}, Bar::Left, 900, 449, {443, 15, 0, 343}},
        DragCase{"left bar: width shrinks as left grows", {10, 300, 0, 343}, Bar::Left, 40, 56, {50, 260, 0, 343}},
        DragCase{"left bar far left stops at 6", {50, 300, 0, 343}, Bar::Left, -900, 6, {0, 350, 0, 343}},
        DragCase{"top bar stops 20 px before the bottom bar", {0, 458, 0, 343}, Bar::Top, 900, 365, {0, 458, 328, 15}},
        DragCase{"top bar far up stops at 37", {0, 458, 30, 200}, Bar::Top, -900, 37, {0, 458, 0, 230}},
        DragCase{"bottom bar far up stops at top + 57", {0, 458, 20, 300}, Bar::Bottom, -900, 77, {0, 458, 20, 15}},
        DragCase{"bottom bar far down stops at 385", {0, 458, 20, 100}, Bar::Bottom, 900, 385, {0, 458, 20, 323}}));

// Without a press, move leaves the region untouched and release returns false.
TEST(CaptureRegionBars, MoveWithoutPressDoesNothing) {
    CaptureRegionValues r{10, 20, 30, 40};
    RegionDrag d;
    d.move(r, 500);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.width, 20);
    EXPECT_FALSE(d.release());
}

class RegionKeys : public usws::test::TempDirTest {};

TEST_F(RegionKeys, EachBarWritesTheKeysItChanged) {
    const CaptureRegionValues r{1, 2, 3, 4};
    struct Case {
        Bar bar;
        const char* after;
    } cases[] = {{Bar::Left, "1|2|-|-"}, {Bar::Top, "-|-|3|4"}, {Bar::Right, "-|2|-|-"}, {Bar::Bottom, "-|-|-|4"}};
    for (const auto& c : cases) {
        const std::string f = path("keys.dll");
        // The file is removed before each case, so only the keys written by that bar's save can be
        // present.
        removeFile(f);
        saveRegionKeys(f, r, c.bar);
        std::string after;
        for (const char* k : {"jtqzb", "jtqkd", "jtqdb", "jtqgd"}) {
            if (!after.empty()) after += "|";
            // readValue returns the given default "-" when the key is missing.
            after += ini::readValue(f, "set", k, "-");
        }
        EXPECT_EQ(after, c.after);
    }
}

struct SizeCase {
    const char* what;
    QSize device;
    CaptureRegionValues region;
    QSize crop, full, half;
    QPoint cropAt;
};

class RecomputeSizesTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RecomputeSizesTable, DerivesCanvases) {
    const auto& c = GetParam();
    // recomputeSizes derives the crop, full and half canvas sizes from the device frame size and
    // the region on the 458 x 343 preview.
    const auto s = recomputeSizes(c.device, c.region);
    EXPECT_EQ(s.device, c.device) << c.what;
    EXPECT_EQ(s.crop, c.crop) << c.what;
    EXPECT_EQ(s.fullSize, c.full) << c.what;
    EXPECT_EQ(s.half, c.half) << c.what;
    // cropRect scales the region from the preview to the device and truncates: for 720 x 576 and
    // region left 100, top 50, the origin is trunc(100*720/458) = 157 and trunc(50*576/343) = 83.
    EXPECT_EQ(cropRect(c.device, c.region, s.crop), QRect(c.cropAt, c.crop)) << c.what;
}

// An all-zero region from a broken file must give all-zero sizes and a zero crop at the origin.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecomputeSizesTable,
    ::testing::Values(
        // 343*235 < 458*184: wider than a half, P = trunc(184/235*458) = 358.
        SizeCase{"video box, full region", {458, 343}, {0, 458, 0, 343}, {458, 343}, {918, 358}, {457, 358}, {0, 0}},
        // 287*235 = 67445 >= 360*184 = 66240: P = h.
        SizeCase{"card 720x576, region 100,50,229,171", {720, 576}, {100, 229, 50, 171}, {360, 287}, {736, 287}, {366, 287}, {157, 83}},
        SizeCase{"card 720x576, full region", {720, 576}, {0, 458, 0, 343}, {720, 576}, {1477, 576}, {735, 576}, {0, 0}},
        // A tall narrow crop: P = h.
        SizeCase{"narrow crop", {458, 343}, {10, 15, 20, 300}, {15, 300}, {769, 300}, {383, 300}, {10, 20}},
        // A flat crop: P from the width.
        SizeCase{"flat crop", {458, 343}, {0, 458, 0, 15}, {458, 15}, {918, 358}, {457, 358}, {0, 0}},
        // Exactly as wide as a half relatively (h*F == w*H): P = h.
        SizeCase{"tie", {235, 184}, {0, 458, 0, 343}, {235, 184}, {472, 184}, {235, 184}, {0, 0}},
        SizeCase{"empty region from a garbage file", {720, 576}, {0, 0, 0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
