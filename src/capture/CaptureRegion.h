#pragma once
// The rectangle of the 458 x 343 preview that a grab keeps, the four blue bars that set it, and its
// keys in set.dll ("set"/"jtqzb", "jtqkd", "jtqdb", "jtqgd").
#include <string>

#include "settings/AppState.h"

namespace usws::capture {

constexpr int kPreviewWidth = 458;
constexpr int kPreviewHeight = 343;

enum class Bar { Left, Right, Top, Bottom };

// Bar positions in the coordinates of the page control, where the preview's top-left pixel is at
// 11,42: the vertical bars give their left, the horizontal bars their top.
int barPosition(const CaptureRegionValues& r, Bar bar);

// Writes the keys a finished drag of `bar` changed.
void saveRegionKeys(const std::string& settingsPath, const CaptureRegionValues& r, Bar bar);

// One bar drag: press remembers the start, move applies the clamps and updates the region. The
// dragging rules keep left + width <= 458, top + height <= 343 and both sizes at least 15.
class RegionDrag {
public:
    void press(Bar bar, const CaptureRegionValues& r, int mouse);
    // Returns the new bar position; updates `r`. Does nothing when no drag is active.
    int move(CaptureRegionValues& r, int mouse);
    bool active() const { return active_; }
    Bar bar() const { return bar_; }
    // Ends the drag; returns whether one was active.
    bool release();

private:
    bool active_ = false;
    Bar bar_ = Bar::Left;
    int startPos_ = 0;
    int startMouse_ = 0;
    int startSize_ = 0;
};

}  // namespace usws::capture
