#pragma once
// Completes the text layer of a PDF that Qt's writer made. Qt (6.4) builds each embedded font's
// glyph-to-text map (/ToUnicode) by asking the font for every code point below U+10000, so a glyph
// drawn for a character beyond them (𬌗 U+2C317 in a name) gets no entry: the page shows it, but a
// viewer's search, copy or pdftotext loses it. Those entries are added here from what was drawn.
//
// Qt numbers a font's subset glyphs in the order it first meets them (0 is .notdef), so the texts
// drawn in a face, in drawing order, tell which subset glyph is which character. Before anything is
// added that order is checked against every entry Qt did write and against the subset's glyph
// count, and each glyph to be named is compared, as drawn ink, with the face's glyph for its
// character; on any disagreement the PDF is left as it was.
#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <string>
#include <vector>

namespace usws {

// One embedded face and the texts drawn in it, in the order they were drawn.
struct DrawnFace {
    QRawFont font;
    std::vector<QString> texts;
};

// The face's PostScript name from its 'name' table (the PDF's /BaseFont, less a subset tag).
QByteArray postscriptName(const QRawFont& font);

// Adds the missing /ToUnicode entries of the faces' fonts to the PDF in `pdf` (rewritten in place).
// True when the PDF needed nothing or was completed; false, with `pdf` untouched and `why` (when
// given) saying why, when it could not be read or its glyph order disagrees with the texts.
bool completePdfTextLayer(QByteArray& pdf, const std::vector<DrawnFace>& faces, std::string* why = nullptr);

}  // namespace usws
