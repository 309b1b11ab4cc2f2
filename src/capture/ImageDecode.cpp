#include "capture/ImageDecode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace usws::capture {

DecodedImage decodeBounded(const QByteArray& bytes, qint64 maxPixels) {
    DecodedImage out;
    if (bytes.isEmpty()) return out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) return out;
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > maxPixels) {
        // Only formats that can decode straight to a smaller size are worth trying.
        if (!reader.supportsOption(QImageIOHandler::ScaledSize) || reader.format() != "jpeg") return out;
        // libjpeg decodes at 1/2, 1/4 or 1/8 directly, so asking for a small size keeps memory small.
        const QSize target = declared.scaled(kScaledDecodeSide, kScaledDecodeSide, Qt::KeepAspectRatio);
        reader.setScaledSize(QSize(std::max(1, target.width()), std::max(1, target.height())));
    }
    QImage img;
    if (!reader.read(&img)) return out;
    out.image = std::move(img);
    out.originalSize = declared;
    return out;
}

std::optional<QByteArray> readPictureFile(const QString& path, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    if (f.size() > kMaxPictureFileBytes) {
        if (tooLarge) *tooLarge = true;
        return std::nullopt;
    }
    return f.readAll();
}

}  // namespace usws::capture
