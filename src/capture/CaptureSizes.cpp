/*
 * Derives the crop, the full report picture and the half picture sizes from the device frame and
 * region, truncating each result.
 */
#include "capture/CaptureSizes.h"

namespace usws::capture {

namespace {
int trunc(double v) { return static_cast<int>(v); }
}  // namespace

CaptureSizes recomputeSizes(QSize device, const CaptureRegionValues& region, QSize preview, QSize reportCanvas) {
    CaptureSizes s;
    s.device = device;
    const int w = trunc(double(device.width()) * region.width / preview.width());
    const int h = trunc(double(device.height()) * region.height / preview.height());
    s.crop = QSize(w, h);
    const int W = reportCanvas.width();
    const int H = reportCanvas.height();
    const int F = trunc((W - 2) / 2.0);
    int P;
    // Compares w/h against F/H: a crop wider than a half canvas sets P so that the half is exactly
    // w wide. With a 720x576 device and the full 458x343 region, F is 235 and 576*235 >= 720*184,
    // so P = 576. That gives a full size of 1477x576 and a half of 735x576.
    if (double(h) * F < double(w) * H)
        P = trunc(double(H) / F * w);
    else
        P = h;
    s.fullSize = QSize(trunc(double(W) / H * P), P);
    s.half = QSize(trunc(double(F) / H * P), P);
    return s;
}

QRect cropRect(QSize device, const CaptureRegionValues& region, QSize crop, QSize preview) {
    // Scales the region's preview offset into device pixels, truncating toward zero.
    const int x = trunc(double(device.width()) * region.left / preview.width());
    const int y = trunc(double(device.height()) * region.top / preview.height());
    return QRect(QPoint(x, y), crop);
}

}  // namespace usws::capture
