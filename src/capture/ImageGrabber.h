#pragma once
// Grabbing stills: the device canvas, the derived sizes, the capture method and the region crop
// that is filed in the image folder.
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <string>

#include "capture/CaptureSizes.h"
#include "settings/AppState.h"

namespace usws::capture {

class VideoCapture;

struct GrabbedImage {
    std::string path;  // the file in the image folder (written or not)
    QImage image;      // the crop ("截图画板")
    bool written = false;
};

class ImageGrabber {
public:
    ImageGrabber(AppState& state, VideoCapture& video);

    // VideoBox grabs what the preview shows; the GUI supplies that picture (458 x 343).
    void setPreviewGrabber(std::function<QImage()> grab) { previewGrab_ = std::move(grab); }
    // Told after every recomputeSizes (the report picture takes its canvas sizes from here).
    void setSizesListener(std::function<void(const CaptureSizes&)> f) { sizesListener_ = std::move(f); }

    QSize deviceSize() const { return sizes_.device; }
    void setDeviceSize(QSize s);
    const CaptureSizes& sizes() const { return sizes_; }
    void recomputeSizes();

    // Saves a frame to the temporary bitmap and takes its size (whatever the file holds when the
    // save fails; the size is kept when there is no readable file at all).
    void measureDeviceFrame();
    // Writes "set"/"cjfs", then measures (Card) or takes the preview size (VideoBox).
    void setMethod(CaptureMethod m);
    // Start-up: the stored method without writing it back.
    void applyStoredMethod(CaptureMethod m);

    // Nothing when the video is not running.
    std::optional<GrabbedImage> grabRegion();

private:
    QImage loadTempBitmap() const;

    AppState& state_;
    VideoCapture& video_;
    CaptureSizes sizes_;
    std::function<QImage()> previewGrab_;
    std::function<void(const CaptureSizes&)> sizesListener_;
};

}  // namespace usws::capture
