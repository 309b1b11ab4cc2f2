#pragma once
// The scale of the whole window for large screens: the form is laid out in pixels for a
// 1024 x 768 desktop, and the program enlarges every control, place and font together (ui/Scaling.h),
// so the window keeps its shape and text stays sharp. The font resolution is fixed when the
// application starts, so a changed choice takes effect at the next start.
//
// The window cannot be resized, so a scale is only ever used when the whole framed window fits the
// screen's available area (the screen less panels, as the window manager reports it).
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QWidget;

namespace usws {

class MainWindow;

// The 设置 page group "窗口比例". Each comment is the control's name.
struct WindowScaleControls {
    QGroupBox* group = nullptr;          // 窗口比例分组框
    QComboBox* scale = nullptr;          // 窗口比例组合框
};

// set.dll keys::kWindowScale: "自动" (or absent) chooses by the screen, else a factor from the list.
inline constexpr const char* kScaleAuto = "自动";
// The factors offered besides 自动, as stored and as shown.
inline constexpr const char* kScaleChoices[] = {"1", "1.25", "1.5", "2"};

// The main window's client area at scale 1.
inline constexpr QSize kClientSize{994, 687};
// The window manager's frame (title bar and borders) while it cannot be asked yet, before the window
// is shown: what the old desktop's 1002 x 719 outer size had. The frame is the window manager's and
// keeps its size at every scale.
inline constexpr QMargins kAssumedFrame{4, 28, 4, 4};

// The framed window in screen pixels at scale s.
QSize framedWindowSize(double scale, QMargins frame = kAssumedFrame);
// The framed window at scale s fits inside the available area.
bool scaleFits(double scale, QSize available, QMargins frame = kAssumedFrame);

// The stored choice as a factor; nullopt for 自动, an empty value or anything not in the list.
std::optional<double> storedScale(const std::string& value);

// 自动: the largest of 2, 1.5 and 1.25 whose framed window fits the available area; 1 when none does.
double automaticScale(QSize available, QMargins frame = kAssumedFrame);

// The factor for this start, or nullopt when the user's own QT_SCALE_FACTOR is set (the user's
// word wins: Qt scales then) or the factor is 1. A stored factor that does not fit this screen (another monitor) gives
// way to the largest that does; the stored choice itself stays as it is. screenAvailable is asked
// only when the choice is 自动 or a factor above 1.
std::optional<double> startupScale(const std::string& settingValue, bool environmentHasFactor,
                                   const std::function<QSize()>& screenAvailable);

// The top-left corner of a framed window of the given size centred in the available area; a window
// larger than the area keeps its top-left corner (title bar and close control) on the screen.
QPoint centredPosition(QRect available, QSize framed);

// Centres a top-level window on its screen's available area, with its frame when the window manager
// has given it one (else kAssumedFrame).
void centreOnScreen(QWidget& window);

// The group "窗口比例分组框" on the 设置 page: a choice that fits the screen is written to set.dll at
// once; one that does not is refused with a message and the stored choice stays.
WindowScaleControls attachWindowScaleSettings(MainWindow& w);

}  // namespace usws
