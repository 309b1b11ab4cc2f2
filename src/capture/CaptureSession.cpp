/*
 * Wires the video, grabber, image list and report picture together for one capture run, and files
 * grabbed stills into the list or the report picture.
 */
#include "capture/CaptureSession.h"

#include <QBuffer>

namespace usws::capture {

CaptureSession::CaptureSession(AppState& state) : state_(state), grabber_(state, video_) {
    video_.setSettings(VideoSettings::load(state.settingsPath()));
    grabber_.setSizesListener([this](const CaptureSizes& s) {
        picture_.setCanvasSizes(s.fullSize, s.half);
        // An empty crop leaves the aspect unchanged rather than dividing by a zero height.
        if (!s.crop.isEmpty()) picture_.setStillAspect(double(s.crop.width()) / s.crop.height());
    });
    // Runs once here so the picture has its canvas sizes before any grab.
    grabber_.recomputeSizes();
}

std::optional<GrabbedImage> CaptureSession::grabStill() {
    auto g = grabber_.grabRegion();
    if (g) list_.append(g->path, g->image);
    return g;
}

std::optional<GrabbedImage> CaptureSession::grabToReport() {
    auto g = grabStill();
    if (g) {
        // The image goes to the report picture as BMP-encoded bytes.
        QByteArray bmp;
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        g->image.save(&buf, "BMP");
        picture_.setSingle(bmp);
    }
    return g;
}

}  // namespace usws::capture
