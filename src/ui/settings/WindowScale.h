#pragma once
// The scale of the whole window for large screens: the form is laid out in pixels for a
// 1024 x 768 desktop, and Qt's own scaling (QT_SCALE_FACTOR) enlarges every control, place and
// font together, so the window keeps its shape and text stays sharp. Qt reads the factor only when
// the application starts, so a changed choice takes effect at the next start.
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;

namespace usws {

class MainWindow;

// The 设置 page group "窗口比例". Each comment is the control's name.
struct WindowScaleControls {
    QGroupBox* group = nullptr;          // 窗口比例分组框
    QComboBox* scale = nullptr;          // 窗口比例组合框
};

// set.dll "set"/"ckbl": "自动" (or absent) chooses by the screen, else a factor from the list.
inline constexpr const char* kScaleSection = "set";
inline constexpr const char* kScaleKey = "ckbl";
inline constexpr const char* kScaleAuto = "自动";
// The factors offered besides 自动, as stored and as shown.
inline constexpr const char* kScaleChoices[] = {"1", "1.25", "1.5", "2"};

// The window's outer size at scale 1 (client area and frame).
inline constexpr QSize kWindowOuterSize{1002, 719};

// The stored choice as a factor; nullopt for 自动, an empty value or anything not in the list.
std::optional<double> storedScale(const std::string& value);

// 自动: 1 on screens narrower than 1600 pixels; otherwise the largest of 2, 1.5 and 1.25 at which
// the window still fits the screen's free area (1 when none does).
double automaticScale(QSize screenAvailable);

// The factor for this start, or nullopt when Qt's own QT_SCALE_FACTOR is set (the user's word
// wins) or the factor is 1. screenAvailable is asked only for 自动.
std::optional<double> startupScale(const std::string& settingValue, bool environmentHasFactor,
                                   const std::function<QSize()>& screenAvailable);

// The group "窗口比例分组框" on the 设置 page: the choice is written to set.dll at once.
WindowScaleControls attachWindowScaleSettings(MainWindow& w);

}  // namespace usws
