#include "capture/CaptureRegion.h"

#include <charconv>

#include "settings/IniFile.h"

namespace usws::capture {

int barPosition(const CaptureRegionValues& r, Bar bar) {
    switch (bar) {
    case Bar::Left: return r.left + 6;
    case Bar::Right: return r.left + r.width + 11;
    case Bar::Top: return r.top + 37;
    case Bar::Bottom: return r.top + r.height + 42;
    }
    return 0;
}

namespace {

// The profile-integer rule: optional sign and leading digits; anything else reads as 0.
int toInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        if (v > 1000000000) break;
    }
    return static_cast<int>(neg ? -v : v);
}

}  // namespace

CaptureRegionValues loadRegion(const std::string& settingsPath) {
    CaptureRegionValues r;
    r.left = toInt(ini::readValue(settingsPath, "set", "jtqzb", "0"));
    r.width = toInt(ini::readValue(settingsPath, "set", "jtqkd", "458"));
    r.top = toInt(ini::readValue(settingsPath, "set", "jtqdb", "0"));
    r.height = toInt(ini::readValue(settingsPath, "set", "jtqgd", "343"));
    if (r.left < 0) {
        r.left = 0;
        ini::writeValue(settingsPath, "set", "jtqzb", "0");
    }
    if (r.width > kPreviewWidth) {
        r.width = kPreviewWidth;
        ini::writeValue(settingsPath, "set", "jtqkd", "458");
    }
    if (r.top < 0) {
        r.top = 0;
        ini::writeValue(settingsPath, "set", "jtqdb", "0");
    }
    if (r.height > kPreviewHeight) {
        r.height = kPreviewHeight;
        ini::writeValue(settingsPath, "set", "jtqgd", "343");
    }
    return r;
}

void saveRegionKeys(const std::string& settingsPath, const CaptureRegionValues& r, Bar bar) {
    auto put = [&](const char* key, int v) { ini::writeValue(settingsPath, "set", key, std::to_string(v)); };
    switch (bar) {
    case Bar::Left:
        put("jtqzb", r.left);
        put("jtqkd", r.width);
        break;
    case Bar::Top:
        put("jtqdb", r.top);
        put("jtqgd", r.height);
        break;
    case Bar::Right: put("jtqkd", r.width); break;
    case Bar::Bottom: put("jtqgd", r.height); break;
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
        if (p > r.left + r.width + 11 - 20) p = r.left + r.width + 11 - 20;
        if (p < 6) p = 6;
        r.left = p - 6;
        r.width = startSize_ - (p - startPos_);
        break;
    case Bar::Right:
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
