#include "capture/ImageGrabber.h"

#include <QImageReader>
#include <QPainter>

#include "capture/CaptureRegion.h"
#include "capture/ImageFolder.h"
#include "capture/VideoCapture.h"
#include "common/Clock.h"
#include "settings/SettingsKeys.h"

namespace usws::capture {

ImageGrabber::ImageGrabber(AppState& state, VideoCapture& video) : state_(state), video_(video) {
    sizes_ = capture::recomputeSizes(QSize(kPreviewWidth, kPreviewHeight), state_.captureRegion);
}

void ImageGrabber::setDeviceSize(QSize s) { sizes_.device = s; }

void ImageGrabber::recomputeSizes() {
    sizes_ = capture::recomputeSizes(sizes_.device, state_.captureRegion);
    if (sizesListener_) sizesListener_(sizes_);
}

QImage ImageGrabber::loadTempBitmap() const {
    QImageReader reader(QString::fromStdString(state_.tempBitmapPath));
    QImage img;
    reader.read(&img);
    return img;
}

void ImageGrabber::measureDeviceFrame() {
    video_.saveFrame(state_.tempBitmapPath);
    const QSize s = QImageReader(QString::fromStdString(state_.tempBitmapPath)).size();
    if (s.isValid() && !s.isEmpty()) sizes_.device = s;
    recomputeSizes();
}

void ImageGrabber::applyStoredMethod(CaptureMethod m) {
    state_.captureMethod = m;
    if (m == CaptureMethod::VideoBox) {
        sizes_.device = QSize(kPreviewWidth, kPreviewHeight);
        recomputeSizes();
    }
}

void ImageGrabber::setMethod(CaptureMethod m) {
    state_.captureMethod = m;
    keys::write(state_.settingsPath(), keys::kCaptureMethod, m == CaptureMethod::VideoBox ? "1" : "");
    if (m == CaptureMethod::Card) {
        measureDeviceFrame();
    } else {
        sizes_.device = QSize(kPreviewWidth, kPreviewHeight);
        recomputeSizes();
    }
}

std::optional<GrabbedImage> ImageGrabber::grabRegion() {
    if (!video_.running()) return std::nullopt;
    if (state_.captureMethod == CaptureMethod::Card) {
        video_.saveFrame(state_.tempBitmapPath);
    } else if (previewGrab_) {
        saveBitmapPrivately(previewGrab_(), state_.tempBitmapPath);
    }
    const QImage frame = loadTempBitmap();

    // The device canvas holds the frame stretched to its size.
    QImage device;
    if (!sizes_.device.isEmpty()) {
        if (frame.size() == sizes_.device) {
            device = frame.convertToFormat(QImage::Format_RGB32);
        } else {
            device = QImage(sizes_.device, QImage::Format_RGB32);
            device.fill(Qt::white);
            if (!frame.isNull()) {
                QPainter p(&device);
                p.drawImage(QRect(QPoint(0, 0), sizes_.device), frame);
            }
        }
    }
    GrabbedImage g;
    if (!device.isNull() && !sizes_.crop.isEmpty())
        g.image = device.copy(cropRect(sizes_.device, state_.captureRegion, sizes_.crop));

    const std::string folder = imageFolderPath(state_.desktopDirectory);
    ensureImageFolder(folder);
    g.path = imageFileName(folder, Clock::now());
    g.written = saveBitmapPrivately(g.image, g.path);
    return g;
}

}  // namespace usws::capture
