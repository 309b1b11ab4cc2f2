/*
 * A thin blue label that shows one edge of a capture region shared by reference and changes that
 * edge while dragged. follow places the bar from capture::barPosition plus the page offset. Press,
 * move and release feed a capture::RegionDrag with the pointer's global coordinate in design
 * pixels, and a release that reports a change calls onDragEnd.
 */
#include "ui/capture/CaptureRegionBar.h"

#include <QMouseEvent>

#include <cmath>

#include "ui/Scaling.h"

namespace usws {

namespace {
const char* barName(capture::Bar b) {
    switch (b) {
    case capture::Bar::Left: return "左标签";
    case capture::Bar::Right: return "右标签";
    case capture::Bar::Top: return "上标签";
    case capture::Bar::Bottom: return "下标签";
    }
    // Reached only for a value outside the four listed bars.
    return "";
}
}  // namespace

CaptureRegionBar::CaptureRegionBar(capture::Bar bar, CaptureRegionValues& region, QWidget* parent)
    : QLabel(parent), bar_(bar), region_(region) {
    setObjectName(QString::fromUtf8(barName(bar)));
    setAccessibleName(objectName());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::blue);
    setPalette(pal);
    // Vertical bars move left and right, so they get the horizontal resize cursor.
    setCursor(vertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    if (vertical())
        resize(5, 382);
    else
        resize(482, 5);
}

void CaptureRegionBar::follow() {
    const int p = capture::barPosition(region_, bar_);
    // The vertical bars span the preview from the top bar's highest place; the horizontal ones
    // from the left bar's leftmost place.
    if (vertical())
        moveDesign(this, QPoint(p + offset_.x(), 37 + offset_.y()));
    else
        moveDesign(this, QPoint(6 + offset_.x(), p + offset_.y()));
}

// Uses the global position divided by uiScale: at scale 1.5, a global x of 300 gives 200.
int CaptureRegionBar::mouseCoord(QMouseEvent* e) const {
    // The region is in the preview's design pixels.
    const QPointF g = e->globalPosition() / uiScale();
    return int(std::lround(vertical() ? g.x() : g.y()));
}

void CaptureRegionBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    drag_.press(bar_, region_, mouseCoord(e));
}

void CaptureRegionBar::mouseMoveEvent(QMouseEvent* e) {
    if (!drag_.active()) return;
    drag_.move(region_, mouseCoord(e));
    // The bar moves with the region after each step of the drag.
    follow();
}

void CaptureRegionBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (drag_.release() && onDragEnd) onDragEnd(bar_);
}

}  // namespace usws
