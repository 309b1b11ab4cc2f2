/*
 * Paints the newest frame of a VideoCapture stretched over the widget, or black when capture is
 * stopped or has no frame; frameReady only schedules repaints while visible, and painted_ counts
 * frames actually drawn.
 */
#include "ui/capture/VideoView.h"

#include <QPainter>

#include "capture/VideoCapture.h"

namespace usws {

VideoView::VideoView(capture::VideoCapture& video, QWidget* parent) : QWidget(parent), video_(video) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&video_, &capture::VideoCapture::frameReady, this, [this] {
        if (isVisible()) update();
    });
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage frame = video_.running() ? video_.latestFrame() : QImage();
    if (frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Nearest-pixel scaling: a preview, drawn 25 times a second.
    p.drawImage(rect(), frame);
    ++painted_;
}

// grab() renders the widget, so this is at widget size, black without a frame.
QImage VideoView::previewImage() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace usws
