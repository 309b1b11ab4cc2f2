#include "capture/ImageList.h"

#include <QPainter>

#include "capture/CaptureSizes.h"
#include "capture/ImageFolder.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"

namespace usws::capture {

QImage ImageList::makeThumbnail(const QImage& picture) {
    QImage t(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    t.fill(Qt::white);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return t;
    QPainter p(&t);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize s = picture.size().scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio);
    p.drawImage(QRect((kThumbnailSize - s.width()) / 2, (kThumbnailSize - s.height()) / 2, s.width(), s.height()),
                picture);
    return t;
}

void ImageList::append(const std::string& path, const QImage& picture) {
    entries_.push_back({path, imageCaption(path), makeThumbnail(picture), true, picture, Clock::now()});
}

void ImageList::startExamination() {
    for (auto& e : entries_) {
        e.thisExamination = false;
        e.still = QImage();
    }
}

std::vector<const ImageListEntry*> ImageList::examinationEntries() const {
    std::vector<const ImageListEntry*> out;
    for (const auto& e : entries_)
        if (e.thisExamination && !e.still.isNull()) out.push_back(&e);
    return out;
}

bool ImageList::removeAt(int i, bool deleteFile) {
    if (i < 0 || i >= size()) return false;
    if (deleteFile) removeFile(entries_[i].path);
    entries_.erase(entries_.begin() + i);
    return true;
}

void ImageList::clear(bool deleteFiles) {
    if (deleteFiles)
        for (const auto& e : entries_) removeFile(e.path);
    entries_.clear();
}

std::string ImageList::pathAt(int i) const { return i >= 0 && i < size() ? entries_[i].path : std::string(); }

}  // namespace usws::capture
