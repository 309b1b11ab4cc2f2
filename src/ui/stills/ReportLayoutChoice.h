#pragma once
// The layout choice beside the report picture: "1 图", "2 图" (the default), "3 图", "4 图". The
// choice is remembered in set.dll; the composed picture stays what is filed and printed.
#include <QObject>

#include <array>

class QButtonGroup;
class QToolButton;

namespace usws {

class MainWindow;
class ReportPictureCanvas;
namespace capture {
class ReportPicture;
}

// The four buttons, on the 诊断 page's form, right of "超声所见：".
struct ReportLayoutControls {
    std::array<QToolButton*, 4> images{};  // 一图布局按钮, 二图布局按钮, 三图布局按钮, 四图布局按钮
};

class ReportLayoutChoice : public QObject {
    Q_OBJECT
public:
    ReportLayoutChoice(MainWindow& w, capture::ReportPicture& picture, ReportPictureCanvas* canvas);
    const ReportLayoutControls& controls() const { return ui_; }
    // Chooses n images (1 to 4): the picture is laid out again and set.dll remembers it.
    void choose(int n);

private:
    MainWindow& w_;
    capture::ReportPicture& picture_;
    ReportPictureCanvas* canvas_;
    ReportLayoutControls ui_;
    QButtonGroup* group_ = nullptr;
};

}  // namespace usws
