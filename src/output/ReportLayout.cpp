#include "output/ReportLayout.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/Text.h"
#include "output/WrapReportText.h"

namespace usws {
namespace {

constexpr double kUnitsPerPoint = 2540.0 / 72.0;
constexpr double kPrinterDpi = 600.0;
constexpr int kHardwareMargin = 500;  // a printer cannot print the outer 5 mm of the sheet
// The top of a text's em box lies this far above its baseline (in em), as the printer draws it.
constexpr double kEmTopAboveBaseline = 0.88;

DrawOp text(int x, int y, double pt, bool bold, std::string s) {
    DrawOp op;
    op.kind = DrawKind::Text;
    op.x = x;
    op.y = y;
    op.fontPt = pt;
    op.bold = bold;
    op.text = std::move(s);
    return op;
}

DrawOp line(int x1, int x2, int y, int pen) {
    DrawOp op;
    op.kind = DrawKind::Line;
    op.x = x1;
    op.y = y;
    op.x2 = x2;
    op.y2 = y;
    op.penWidth = pen;
    return op;
}

DrawOp picture(int x, int y, int w, int h, PictureSource source) {
    DrawOp op;
    op.kind = DrawKind::Picture;
    op.x = x;
    op.y = y;
    op.width = w;
    op.height = h;
    op.source = source;
    return op;
}

DrawOp multiLine(const ReportPage& page, int x, int y, double pt, const std::string& raw, int wrapWidth) {
    DrawOp op;
    op.kind = DrawKind::MultiLineText;
    op.x = x;
    op.y = y;
    op.fontPt = pt;
    op.text = wrapReportText(normalizeLineBreaks(raw), wrapWidth);
    const int pitch = reportLinePitch(pt);
    const int bottom = reportPrintableBottom(page);
    const int em = static_cast<int>(std::lround(pt * kUnitsPerPoint));
    int pageNo = 0;
    int cy = y;
    for (auto& l : splitReportLines(op.text)) {
        if (cy + em > bottom) {
            ++pageNo;
            cy = 0;
        }
        op.lines.push_back({std::move(l), pageNo, cy});
        cy += pitch;
    }
    return op;
}

// The byte length of the UTF-8 character starting with byte c.
std::size_t charLength(unsigned char c) { return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }


// A value on a caption's line, fitted into the room from x to `right` (its underline's end). A
// smaller size keeps the line's baseline: the text moves down by the difference of the em tops.
// The room left between a footer value and the next caption (0.01 mm).
constexpr int kFooterGap = 200;

DrawOp fieldText(int x, int y, double pt, int right, const std::string& s, double minPt = kMinFieldPt) {
    FittedText f = fitReportText(s, pt, minPt, right - x);
    const int dy = static_cast<int>(std::lround((pt - f.fontPt) * kUnitsPerPoint * kEmTopAboveBaseline));
    return text(x, y + dy, f.fontPt, false, std::move(f.text));
}

}  // namespace

int reportTextWidth(std::string_view s, double fontPt) {
    const double em = fontPt * kUnitsPerPoint;
    double w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = charLength(static_cast<unsigned char>(s[i]));
        w += n == 1 ? em / 2 : em;
        i += n;
    }
    return static_cast<int>(std::ceil(w));
}

namespace {

// The signature after the examining doctor's name on its underline, 8 mm high at most and kept to
// its own shape; when the name leaves too little room, above the name instead.
DrawOp signaturePlace(const DrawOp& name, QSize size) {
    constexpr int kMaxHeight = 800, kMaxWidth = 2600, kGap = 150, kRight = 16600, kMinWidth = 900;
    const double aspect = size.height() > 0 ? double(size.width()) / size.height() : 3.0;
    int x = name.x + (name.text.empty() ? 0 : reportTextWidth(name.text, name.fontPt) + kGap);
    int room = std::min(kMaxWidth, kRight - x);
    int y = name.y + 230 - kMaxHeight / 2;  // centred on the name's line
    if (room < kMinWidth) {
        x = name.x;
        room = kRight - x;
        y = name.y - kMaxHeight - 50;
    }
    int h = kMaxHeight;
    int w = static_cast<int>(std::lround(h * aspect));
    if (w > room) {
        w = room;
        h = static_cast<int>(std::lround(w / aspect));
    }
    return picture(x, y + (kMaxHeight - h) / 2, w, h, PictureSource::Signature);
}

}  // namespace

