#include "capture/ReportPicture.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>

#include "capture/CaptureSizes.h"
#include "capture/Annotations.h"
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

QImage& ReportPicture::canvas() const {
    if (full_.size() != fullSize_) full_ = whiteCanvas(fullSize_);
    return full_;
}

void ReportPicture::setCanvasSizes(QSize fullSize, QSize half) {
    if (fullSize_ == fullSize && half_ == half) return;
    fullSize_ = fullSize;
    full_ = QImage();  // made again at the new size when drawn on or read
    half_ = half;
    // Images already placed are drawn again at the new size: what is filed and printed must
    // never be a blank canvas while the report shows pictures.
    redraw();
}

void ReportPicture::redraw() {
    if (count_ >= 3)
        drawTiles();
    else if (!previous_.isEmpty())
        drawPair();
    else if (!current_.isEmpty())
        drawSingle();
    else
        clearCanvases();
}

void ReportPicture::setStillAspect(double aspect) {
    if (!(aspect > 0) || aspect == stillAspect_) return;
    stillAspect_ = aspect;
    if (count_ >= 3) redraw();
}

std::vector<QRect> ReportPicture::tiles() const { return reportTiles(count_, fullSize_, half_, stillAspect_); }

std::vector<ReportPicture::Placed> ReportPicture::images() const {
    if (count_ >= 3) return tiles_;
    std::vector<Placed> out;
    if (current_.isEmpty()) return out;
    if (previous_.isEmpty()) return {{current_, currentOverlay_}};
    if (layout_ == 0) return {{previous_, previousOverlay_}, {current_, currentOverlay_}};
    return {{current_, currentOverlay_}, {previous_, previousOverlay_}};
}

void ReportPicture::setImageCount(int n) {
    if (n < 1 || n > kMaxReportImages || n == count_) return;
    const std::vector<Placed> imgs = images();
    count_ = n;
    current_.clear();
    previous_.clear();
    currentOverlay_.clear();
    previousOverlay_.clear();
    tiles_.clear();
    layout_ = -1;
    if (n >= 3) {
        tiles_.assign(imgs.begin(), imgs.begin() + std::min<std::ptrdiff_t>(n, std::ptrdiff_t(imgs.size())));
    } else if (n == 2 && imgs.size() >= 2) {
        previous_ = imgs[0].bytes, previousOverlay_ = imgs[0].overlay;
        current_ = imgs[1].bytes, currentOverlay_ = imgs[1].overlay;
        layout_ = 0;  // previous on the left: the order stays
    } else if (!imgs.empty()) {
        current_ = imgs[0].bytes, currentOverlay_ = imgs[0].overlay;
    }
    redraw();
}

void ReportPicture::placeAt(const QByteArray& picture, QPoint p) {
    if (count_ < 3) {
        place(picture, p.x() > fullSize_.width() / 2);
        return;
    }
    const int tile = tileAt(tiles(), p);
    if (tile >= 0 && tile < int(tiles_.size())) tiles_[std::size_t(tile)] = {picture, {}};
    else if (int(tiles_.size()) < count_) tiles_.push_back({picture, {}});
    else tiles_.back() = {picture, {}};
    drawTiles();
}

void ReportPicture::moveTile(int from, int to) {
    if (from == to) return;
    if (count_ >= 3) {
        const int n = int(tiles_.size());
        if (from < 0 || from >= n || to < 0) return;
        to = std::min(to, n - 1);
        Placed moved = tiles_[std::size_t(from)];
        tiles_.erase(tiles_.begin() + from);
        tiles_.insert(tiles_.begin() + to, std::move(moved));
        drawTiles();
        return;
    }
    if (previous_.isEmpty() || from < 0 || from > 1 || to < 0 || to > 1) return;
    layout_ = layout_ == 0 ? 1 : 0;
    drawPair();
}

void ReportPicture::removeTile(int i) {
    if (count_ >= 3) {
        if (i < 0 || i >= int(tiles_.size())) return;
        tiles_.erase(tiles_.begin() + i);
        drawTiles();
        return;
    }
    if (i < 0 || i > 1) return;
    removeAt(i == 0 ? 0 : 2, 2);  // the left or the right half of a canvas two wide
}

void ReportPicture::setOverlay(int i, const std::string& overlay) {
    if (count_ >= 3) {
        if (i < 0 || i >= int(tiles_.size())) return;
        tiles_[std::size_t(i)].overlay = overlay;
    } else {
        const bool two = !previous_.isEmpty();
        if (i < 0 || i > (two ? 1 : 0) || current_.isEmpty()) return;
        const bool isCurrent = !two || (i == 0) == (layout_ != 0);
        (isCurrent ? currentOverlay_ : previousOverlay_) = overlay;
    }
    redraw();
}

