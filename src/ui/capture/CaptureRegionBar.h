#pragma once
// One of the four thin blue bars ("上标签", "下标签", "左标签", "右标签") that set the capture
// region. Qt keeps the mouse grabbed by the pressed bar, so the drag goes on outside it.
#include <QLabel>

#include <functional>

#include "capture/CaptureRegion.h"

namespace usws {

class CaptureRegionBar : public QLabel {
    Q_OBJECT
public:
    // `offset` turns page-control coordinates (the preview's top-left at 11,42) into the parent's.
    CaptureRegionBar(capture::Bar bar, CaptureRegionValues& region, QWidget* parent);
    capture::Bar which() const { return bar_; }
    void setOffset(QPoint offset) { offset_ = offset; }
    // Moves the bar to where the region puts it.
    void follow();
    // Told when a drag ends with the region changed by this bar.
    std::function<void(capture::Bar)> onDragEnd;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool vertical() const { return bar_ == capture::Bar::Left || bar_ == capture::Bar::Right; }
    int mouseCoord(QMouseEvent*) const;

    capture::Bar bar_;
    CaptureRegionValues& region_;
    QPoint offset_;
    capture::RegionDrag drag_;
};

}  // namespace usws
