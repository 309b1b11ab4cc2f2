#pragma once
// The sizes derived from the device frame and the capture region: the crop that is filed, the
// full-size report picture and one half of a two-image report picture.
#include <QRect>
#include <QSize>

#include "settings/AppState.h"

namespace usws::capture {

constexpr int kReportCanvasWidth = 472;   // "诊断画板"
constexpr int kReportCanvasHeight = 184;
constexpr int kThumbnailSize = 64;        // "图片组画板"

struct CaptureSizes {
    QSize device;    // "设备原始图片画板"
    QSize crop;      // "截图画板"
    QSize fullSize;  // "模拟诊断画板"
    QSize half;      // "合并图片画板"
};

// Truncating, floating-point arithmetic kept exactly as the report layout expects it.
CaptureSizes recomputeSizes(QSize device, const CaptureRegionValues& region,
                            QSize preview = QSize(458, 343), QSize reportCanvas = QSize(472, 184));

// Where the crop starts in the device canvas; its size is `crop`.
QRect cropRect(QSize device, const CaptureRegionValues& region, QSize crop, QSize preview = QSize(458, 343));

}  // namespace usws::capture
