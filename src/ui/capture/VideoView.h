#pragma once
// "视频标签": the live preview, the newest frame drawn scaled into the widget whenever one arrives.
#include <QWidget>

namespace usws {
namespace capture {
class VideoCapture;
}

class VideoView : public QWidget {
    Q_OBJECT
public:
    VideoView(capture::VideoCapture& video, QWidget* parent = nullptr);
    // What the preview shows now, at the widget's size (the VideoBox grab).
    QImage previewImage();
    quint64 paintedFrames() const { return painted_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    capture::VideoCapture& video_;
    quint64 painted_ = 0;
};

}  // namespace usws
