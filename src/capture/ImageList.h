#pragma once
// The grabbed images of the current run: their paths in insertion order, a caption and a 64 x 64
// thumbnail each. A list view shows entry i as item i with thumbnail i.
#include <QDateTime>
#include <QImage>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace usws::capture {

struct ImageListEntry {
    std::string path;
    std::string caption;
    QImage thumbnail;  // 64 x 64
    // Grabs of the examination being written (since the last 新建) keep their pixels for filing: two
    // grabs in one second share one file name, so the file may hold only the later of them.
    bool thisExamination = true;
    QImage still;       // null for entries of earlier examinations
    QDateTime grabbed;  // the clock at the grab
    long long serial = 0;  // names the entry for as long as the program runs (rows shift on removal)
    // The marks made on the image before filing (capture/Annotations text form): filed with it.
    std::string overlay;
    // The still encoded in the background at the grab, so that filing only stores bytes;
    // `encodedAs` names the encoding it was made for.
    std::shared_future<std::string> encoded;
    std::string encodedAs;
};

class ImageList {
public:
    // Adds the path with a thumbnail of `picture` (a null picture gives a white thumbnail).
    void append(const std::string& path, const QImage& picture);
    // A new examination begins: the entries listed so far belong to earlier ones (their pixels are
    // let go; the files and the list stay).
    void startExamination();
    // The entries grabbed for the examination being written, in list order.
    std::vector<const ImageListEntry*> examinationEntries() const;
    // Grabs of the examination being written are encoded in the background as they are listed, by
    // `encode`, named `kind`; a new kind re-encodes the grabs already listed. An empty kind stops it.
    using Encoder = std::function<std::string(const QImage&)>;
    void setEncoder(std::string kind, Encoder encode);
    // The entry's still encoded as `kind`, waiting for the background work when it is still running
    // (one encoding at most); empty when it was not encoded so.
    static std::string encodedStill(const ImageListEntry& e, const std::string& kind);

    // The row of the entry with this serial, or -1.
    int indexOf(long long serial) const;
    // Keeps the marks with entry i; its thumbnail shows them. False for an index out of range.
    bool setOverlay(int i, const std::string& overlay);
    // The latest entry of the examination being written whose pixels are exactly `picture` (a grab
    // placed on the report picture is recognised by its pixels, whichever file it was read from); -1.
    int entryShowing(const QImage& picture) const;

    // Removes entry i; deleteFile also removes its file (a missing file is no error). Returns false
    // for an index out of range.
    bool removeAt(int i, bool deleteFile);
    // Empties the list; deleteFiles also removes every listed file (the folder stays).
    void clear(bool deleteFiles);

    const std::vector<ImageListEntry>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    // The image index the next thumbnail gets.
    int thumbnailCounter() const { return size(); }
    std::string pathAt(int i) const;

    // The picture fitted into 64 x 64 on white.
    static QImage makeThumbnail(const QImage& picture);

private:
    void encodeInBackground(ImageListEntry& e);

    std::vector<ImageListEntry> entries_;
    long long nextSerial_ = 1;
    std::string encodedKind_;
    Encoder encode_;
};

}  // namespace usws::capture
