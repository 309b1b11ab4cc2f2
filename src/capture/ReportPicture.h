#pragma once
// The report picture: one image, or the last two images side by side. `current` and `previous`
// hold the bytes of the files as they were placed; the full-size canvas ("模拟诊断画板") is what is
// printed and filed.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <string>
#include <vector>

#include "capture/ImageDecode.h"
#include "capture/ReportTiles.h"

namespace usws::capture {

class ReportPicture {
public:
    ReportPicture();

    // Sizes of the full-size canvas and of one half (recomputeSizes); placed images are redrawn.
    void setCanvasSizes(QSize fullSize, QSize half);
    QSize fullSize() const { return fullSize_; }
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
    void dropPrevious() {
        previous_.clear();
        previousOverlay_.clear();
    }

    // How many images the picture holds: 1 (each image replaces the last), 2 (the default: the last
    // two placed, side by side), 3 or 4 (tiles filled in the order dropped). Changing it keeps the
    // images (left to right, as many as fit) and redraws.
    void setImageCount(int n);
    int imageCount() const { return count_; }
    // The shape (width / height) of the stills: it chooses the grid of three or four tiles.
    void setStillAspect(double aspect);
    // The tiles of the full-size canvas for the image count (two: the two halves).
    std::vector<QRect> tiles() const;
    // The images in tile order (left to right, then down) with their annotation overlays.
    struct Placed {
        QByteArray bytes;
        std::string overlay;
    };
    std::vector<Placed> images() const;
    // Three or four tiles: a picture dropped at p (full-size canvas coordinates) replaces the image
    // of the tile under p; on an empty tile, or between tiles, it fills the first empty tile (the
    // last tile's image is replaced when all are full). One or two images: place() with the half.
    void placeAt(const QByteArray& picture, QPoint p);
    // Moves the image of tile `from` to tile `to`, the others closing up (three or four tiles; one
    // or two: the two images change sides).
    void moveTile(int from, int to);
    // Removes the image of tile i (three or four: the later ones move up).
    void removeTile(int i);
    // The annotations burnt into image i (tile order) when the picture is composed.
    void setOverlay(int i, const std::string& overlay);

    const QByteArray& current() const { return current_; }
    const QByteArray& previous() const { return previous_; }
    int layout() const { return layout_; }
    bool isEmpty() const { return current_.isEmpty() && tiles_.empty(); }

    // The full-size canvas (white when empty).
    const QImage& fullSizePicture() const { return canvas(); }
    QByteArray fullSizeBmp() const;
    // What the visible canvas shows: the single image decoded, the composite, or a null image.
    const QImage& shown() const { return shown_; }

private:
    void drawTiles();
    void redraw();
    void drawFitOverlay(QImage& canvas, const QByteArray& bytes, const std::string& overlay);
    void drawSingle();
    void drawPair();
    void clearCanvases();
    // The full-size canvas, made (white) on first use: a start, and a report without pictures, never
    // pay for it.
    QImage& canvas() const;

    QByteArray current_;
    QByteArray previous_;
    std::string currentOverlay_, previousOverlay_;
    int count_ = kDefaultImageCount;
    double stillAspect_ = 4.0 / 3.0;
    std::vector<Placed> tiles_;  // three or four tiles: the images in tile order
    int layout_ = -1;
    QSize fullSize_;
    mutable QImage full_;  // fullSize_ once made; null before
    QSize half_;
    QImage shown_;
};

}  // namespace usws::capture
