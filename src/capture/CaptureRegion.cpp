/*
 * Tracks the four bars that set the preview's crop rectangle, converting between region values and
 * bar positions and storing the keys a drag changed. RegionDrag::press records the bar's position,
 * the mouse and the starting size. Each move shifts the bar by the mouse delta, clamps it and
 * rewrites the region. release ends the drag, after which saveRegionKeys stores the affected keys.
 */
#include "capture/CaptureRegion.h"

#include "settings/SettingsKeys.h"

namespace usws::capture {

// The preview starts at 11,42, so the left bar sits 5 left of the crop's left edge and the top bar
// 5 above its top. The right and bottom bars sit on the crop's far edges.
int barPosition(const CaptureRegionValues& r, Bar bar) {
    switch (bar) {
    case Bar::Left: return r.left + 6;
    case Bar::Right: return r.left + r.width + 11;
    case Bar::Top: return r.top + 37;
    case Bar::Bottom: return r.top + r.height + 42;
    }
    return 0;
}

// Dragging the left or top bar moves an edge and resizes, so both position and size are written.
// The right and bottom bars change only the size.
void saveRegionKeys(const std::string& settingsPath, const CaptureRegionValues& r, Bar bar) {
    auto put = [&](const keys::SettingKey& key, int v) { keys::write(settingsPath, key, std::to_string(v)); };
    switch (bar) {
    case Bar::Left:
        put(keys::kRegionLeft, r.left);
        put(keys::kRegionWidth, r.width);
        break;
    case Bar::Top:
        put(keys::kRegionTop, r.top);
        put(keys::kRegionHeight, r.height);
        break;
    case Bar::Right: put(keys::kRegionWidth, r.width); break;
    case Bar::Bottom: put(keys::kRegionHeight, r.height); break;
    }
}

void RegionDrag::press(Bar bar, const CaptureRegionValues& r, int mouse) {
    active_ = true;
    bar_ = bar;
    startPos_ = barPosition(r, bar);
    startMouse_ = mouse;
    startSize_ = (bar == Bar::Left || bar == Bar::Right) ? r.width : r.height;
}

int RegionDrag::move(CaptureRegionValues& r, int mouse) {
    if (!active_) return 0;
    int p = startPos_ + (mouse - startMouse_);
    switch (bar_) {
    case Bar::Left:
        // While the left bar moves, r.left + r.width stays fixed, so this cap keeps width at 15 or
        // more. The floor of 6 keeps left at 0 or more.
        if (p > r.left + r.width + 11 - 20) p = r.left + r.width + 11 - 20;
        if (p < 6) p = 6;
        r.left = p - 6;
        r.width = startSize_ - (p - startPos_);
        break;
    case Bar::Right:
        // With left 100 and width 200 the bar starts at 311. A 30-pixel drag gives 341, within
        // 126..469, so width becomes 230. 469 is 458 + 11, which keeps left + width <= 458.
        if (p < r.left + 26) p = r.left + 26;
        if (p > 469) p = 469;
        r.width = startSize_ + (p - startPos_);
        break;
    case Bar::Top:
        if (p > r.top + r.height + 42 - 20) p = r.top + r.height + 42 - 20;
        if (p < 37) p = 37;
        r.top = p - 37;
        r.height = startSize_ - (p - startPos_);
        break;
    case Bar::Bottom:
        // 57 = 42 + 15 keeps height at 15 or more, and 385 = 343 + 42 keeps top + height <= 343.
        if (p < r.top + 57) p = r.top + 57;
        if (p > 385) p = 385;
        r.height = startSize_ + (p - startPos_);
        break;
    }
    return p;
}

bool RegionDrag::release() {
    bool was = active_;
    active_ = false;
    return was;
}

}  // namespace usws::capture
