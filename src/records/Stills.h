#pragma once
// The stills grabbed during an examination, kept with it in a side table of the same file: each
// still's encoded bytes (JPEG or PNG) exactly as stored, the time of its grab, its place in the
// examination's order, and an editable overlay (body mark, arrows, texts, measuring lines) kept apart
// from the pixels, which are never changed once filed.
//
// The table is keyed by the examination row's storage key (rowid) and emptied for a row by a trigger
// when the row is deleted, so a deleted examination's stills go with it in the deletion's transaction;
// backups and restores copy the whole file and so carry them. A file of an earlier build has no such
// table until the first filing with stills creates it; readers then find no stills.
#include <QDateTime>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

inline constexpr const char* kStillsTable = "records_静态图像";
// The stored JPEG quality of a still (the report picture keeps its own, lower one).
inline constexpr int kStillJpegQuality = 90;

enum class StillFormat { Jpeg, Png };

StillFormat stillFormatFromSetting(const std::string& value);
std::string stillFormatSetting(StillFormat f);

struct Still {
    long long id = 0;       // the still's own storage key (0 before it is stored)
    int seq = 0;            // 1, 2, … in the order of the grabs
    std::string taken;      // time of the grab, "YYYY-MM-DD HH:MM:SS"
    std::string format;     // "jpg" or "png": the file extension of `data`
    int width = 0, height = 0;
    std::string data;       // the encoded still, byte for byte as stored and exported
    std::string overlay;    // the annotations (capture/Annotations text form), empty when none
    double mmPerPixel = 0;  // calibration of the still; 0 when it carries none
};

// The still's bytes in the chosen format (JPEG at kStillJpegQuality, or lossless PNG); empty when
// the image is null or cannot be encoded.
std::string encodeStill(const QImage& image, StillFormat format);
// A still ready to store: encoded, with its grab time and size.
Still makeStill(const QImage& image, const QDateTime& taken, StillFormat format);
// The same from bytes encoded earlier (at the grab) by encodeStill in `format`.
Still makeStill(std::string encoded, QSize size, const QDateTime& taken, StillFormat format);
// The name of an encoding for the grab-time encoder: "jpg" or "png".
std::string stillFormatExtension(StillFormat format);

// Whether the file has the stills table (an older file may not).
bool hasStillsTable(Table& t);
// Creates the table, its index and the delete trigger when missing.
bool ensureStillsTable(Table& t);

// Stores the stills of the examination row `rowid`, numbered 1, 2, … in the given order, inside the
// caller's transaction (filing calls it through its side-table writers). False on any failed write;
// the caller's transaction then undoes everything.
bool storeStills(ExamDatabase& db, long long rowid, const std::vector<Still>& stills);
// Test hook: called after each still is written (1, 2, …), before the filing commits.
void setStillStepHook(std::function<void(int n)> hook);

// The stills of an examination in their order; withData = false leaves `data` empty (thumbnails are
// then read one by one). `ok` (when given) is false when the table could not be read.
std::vector<Still> stillsOf(ExamDatabase& db, long long rowid, bool withData = true, bool* ok = nullptr);
// One still by its id; data empty when there is none.
Still stillById(ExamDatabase& db, long long id);
// Replaces a still's overlay (the pixels stay as filed). False when the still is gone or the write failed.
bool setStillOverlay(ExamDatabase& db, long long id, const std::string& overlay);

// The name an exported still gets: "01-20240305-090705.jpg" (order, grab time, format).
std::string stillFileName(const Still& s);
// The name of a still's copy with its marks drawn in: "01-20240305-090705-标注.jpg".
std::string markedStillFileName(const Still& s);
// Draws a still's marks (its overlay text) into a copy of its pixels; the records layer does not
// draw, the caller hands this in (capture's burnIn).
using BurnMarks = std::function<QImage(const QImage& pixels, const std::string& overlay)>;
// Writes the examination's stills into `folder` (which must exist), each file 0600 and byte-identical
// to what is stored; with `burn`, a still that has marks also gets a copy with the marks drawn in
// (markedStillFileName, same format), so that the original is never the only thing given away
// without them, nor replaced by them. Returns the paths written; on failure `why` says why in
// Chinese and no file of a failed write is left half-written.
std::vector<std::string> exportStills(ExamDatabase& db, long long rowid, const std::string& folder, std::string* why,
                                      const BurnMarks& burn = {});

// For `db check`: the first problem of the stills table ("" when none or no table): a still whose
// examination row is gone, an empty or undecodable still, an unknown format.
std::string checkStills(Table& t);

}  // namespace usws::records