void ReportPicture::drawFitOverlay(QImage& canvas, const QByteArray& bytes, const std::string& overlay) {
    const DecodedImage d = decodeBounded(bytes);
    drawFit(canvas, d);
    if (overlay.empty() || !d.ok() || canvas.isNull()) return;
    QPainter p(&canvas);
    paintOverlay(p, overlayFromText(overlay), fitInto(d.originalSize, canvas.rect()), d.originalSize);
}

void ReportPicture::drawTiles() {
    if (canvas().isNull()) return;
    full_.fill(Qt::white);
    const std::vector<QRect> rects = tiles();
    QPainter p(&full_);
    for (std::size_t i = 0; i < tiles_.size() && i < rects.size(); ++i) {
        QImage tile = whiteCanvas(rects[i].size());
        if (tile.isNull()) continue;
        drawFitOverlay(tile, tiles_[i].bytes, tiles_[i].overlay);
        p.drawImage(rects[i].topLeft(), tile);
    }
    p.end();
    shown_ = tiles_.empty() ? QImage() : full_;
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
    if (!currentOverlay_.empty()) {
        drawFitOverlay(canvas(), current_, currentOverlay_);
        shown_ = full_;
        return;
    }
    const DecodedImage d = decodeBounded(current_);
    drawFit(canvas(), d);
    shown_ = d.ok() ? d.image : QImage();
}

void ReportPicture::drawPair() {
    if (canvas().isNull()) return;
    full_.fill(Qt::white);
    QImage half = whiteCanvas(half_);
    const QByteArray& left = layout_ == 0 ? previous_ : current_;
    const QByteArray& right = layout_ == 0 ? current_ : previous_;
    const std::string& leftOverlay = layout_ == 0 ? previousOverlay_ : currentOverlay_;
    const std::string& rightOverlay = layout_ == 0 ? currentOverlay_ : previousOverlay_;
    QPainter p(&full_);
    if (!half.isNull()) {
        drawFitOverlay(half, left, leftOverlay);
        p.drawImage(0, 0, half);
        drawFitOverlay(half, right, rightOverlay);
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
    if (count_ == 1) {
        setSingle(picture);
        return;
    }
    if (count_ >= 3) {
        placeAt(picture, QPoint(-1, -1));  // no tile under it: the next empty one
        return;
    }
    previous_ = current_;
    previousOverlay_ = currentOverlay_;
    current_ = picture;
    currentOverlay_.clear();
    if (previous_.isEmpty()) {
        layout_ = -1;
        drawSingle();
        return;
    }
    layout_ = right ? 0 : 1;
    drawPair();
}

void ReportPicture::removeAt(int x, int canvasWidth) {
    if (count_ >= 3) {
        // Only x is known: the tile of the first row under it.
        const int fx = canvasWidth > 0 ? int(double(x) * fullSize_.width() / canvasWidth) : x;
        removeTile(tileAt(tiles(), QPoint(fx, 0)));
        return;
    }
    if (previous_.isEmpty()) {
        current_.clear();
        currentOverlay_.clear();
        layout_ = -1;
        clearCanvases();
        return;
    }
    // The middle compares in floating point: an odd width has no pixel exactly in the middle.
    const double middle = canvasWidth / 2.0;
    if (x == middle) return;
    const bool leftHalf = x < middle;
    const bool removeCurrent = leftHalf ? layout_ != 0 : layout_ == 0;
    if (removeCurrent) current_ = previous_, currentOverlay_ = previousOverlay_;
    previous_.clear();
    previousOverlay_.clear();
    layout_ = -1;
    clearCanvases();
    drawSingle();
}

void ReportPicture::clear() {
    current_.clear();
    previous_.clear();
    currentOverlay_.clear();
    previousOverlay_.clear();
    tiles_.clear();
    layout_ = -1;
    clearCanvases();
}

void ReportPicture::setSingle(const QByteArray& picture) {
    if (count_ >= 3) {
        tiles_.assign(1, {picture, {}});
        drawTiles();
        return;
    }
    previous_.clear();
    previousOverlay_.clear();
    currentOverlay_.clear();
    current_ = picture;
    layout_ = -1;
    drawSingle();
}

QByteArray ReportPicture::fullSizeBmp() const {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    canvas().save(&buf, "BMP");
    return bytes;
}

}  // namespace usws::capture
