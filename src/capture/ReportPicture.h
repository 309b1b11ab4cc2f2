#pragma once
// The report picture: one image, or the last two images side by side. `current` and `previous`
// hold the bytes of the files as they were placed; the full-size canvas ("模拟诊断画板") is what is
// printed and filed.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "capture/ImageDecode.h"

namespace usws::capture {

class ReportPicture {
public:
    ReportPicture();

    // Sizes of the full-size canvas and of one half (recomputeSizes); placed images are redrawn.
    void setCanvasSizes(QSize fullSize, QSize half);
    QSize fullSize() const { return full_.size(); }
    QSize halfSize() const { return half_; }

    // Fills the canvas white and draws the picture centred with its aspect ratio kept. Bytes that do
    // not decode leave the canvas white.
    static void drawFit(QImage& canvas, const QByteArray& picture);
    static void drawFit(QImage& canvas, const DecodedImage& picture);

    // A new image; right = the drop point lies right of the visible canvas's middle.
    void place(const QByteArray& picture, bool right);
    // A double-click at x on the visible canvas of width `canvasWidth`.
    void removeAt(int x, int canvasWidth);
    void clear();
    // The only image (previous dropped).
    void setSingle(const QByteArray& picture);
    // Drops `previous` and leaves the canvases as they are.
    void dropPrevious() { previous_.clear(); }

    const QByteArray& current() const { return current_; }
    const QByteArray& previous() const { return previous_; }
    int layout() const { return layout_; }
    bool isEmpty() const { return current_.isEmpty(); }

    // The full-size canvas (white when empty).
    const QImage& fullSizePicture() const { return full_; }
    QByteArray fullSizeBmp() const;
    // What the visible canvas shows: the single image decoded, the composite, or a null image.
    const QImage& shown() const { return shown_; }

private:
    void drawSingle();
    void drawPair();
    void clearCanvases();

    QByteArray current_;
    QByteArray previous_;
    int layout_ = -1;
    QImage full_;
    QSize half_;
    QImage shown_;
};

}  // namespace usws::capture
