#include "capture/ImageList.h"

#include <QPainter>

#include "capture/CaptureSizes.h"
#include "capture/ImageFolder.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "capture/Annotations.h"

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
    ImageListEntry e;
    e.path = path;
    e.caption = imageCaption(path);
    e.thumbnail = makeThumbnail(picture);
    e.still = picture;
    e.grabbed = Clock::now();
    e.serial = nextSerial_++;
    encodeInBackground(e);
    entries_.push_back(std::move(e));
}

void ImageList::encodeInBackground(ImageListEntry& e) {
    if (!encode_ || e.still.isNull() || !e.thisExamination || e.encodedAs == encodedKind_) return;
    // A thread of its own per grab: grabs come one at a time by hand, and the window goes on at once.
    // The picture is handed over by value (QImage's sharing is thread-safe for readers).
    e.encoded = std::async(std::launch::async, encode_, e.still).share();
    e.encodedAs = encodedKind_;
}

void ImageList::setEncoder(std::string kind, Encoder encode) {
    encodedKind_ = std::move(kind);
    encode_ = encodedKind_.empty() ? Encoder() : std::move(encode);
    for (auto& e : entries_) encodeInBackground(e);
}

std::string ImageList::encodedStill(const ImageListEntry& e, const std::string& kind) {
    if (kind.empty() || e.encodedAs != kind || !e.encoded.valid()) return {};
    return e.encoded.get();
}

int ImageList::indexOf(long long serial) const {
    for (int i = 0; i < size(); ++i)
        if (entries_[std::size_t(i)].serial == serial) return i;
    return -1;
}

bool ImageList::setOverlay(int i, const std::string& overlay) {
    if (i < 0 || i >= size()) return false;
    ImageListEntry& e = entries_[std::size_t(i)];
    // An overlay whose marks were all deleted is no overlay.
    const Overlay o = overlayFromText(overlay);
    e.overlay = o.empty() ? std::string() : overlay;
    if (!e.still.isNull()) e.thumbnail = makeThumbnail(o.empty() ? e.still : burnIn(e.still, o));
    return true;
}

int ImageList::entryShowing(const QImage& picture) const {
    if (picture.isNull()) return -1;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int i = size() - 1; i >= 0; --i) {
        const ImageListEntry& e = entries_[std::size_t(i)];
        if (!e.thisExamination || e.still.size() != rgb.size()) continue;
        if (e.still.convertToFormat(QImage::Format_RGB32) == rgb) return i;
    }
    return -1;
}

void ImageList::startExamination() {
    for (auto& e : entries_) {
        e.thisExamination = false;
        e.still = QImage();
        e.encoded = {};
        e.encodedAs.clear();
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