FittedText fitReportText(const std::string& s, double fontPt, double minPt, int width) {
    if (reportTextWidth(s, fontPt) <= width) return {s, fontPt};
    for (double pt = std::floor(fontPt * 2) / 2; pt >= minPt; pt -= 0.5)
        if (pt < fontPt && reportTextWidth(s, pt) <= width) return {s, pt};
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = std::min(charLength(static_cast<unsigned char>(s[i])), s.size() - i);
        if (reportTextWidth(std::string_view(s).substr(0, i + n), minPt) > width) break;
        i += n;
        end = i;
    }
    return {s.substr(0, end), minPt};
}

ReportPage reportPage(PaperSize paper) {
    if (paper == PaperSize::PaperA4) return {21000, 29700, 1800, 2100};
    return {19700, 27100, 1700, 1000};
}

int reportLinePitch(double fontPt) {
    return static_cast<int>(std::lround(fontPt * kUnitsPerPoint) + std::lround(2 * 2540.0 / kPrinterDpi));
}

int reportPrintableBottom(const ReportPage& page) { return page.paperHeight - page.originY - kHardwareMargin; }

std::vector<std::string> splitReportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

std::string normalizeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

ReportLayout layoutReport(const ReportContent& c, ReportVariant variant) {
    const bool a4 = c.paper == PaperSize::PaperA4;
    auto byPaper = [a4](int k16, int a4v) { return a4 ? a4v : k16; };

    ReportLayout layout;
    layout.page = reportPage(c.paper);
    auto& ops = layout.ops;

    // 1. Title, centred on x 8350 with an assumed width per two-byte character. Where that would
    // reach under the logo or past the right edge it is centred in the room beside the logo instead,
    // smaller if it must be (and cut only if it does not fit even at the smallest size).
    {
        const auto len = static_cast<double>(gbLength(c.title));
        const bool big = len <= 26;
        const double pt = big ? 24 : 19;
        int x = static_cast<int>(std::trunc(big ? 8350 - len * 850 / 4 : 8350 - len * 660 / 4));
        const int left = c.showLogo ? kLogoSize + kLogoGap : 0;
        const int y = byPaper(180, 0);
        if (x >= left && x + reportTextWidth(c.title, pt) <= kContentRight) {
            ops.push_back(text(x, y, pt, true, c.title));
        } else {
            FittedText f = fitReportText(c.title, pt, kMinTitlePt, kContentRight - left);
            x = left + (kContentRight - left - reportTextWidth(f.text, f.fontPt)) / 2;
            const int dy = static_cast<int>(std::lround((pt - f.fontPt) * kUnitsPerPoint * kEmTopAboveBaseline));
            ops.push_back(text(x, y + dy, f.fontPt, true, std::move(f.text)));
        }
    }

    const std::size_t captionLen = gbLength(c.addressCaption);
    const bool narrow = captionLen == 4;
    const bool wide = captionLen == 6;

    // 2. Patient line captions.
    constexpr int kPatientY = 1880;
    ops.push_back(text(0, kPatientY, 16, true, "姓名"));
    ops.push_back(text(4000, kPatientY, 16, true, "性别"));
    ops.push_back(text(6500, kPatientY, 16, true, "年龄"));
    ops.push_back(text(9000, kPatientY, 16, true, c.addressCaption));
    if (narrow) ops.push_back(text(13000, kPatientY, 16, true, "科室"));
    if (wide) ops.push_back(text(13564, kPatientY, 16, true, "科室"));

    // 3. Section and footer captions.
    const int footerY = byPaper(23160, 23860);
    ops.push_back(text(0, 9150, 16, false, "超声所见："));
    ops.push_back(text(0, byPaper(16900, 17400), 16, false, "超声提示："));
    ops.push_back(text(0, byPaper(20410, 20910), 16, false, "备注："));
    ops.push_back(text(0, footerY, 16, false, "检查日期"));
    ops.push_back(text(5500, footerY, 16, false, "送检医师"));
    ops.push_back(text(11000, footerY, 16, false, "检查医师"));

    // 4. Patient line values, each kept within its underline.
    constexpr int kUnderlineEnd[] = {3900, 6400, 8900};
    ops.push_back(fieldText(1250, kPatientY, 13, kUnderlineEnd[0], c.name));
    ops.push_back(fieldText(5250, kPatientY, 13, kUnderlineEnd[1], c.sex));
    ops.push_back(fieldText(7750, kPatientY, 13, kUnderlineEnd[2], c.age));
    if (narrow || wide) {
        const int ax = narrow ? 10250 : 10814;
        ops.push_back(fieldText(ax, kPatientY, 13, narrow ? 12900 : 13464, c.address));
        ops.push_back(fieldText(ax + 4000, kPatientY, 13, 16630, c.department));
    }

    // 5., 6. Findings and impression.
    ops.push_back(multiLine(layout.page, 0, 9750, 13, c.findings, kFindingsWrapWidth));
    ops.push_back(multiLine(layout.page, 0, byPaper(17500, 18000), 13, c.impression, kFindingsWrapWidth));

    // 7. Footer values; the diagnosis page writes the examining doctor 10 units higher.
    // The date keeps clear of "送检医师": a two-digit month and day would otherwise run into it.
    ops.push_back(fieldText(2300, footerY, 13, 5500 - kFooterGap, formatReportDate(c.date)));
    ops.push_back(fieldText(7800, footerY, 13, 10900, c.referringDoctor));
    const int examinerY = variant == ReportVariant::DiagnosisReport ? footerY - 10 : footerY;
    ops.push_back(fieldText(13300, examinerY, 13, 16600, c.examiningDoctor));
    if (!c.signature.isNull()) ops.push_back(signaturePlace(ops.back(), c.signature.size()));

    // 8. The note.
    ops.push_back(text(1500, byPaper(23980, 24680), 12, false, "(仅供疾病诊断参考，不作证明用）"));
    if (!c.amendmentMark.empty()) ops.push_back(text(11000, byPaper(23980, 24680), 12, true, c.amendmentMark));

    // 9. Remark.
    ops.push_back(multiLine(layout.page, 0, byPaper(21010, 21510), 10, c.remark, kRemarkWrapWidth));

    // 10. Patient line underlines.
    constexpr int kPen = 20;
    constexpr int kUnderlineY = 2430;
    ops.push_back(line(1050, 3900, kUnderlineY, kPen));
    ops.push_back(line(5050, 6400, kUnderlineY, kPen));
    ops.push_back(line(7550, 8900, kUnderlineY, kPen));
    if (narrow) {
        ops.push_back(line(10100, 12900, kUnderlineY, kPen));
        ops.push_back(line(14100, 16630, kUnderlineY, kPen));
    } else if (wide) {
        ops.push_back(line(10664, 13464, kUnderlineY, kPen));
        ops.push_back(line(14664, 16630, kUnderlineY, kPen));
    }

    // 11. Footer underlines.
    const int footerLineY = byPaper(23710, 24410);
    ops.push_back(line(2100, 5400, footerLineY, kPen));
    ops.push_back(line(7600, 10900, footerLineY, kPen));
    ops.push_back(line(13100, 16600, footerLineY, kPen));

    // 12. The report picture, scaled to the picture box's shape whatever its own size.
    ops.push_back(picture(30, 2590, static_cast<int>(std::trunc(c.pictureBoxWidth * 35.2)),
                          static_cast<int>(std::trunc(c.pictureBoxHeight * 35.2)), PictureSource::ReportPicture));

    // 13. The logo, slightly above the origin.
    if (c.showLogo) ops.push_back(picture(0, byPaper(-200, -300), kLogoSize, kLogoSize, PictureSource::Logo));

    for (const auto& op : ops)
        for (const auto& l : op.lines) layout.pageCount = std::max(layout.pageCount, l.page + 1);
    return layout;
}

std::string describe(const DrawOp& op) {
    std::ostringstream s;
    switch (op.kind) {
    case DrawKind::Text:
        s << "text (" << op.x << "," << op.y << ") " << op.fontPt << "pt" << (op.bold ? " bold" : "") << " \""
          << op.text << "\"";
        break;
    case DrawKind::MultiLineText:
        s << "lines (" << op.x << "," << op.y << ") " << op.fontPt << "pt" << (op.bold ? " bold" : "");
        for (const auto& l : op.lines) s << " [p" << l.page << " y" << l.y << " \"" << l.text << "\"]";
        break;
    case DrawKind::Line:
        s << "line (" << op.x << "," << op.y << ")-(" << op.x2 << "," << op.y2 << ") pen " << op.penWidth;
        break;
    case DrawKind::Picture:
        s << "picture "
          << (op.source == PictureSource::Logo ? "logo" : op.source == PictureSource::Signature ? "signature" : "report") << " (" << op.x << "," << op.y
          << ") " << op.width << "x" << op.height;
        break;
    }
    return s.str();
}

}  // namespace usws
