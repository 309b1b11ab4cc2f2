#pragma once
// The grabbed images of the current run: their paths in insertion order, a caption and a 64 x 64
// thumbnail each. A list view shows entry i as item i with thumbnail i.
#include <QDateTime>
#include <QImage>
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
    std::vector<ImageListEntry> entries_;
};

}  // namespace usws::capture
