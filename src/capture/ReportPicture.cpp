#include "capture/ReportPicture.h"

#include <QBuffer>
#include <QPainter>

#include "capture/CaptureSizes.h"
#include "capture/ImageDecode.h"

namespace usws::capture {

namespace {
QImage whiteCanvas(QSize s) {
    if (s.isEmpty()) return QImage();
    QImage img(s, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}
}  // namespace

ReportPicture::ReportPicture() {
    // The sizes of a full 458 x 343 region until the grabber says otherwise.
    const auto s = recomputeSizes(QSize(458, 343), CaptureRegionValues{});
    setCanvasSizes(s.fullSize, s.half);
}

void ReportPicture::setCanvasSizes(QSize fullSize, QSize half) {
    if (full_.size() == fullSize && half_ == half) return;
    full_ = whiteCanvas(fullSize);
    half_ = half;
    // Images already placed are drawn again at the new size: what is filed and printed must
    // never be a blank canvas while the report shows pictures.
    if (!previous_.isEmpty())
        drawPair();
    else if (!current_.isEmpty())
        drawSingle();
}

void ReportPicture::drawFit(QImage& canvas, const QByteArray& picture) { drawFit(canvas, decodeBounded(picture)); }

void ReportPicture::drawFit(QImage& canvas, const DecodedImage& d) {
    if (canvas.isNull()) return;
    canvas.fill(Qt::white);
    if (!d.ok()) return;
    const double iw = d.originalSize.width(), ih = d.originalSize.height();
    const int cw = canvas.width(), ch = canvas.height();
    QRect target;
    if (iw / ih >= double(cw) / ch) {
        const int h = static_cast<int>(ih / iw * cw);
        target = QRect(0, static_cast<int>((ch - h) / 2.0), cw, h);
    } else {
        const int w = static_cast<int>(iw / ih * ch);
        target = QRect(static_cast<int>((cw - w) / 2.0), 0, w, ch);
    }
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, d.image);
}

void ReportPicture::drawSingle() {
    const DecodedImage d = decodeBounded(current_);
    drawFit(full_, d);
    shown_ = d.ok() ? d.image : QImage();
}

void ReportPicture::drawPair() {
    if (full_.isNull()) return;
    full_.fill(Qt::white);
    QImage half = whiteCanvas(half_);
    const QByteArray& left = layout_ == 0 ? previous_ : current_;
    const QByteArray& right = layout_ == 0 ? current_ : previous_;
    QPainter p(&full_);
    if (!half.isNull()) {
        drawFit(half, left);
        p.drawImage(0, 0, half);
        drawFit(half, right);
        p.drawImage(full_.width() - half.width() + 1, 0, half);
    }
    p.end();
    shown_ = full_;
}

void ReportPicture::clearCanvases() {
    if (!full_.isNull()) full_.fill(Qt::white);
    shown_ = QImage();
}

void ReportPicture::place(const QByteArray& picture, bool right) {
    previous_ = current_;
    current_ = picture;
    if (previous_.isEmpty()) {
        layout_ = -1;
        drawSingle();
        return;
    }
    layout_ = right ? 0 : 1;
    drawPair();
}

void ReportPicture::removeAt(int x, int canvasWidth) {
    if (previous_.isEmpty()) {
        current_.clear();
        layout_ = -1;
        clearCanvases();
        return;
    }
    // The middle compares in floating point: an odd width has no pixel exactly in the middle.
    const double middle = canvasWidth / 2.0;
    if (x == middle) return;
    const bool leftHalf = x < middle;
    const bool removeCurrent = leftHalf ? layout_ != 0 : layout_ == 0;
    if (removeCurrent) current_ = previous_;
    previous_.clear();
    layout_ = -1;
    clearCanvases();
    drawSingle();
}

void ReportPicture::clear() {
    current_.clear();
    previous_.clear();
    layout_ = -1;
    clearCanvases();
}

void ReportPicture::setSingle(const QByteArray& picture) {
    previous_.clear();
    current_ = picture;
    layout_ = -1;
    drawSingle();
}

QByteArray ReportPicture::fullSizeBmp() const {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    full_.save(&buf, "BMP");
    return bytes;
}

}  // namespace usws::capture
