/*
 * Decides the whole window's scale from the stored choice, the environment and the screen, and
 * tests a factor by the framed window's size: the client area scaled and rounded up, plus a frame
 * that does not scale. startupScale combines storedScale, scaleFits and automaticScale for the
 * start of the program, and centreOnScreen places the window using the frame the window manager
 * reports, or the assumed one. attachWindowScaleSettings adds the 窗口比例 group to the settings page,
 * refuses a choice that would not fit the current screen, and writes an accepted one to set.dll.
 * The combo box's storedIndex property holds the last accepted index so that a refusal can restore
 * it.
 */
#include "ui/settings/WindowScale.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "common/Seams.h"
#include "settings/SettingsKeys.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

// Only the client area is multiplied, and ceil rounds a fractional size up. At 1.25 the width is
// ceil(994 × 1.25) = 1243 plus 8 of assumed frame, 1251, and the height is ceil(858.75) = 859 plus
// 32, 891.
QSize framedWindowSize(double s, QMargins frame) {
    return {int(std::ceil(kClientSize.width() * s)) + frame.left() + frame.right(),
            int(std::ceil(kClientSize.height() * s)) + frame.top() + frame.bottom()};
}

// Both sides must fit, and an equal size counts as fitting.
bool scaleFits(double s, QSize available, QMargins frame) {
    const QSize framed = framedWindowSize(s, frame);
    return framed.width() <= available.width() && framed.height() <= available.height();
}

// The stored text must equal one listed choice exactly, so "1.50" or " 2" give nullopt, and stod
// only ever parses one of the listed strings.
std::optional<double> storedScale(const std::string& value) {
    for (const char* c : kScaleChoices)
        if (value == c) return std::stod(c);
    return std::nullopt;
}

// Tries the factors from the largest down and returns the first that fits; 1 is returned without a
// check. For a 1920 × 1040 area, 2 needs 1996 wide; 1.5 needs 1499 × 1063, too tall; 1.25 needs
// 1251 × 891, so the result is 1.25.
double automaticScale(QSize available, QMargins frame) {
    for (double s : {2.0, 1.5, 1.25})
        if (scaleFits(s, available, frame)) return s;
    return 1.0;
}

std::optional<double> startupScale(const std::string& settingValue, bool environmentHasFactor,
                                   const std::function<QSize()>& screenAvailable) {
    // The environment's factor wins before set.dll is looked at, and the screen is not asked.
    if (environmentHasFactor) return std::nullopt;
    const std::optional<double> stored = storedScale(settingValue);
    // A stored 1 also returns before screenAvailable is called. Comparing an empty optional with
    // 1.0 is false, so 自动 and unknown values go on.
    if (stored == 1.0) return std::nullopt;
    // An empty screenAvailable function counts as an unknown screen.
    const std::optional<QSize> available = screenAvailable ? std::optional<QSize>(screenAvailable()) : std::nullopt;
    double s = 1.0;
    // Without a stored factor the automatic choice needs a known screen, else 1. A stored factor
    // is kept when the screen is unknown or when it fits.
    if (!stored)
        s = available ? automaticScale(*available) : 1.0;
    else if (!available || scaleFits(*stored, *available))
        s = *stored;
    else
        s = automaticScale(*available);  // another monitor: the largest that fits, set.dll untouched
    // Every branch that ends at 1 gives nullopt, so the caller leaves Qt's scaling alone.
    if (s == 1.0) return std::nullopt;
    return s;
}

// Halves the spare room on each axis; negative spare room is clamped to 0, so an oversized window
// starts at the area's top-left corner.
QPoint centredPosition(QRect available, QSize framed) {
    return {available.x() + std::max(0, (available.width() - framed.width()) / 2),
            available.y() + std::max(0, (available.height() - framed.height()) / 2)};
}

