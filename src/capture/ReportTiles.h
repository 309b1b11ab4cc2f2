#pragma once
// Where the images of the report picture go: one image fills the picture, two sit in the two halves
// (the right one starting one pixel past the half's width from the right edge, leaving a white band),
// three and four share the picture in a grid of equal tiles. The grid is the one in which an image
// of the stills' shape is drawn largest: a row for tall stills, two by two for the usual 4:3 ones.
// Each image is drawn fitted into its tile with its aspect ratio kept.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace usws::capture {

inline constexpr int kMaxReportImages = 4;
// White between two tiles of a three- or four-image picture, about the band between two halves.
inline constexpr int kTileGap = 5;

inline constexpr int kDefaultImageCount = 2;
// The stored choice, or the default for a missing or unknown value.
int imageCountFromSetting(const std::string& value);

struct TileGrid {
    int columns = 1, rows = 1;
};
// The grid for three or four images in a picture of `full` for stills of width/height `stillAspect`.
TileGrid tileGrid(int count, QSize full, double stillAspect);

// The tiles of a picture of `full` (two halves of `half`) holding `count` images (1 to 4), in the
// order the images fill them: left to right, then top to bottom.
std::vector<QRect> reportTiles(int count, QSize full, QSize half, double stillAspect);

// The tile under p (edges included), or -1.
int tileAt(const std::vector<QRect>& tiles, QPoint p);

// Where an image of `image` size lands inside `tile`: as large as fits, aspect kept, centred (the
// same truncating arithmetic as the one- and two-image picture).
QRect fitInto(QSize image, const QRect& tile);

}  // namespace usws::capture
