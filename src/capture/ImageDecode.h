#pragma once
// Decoding of pictures that come from outside (dropped files, listed files): the pixel count is
// checked before any pixel is decoded, so a huge or lying file cannot exhaust memory.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace usws::capture {

// Larger pictures are decoded at a reduced size where the format allows it (JPEG), otherwise refused.
constexpr qint64 kMaxDecodedPixels = 40LL * 1000 * 1000;
// The longer side such a reduced decode is asked for; ample for the report and the viewer.
constexpr int kScaledDecodeSide = 2048;
// Files above this size are not read at all.
constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;

struct DecodedImage {
    QImage image;       // null when the bytes are no picture we can decode
    QSize originalSize; // the size the file declares; the fitting arithmetic uses it
    bool ok() const { return !image.isNull() && originalSize.width() > 0 && originalSize.height() > 0; }
};

DecodedImage decodeBounded(const QByteArray& bytes, qint64 maxPixels = kMaxDecodedPixels);

// The whole file when it is at most kMaxPictureFileBytes; otherwise nothing (and `tooLarge` set).
std::optional<QByteArray> readPictureFile(const QString& path, bool* tooLarge = nullptr);

}  // namespace usws::capture