namespace {

// The frame the window manager gave the window, in the window's own (scaled) pixels; nullopt before
// it has one.
std::optional<QMargins> actualFrame(const QWidget& window) {
    // geometry() is the client area and frameGeometry() includes the frame; equal rectangles mean
    // no frame has been given yet.
    const QRect inner = window.geometry(), outer = window.frameGeometry();
    if (!window.isVisible() || inner == outer) return std::nullopt;
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The screen's available area and the window's frame in screen pixels (what scaleFits compares).
QSize availableScreenPixels(const QWidget& window) {
    // Without a screen the result is a default, invalid QSize, which the combo box handler tests
    // with isValid before comparing.
    const QScreen* screen = window.screen();
    if (!screen) return {};
    // The logical available size times devicePixelRatio is the physical pixel count that scaleFits
    // compares against.
    return (QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio()).toSize();
}

QMargins frameScreenPixels(const QWidget& window) {
    const std::optional<QMargins> f = actualFrame(window);
    // kAssumedFrame is already in screen pixels, so it is returned unconverted.
    if (!f) return kAssumedFrame;
    // A reported frame is in the window's scaled pixels; each side is multiplied by the ratio and
    // rounded.
    const double dpr = window.screen() ? window.screen()->devicePixelRatio() : 1.0;
    return QMargins(int(std::lround(f->left() * dpr)), int(std::lround(f->top() * dpr)),
                    int(std::lround(f->right() * dpr)), int(std::lround(f->bottom() * dpr)));
}

}  // namespace

void centreOnScreen(QWidget& window) {
    // Polishing first makes size() the one at the scale in use.
    window.ensurePolished();  // its size at the scale in use
    const QScreen* screen = window.screen();
    if (!screen) return;
    const double dpr = screen->devicePixelRatio();
    // The assumed frame is in screen pixels; the window's own pixels are scaled.
    const QMargins frame = actualFrame(window).value_or(
        QMargins(int(kAssumedFrame.left() / dpr), int(kAssumedFrame.top() / dpr), int(kAssumedFrame.right() / dpr),
                 int(kAssumedFrame.bottom() / dpr)));
    // Client size plus frame, both in the window's own pixels like availableGeometry.
    const QSize framed = window.size().grownBy(frame);
    window.move(centredPosition(screen->availableGeometry(), framed));
}

WindowScaleControls attachWindowScaleSettings(MainWindow& w) {
    // addGroup places this 60-pixel group below the page's existing groups.
    QGroupBox* group = w.controls().settingsPage->addGroup("窗口比例分组框", QStringLiteral("窗口比例"), 60);
    auto* caption = new QLabel(QStringLiteral("整个窗口放大"), group);
    caption->setObjectName(QStringLiteral("窗口比例标签"));
    caption->setGeometry(16, 24, 80, 24);
    auto* combo = named(new QComboBox(group), "窗口比例组合框");
    combo->setGeometry(98, 24, 150, 24);
    combo->addItem(QStringLiteral("自动（按屏幕大小）"), QString::fromUtf8(kScaleAuto));
    for (const char* c : kScaleChoices) combo->addItem(QStringLiteral("%1 倍").arg(QString::fromUtf8(c)), QString::fromUtf8(c));
    auto* note = new QLabel(QStringLiteral("重新启动工作站后生效；设了环境变量 QT_SCALE_FACTOR 时以它为准。"), group);
    note->setObjectName(QStringLiteral("窗口比例说明标签"));
    note->setGeometry(262, 24, 600, 24);

    // The path is captured by value, so every later write goes to the same file.
    const std::string set = w.state().settingsPath();
    const std::string stored = keys::read(set, keys::kWindowScale);
    // A missing or unlisted stored value finds no item and shows index 0, 自动.
    const int at = combo->findData(qs(stored));
    combo->setCurrentIndex(at < 0 ? 0 : at);
    combo->setProperty("storedIndex", combo->currentIndex());
    // activated fires only on a user's choice, not on setCurrentIndex, so restoring the index
    // below does not run this handler again.
    QObject::connect(combo, &QComboBox::activated, combo, [&w, combo, set](int i) {
        const QString value = combo->itemData(i).toString();
        const std::optional<double> factor = storedScale(ss(value));
        const QSize available = availableScreenPixels(w);
        const QMargins frame = frameScreenPixels(w);
        // Only a factor above 1 on a known screen is checked; 自动 and 1 are always accepted.
        if (factor && *factor > 1.0 && available.isValid() && !scaleFits(*factor, available, frame)) {
            const QSize need = framedWindowSize(*factor, frame);
            combo->setCurrentIndex(combo->property("storedIndex").toInt());
            MessageBox::inform("窗口放大到" + ss(value) + "倍需要" + std::to_string(need.width()) + "×" +
                                   std::to_string(need.height()) + "像素，本屏幕可用的只有" +
                                   std::to_string(available.width()) + "×" + std::to_string(available.height()) +
                                   "像素，窗口会超出屏幕。\r\n请选较小的比例或“自动”，原来的选择未改动。",
                               "提示", MsgIcon::Information);
            return;
        }
        // The choice counts as accepted even when the write fails; only the hint line tells of the
        // failure.
        combo->setProperty("storedIndex", i);
        if (!keys::write(set, keys::kWindowScale, ss(value)))
            w.hintLine()->show(QStringLiteral("窗口比例未能写入设置文件 set.dll。"));
    });
    return {group, combo};
}

}  // namespace usws
