#pragma once
// The printed report as a list of draw operations, in 0.01 mm from the page origin (x to the right,
// y downwards). Pure: no painter, no printer. ReportPrinter draws the list.
#include <string>
#include <string_view>
#include <vector>

#include "output/ReportContent.h"

namespace usws {

struct ReportPage {
    int paperWidth = 0;   // 0.01 mm
    int paperHeight = 0;  // 0.01 mm
    int originX = 0;      // origin offset from the left edge of the paper
    int originY = 0;      // origin offset from the top edge
};

ReportPage reportPage(PaperSize paper);

enum class DrawKind { Text, MultiLineText, Line, Picture };
enum class PictureSource { None, ReportPicture, Logo, Signature };

// One line of a multi-line text with where it lands. Lines that run past the bottom of the printable
// area continue on the next page from the origin's y.
struct PlacedLine {
    std::string text;
    int page = 0;
    int y = 0;
    bool operator==(const PlacedLine&) const = default;
};

struct DrawOp {
    DrawKind kind = DrawKind::Text;
    int x = 0;
    int y = 0;
    // Text and MultiLineText: the font. The position is the top of the text's em box.
    double fontPt = 0;
    bool bold = false;
    std::string text;  // Text: the text; MultiLineText: the wrapped text with its CR LF breaks
    std::vector<PlacedLine> lines;  // MultiLineText only
    // Line: from (x, y) to (x2, y2) with the pen width.
    int x2 = 0;
    int y2 = 0;
    int penWidth = 0;
    // Picture: scaled into the rectangle (x, y, width, height).
    int width = 0;
    int height = 0;
    PictureSource source = PictureSource::None;

    bool operator==(const DrawOp&) const = default;
};

struct ReportLayout {
    ReportPage page;
    int pageCount = 1;
    std::vector<DrawOp> ops;
};

// Distance from one line of a multi-line text to the next: the height of the font (its em size, as
// the report's fonts are laid out on an em-high cell) plus two printer dots of a 600 dpi printer.
int reportLinePitch(double fontPt);
// Lowest y (from the origin) a line may start at before it continues on the next page.
int reportPrintableBottom(const ReportPage& page);

// Breaks a text into lines at CR LF, and at a lone CR or LF as typed into a Qt edit box.
std::vector<std::string> splitReportLines(const std::string& text);
// The text with every lone CR or LF turned into CR LF, so the wrap sees every break.
std::string normalizeLineBreaks(const std::string& text);

ReportLayout layoutReport(const ReportContent& content, ReportVariant variant);

// The width a text takes on the page at a size, in 0.01 mm: a one-byte character half an em (the
// printer squeezes wider Latin letters to that), any other character one em (the CJK face draws
// none wider).
int reportTextWidth(std::string_view text, double fontPt);

// A text fitted into a width: at its own size when it fits, else at the largest size (in half
// points) down to minPt at which it fits, else cut after the last whole character that fits at minPt.
struct FittedText {
    std::string text;
    double fontPt = 0;
};
FittedText fitReportText(const std::string& text, double fontPt, double minPt, int width);

// The smallest size a field's value or the title is shrunk to before it is cut.
inline constexpr double kMinFieldPt = 8;
inline constexpr double kMinTitlePt = 12;
// Right edge of the report's content (the page is symmetric about the title's centre, x 8350).
inline constexpr int kContentRight = 16700;
// The logo's box on the page and the space kept between it and the title.
inline constexpr int kLogoSize = 1500;
inline constexpr int kLogoGap = 100;

// For test messages: one readable line per operation.
std::string describe(const DrawOp& op);

}  // namespace usws
