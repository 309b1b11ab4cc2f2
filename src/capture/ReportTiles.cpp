/*
 * Works out where the report picture's images go: the image count from the stored setting, the
 * tile rectangles for one to four images, which tile holds a point, and how an image fits into a
 * tile. reportTiles places one and two images itself. For three or four it asks tileGrid, which
 * measures each candidate grid through drawnArea and cellSize and keeps the grid in which a still
 * of the given aspect is drawn largest.
 */
#include "capture/ReportTiles.h"

#include <string>

namespace usws::capture {

int imageCountFromSetting(const std::string& value) {
    // Only a single digit from 1 to 4 is accepted; "0", "5", "12" and an empty string all give the
    // default.
    if (value.size() == 1 && value[0] >= '1' && value[0] <= '4') return value[0] - '0';
    return kDefaultImageCount;
}

QRect fitInto(QSize image, const QRect& tile) {
    if (image.isEmpty() || tile.isEmpty()) return {};
    const double iw = image.width(), ih = image.height();
    const int cw = tile.width(), ch = tile.height();
    // The image is relatively wider than the tile, so it fills the width and is centred
    // vertically. For example, 800x600 into 400x400 gives h = 0.75 * 400 = 300 and a y offset of
    // (400 - 300) / 2 = 50.
    if (iw / ih >= double(cw) / ch) {
        const int h = static_cast<int>(ih / iw * cw);
        return {tile.x(), tile.y() + static_cast<int>((ch - h) / 2.0), cw, h};
    }
    const int w = static_cast<int>(iw / ih * ch);
    return {tile.x() + static_cast<int>((cw - w) / 2.0), tile.y(), w, ch};
}

namespace {

QSize cellSize(QSize full, TileGrid g) {
    // Gaps sit only between cells: three columns in 1000 px with a gap of 5 give (1000 - 10) / 3 =
    // 330 each.
    return {(full.width() - (g.columns - 1) * kTileGap) / g.columns, (full.height() - (g.rows - 1) * kTileGap) / g.rows};
}

long long drawnArea(QSize full, TileGrid g, double aspect) {
    const QSize cell = cellSize(full, g);
    // Cells with no room rank below any real area.
    if (cell.isEmpty()) return -1;
    // A probe image 1000 high carries the still's aspect; only its shape matters for the
    // comparison.
    const QRect r = fitInto(QSize(static_cast<int>(aspect * 1000), 1000), QRect(QPoint(0, 0), cell));
    return static_cast<long long>(r.width()) * r.height();
}

}  // namespace

TileGrid tileGrid(int count, QSize full, double stillAspect) {
    if (count <= 1) return {1, 1};
    if (!(stillAspect > 0.01 && stillAspect < 100)) stillAspect = 4.0 / 3.0;
    std::vector<TileGrid> candidates;
    if (count == 2) candidates = {{2, 1}};
    else if (count == 3) candidates = {{3, 1}, {1, 3}};
    else candidates = {{2, 2}, {4, 1}, {1, 4}};
    TileGrid best = candidates.front();
    // Starts below drawnArea's -1, so the first candidate is taken even when no cell has room.
    long long bestArea = -2;
    for (const TileGrid& g : candidates) {
        const long long a = drawnArea(full, g, stillAspect);
        if (a > bestArea) best = g, bestArea = a;  // ties keep the earlier, more usual grid
    }
    return best;
}

std::vector<QRect> reportTiles(int count, QSize full, QSize half, double stillAspect) {
    if (count < 1 || count > kMaxReportImages || full.isEmpty()) return {};
    if (count == 1) return {QRect(QPoint(0, 0), full)};
    if (count == 2) return {QRect(0, 0, half.width(), half.height()),
                            QRect(full.width() - half.width() + 1, 0, half.width(), half.height())};
    const TileGrid g = tileGrid(count, full, stillAspect);
    const QSize cell = cellSize(full, g);
    std::vector<QRect> tiles;
    for (int i = 0; i < count; ++i) {
        // Row-major fill: in a 2x2 grid, image index 2 goes to column 0, row 1.
        const int c = i % g.columns, r = i / g.columns;
        tiles.emplace_back(c * (cell.width() + kTileGap), r * (cell.height() + kTileGap), cell.width(), cell.height());
    }
    return tiles;
}

int tileAt(const std::vector<QRect>& tiles, QPoint p) {
    for (int i = 0; i < int(tiles.size()); ++i)
        if (tiles[std::size_t(i)].contains(p)) return i;
    return -1;
}

}  // namespace usws::capture
