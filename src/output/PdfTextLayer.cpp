#include "output/PdfTextLayer.h"

// qpdf's new interfaces only (std::shared_ptr, no PointerHolder).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace usws {
namespace {

quint16 be16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>((static_cast<uchar>(b[at]) << 8) | static_cast<uchar>(b[at + 1]));
}

// The glyph index of one code point in the face; 0 when the face lacks it (a fallback face draws it).
quint32 glyphOf(const QRawFont& font, char32_t cp) {
    const QList<quint32> g = font.glyphIndexesForString(QString::fromUcs4(&cp, 1));
    return g.size() == 1 ? g.front() : 0;
}

// The subset Qt builds for a face: glyph 0 first, then each glyph in the order it is first drawn.
// Returns the original glyph index of each subset glyph and the character it was drawn for.
struct SubsetGlyph {
    quint32 glyph;
    char32_t cp;
};
std::vector<SubsetGlyph> predictSubset(const DrawnFace& face) {
    std::vector<SubsetGlyph> subset{{0, 0}};
    std::set<quint32> seen{0};
    for (const QString& text : face.texts) {
        for (char32_t cp : text.toUcs4()) {
            const quint32 g = glyphOf(face.font, cp);
            if (g != 0 && seen.insert(g).second) subset.push_back({g, cp});
        }
    }
    return subset;
}

QString utf16be(const std::string& bytes) {
    QString s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(static_cast<char16_t>((static_cast<uchar>(bytes[i]) << 8) | static_cast<uchar>(bytes[i + 1]))));
    return s;
}

int codeOf(const std::string& bytes) {
    int v = 0;
    for (unsigned char c : bytes) v = (v << 8) | c;
    return v;
}

// The glyph-to-text entries of a ToUnicode CMap (bfchar and bfrange, in both forms).
std::map<int, QString> readToUnicode(const std::string& cmap) {
    std::map<int, QString> out;
    auto input = std::make_shared<BufferInputSource>("ToUnicode", cmap);
    QPDFTokenizer tokenizer;
    std::vector<QPDFTokenizer::Token> section;
    std::string inSection;
    for (;;) {
        QPDFTokenizer::Token t = tokenizer.readToken(input, "ToUnicode", true);
        if (t.getType() == QPDFTokenizer::tt_eof || t.getType() == QPDFTokenizer::tt_bad) break;
        if (t.getType() == QPDFTokenizer::tt_word && (t.getValue() == "beginbfchar" || t.getValue() == "beginbfrange")) {
            inSection = t.getValue();
            section.clear();
            continue;
        }
        if (t.getType() == QPDFTokenizer::tt_word && (t.getValue() == "endbfchar" || t.getValue() == "endbfrange")) {
            if (inSection == "beginbfchar") {
                for (std::size_t i = 0; i + 1 < section.size(); i += 2)
                    out[codeOf(section[i].getValue())] = utf16be(section[i + 1].getValue());
            } else {
                std::size_t i = 0;
                while (i + 2 < section.size()) {
                    const int lo = codeOf(section[i].getValue());
                    const int hi = codeOf(section[i + 1].getValue());
                    if (section[i + 2].getType() == QPDFTokenizer::tt_array_open) {
                        std::size_t j = i + 3;
                        for (int code = lo; j < section.size() && section[j].getType() == QPDFTokenizer::tt_string; ++j, ++code)
                            out[code] = utf16be(section[j].getValue());
                        i = j + 1;  // past ']'
                    } else {
                        QString first = utf16be(section[i + 2].getValue());
                        for (int code = lo; code <= hi && !first.isEmpty(); ++code) {
                            out[code] = first;
                            first.back() = QChar(static_cast<char16_t>(first.back().unicode() + 1));
                        }
                        i += 3;
                    }
                }
            }
            inSection.clear();
            continue;
        }
        if (!inSection.empty()) section.push_back(t);
    }
    return out;
}

std::string hex(const QString& utf16) {
    std::string s;
    char buf[8];
    for (QChar c : utf16) {
        std::snprintf(buf, sizeof buf, "%04X", c.unicode());
        s += buf;
    }
    return s;
}

// The glyph's ink on a small square: the em box at 64 pixels, no smoothing.
QImage ink(const QRawFont& font, quint32 glyph) {
    constexpr int kSide = 64;
    QImage img(kSide, kSide, QImage::Format_Grayscale8);
    img.fill(0);
    QPainter p(&img);
    const qreal em = font.pixelSize();
    p.scale(kSide / em, kSide / em);
    p.translate(0, em * 0.88);  // the baseline of an ideograph's em box
    p.fillPath(font.pathForGlyph(glyph), Qt::white);
    p.end();
    return img;
}

// The subset glyph is the face's glyph when both leave ink on the same pixels. Qt re-draws each
// glyph into the subset as TrueType curves, so the two differ at a few edge pixels; another
// ideograph differs at many more.
bool sameOutline(const QRawFont& subset, quint32 subsetGlyph, QRawFont original, quint32 glyph) {
    original.setPixelSize(subset.pixelSize());
    const QImage a = ink(subset, subsetGlyph);
    const QImage b = ink(original, glyph);
    int inked = 0, differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            const bool ia = ra[x] > 127, ib = rb[x] > 127;
            inked += ia || ib;
            differ += ia != ib;
        }
    }
    return inked > 0 && differ * 50 <= inked;  // at most 2 %
}

// Added entries for one PDF font, or the reason its glyphs cannot be trusted to be the face's.
struct FontFix {
    std::map<int, char32_t> added;
    std::string error;
};

FontFix fixFor(const DrawnFace& face, const std::vector<SubsetGlyph>& subset, const std::map<int, QString>& written,
               const QByteArray& embedded) {
    FontFix fix;
    for (const auto& [code, text] : written) {
        if (code == 0) continue;  // .notdef, which Qt maps to whatever code point the face lacks
        const QList<uint> cps = text.toUcs4();
        if (code < 0 || code >= static_cast<int>(subset.size()) || cps.size() != 1 ||
            glyphOf(face.font, cps.front()) != subset[static_cast<std::size_t>(code)].glyph) {
            fix.error = "字形顺序与所绘文字不符";
            return fix;
        }
    }
    for (std::size_t code = 1; code < subset.size(); ++code) {
        if (written.count(static_cast<int>(code))) continue;
        // Qt leaves out only what lies beyond U+FFFF; anything else missing means another order.
        if (subset[code].cp <= 0xFFFF) {
            fix.error = "字形缺少文字对照";
            return fix;
        }
        fix.added[static_cast<int>(code)] = subset[code].cp;
    }
    if (fix.added.empty()) return fix;
    const QRawFont sub(embedded, 1000);
    const QByteArray maxp = sub.isValid() ? sub.fontTable("maxp") : QByteArray();
    if (maxp.size() < 6 || be16(maxp, 4) != subset.size()) {
        fix.error = "嵌入字体的字形数与所绘文字不符";
        return fix;
    }
    for (const auto& entry : fix.added) {
        const int code = entry.first;
        if (!sameOutline(sub, static_cast<quint32>(code), face.font, subset[static_cast<std::size_t>(code)].glyph)) {
            fix.error = "嵌入字形与字体不符";
            return fix;
        }
    }
    return fix;
}

std::string withEntries(std::string cmap, const std::map<int, char32_t>& added) {
    std::string block;
    std::size_t inBlock = 0;
    std::string lines;
    auto flush = [&] {
        if (inBlock == 0) return;
        block += std::to_string(inBlock) + " beginbfchar\n" + lines + "endbfchar\n";
        lines.clear();
        inBlock = 0;
    };
    char buf[16];
    for (const auto& [code, cp] : added) {
        std::snprintf(buf, sizeof buf, "<%04X> <", code);
        lines += buf + hex(QString::fromUcs4(&cp, 1)) + ">\n";
        if (++inBlock == 100) flush();  // a CMap section holds at most 100 entries
    }
    flush();
    const std::size_t at = cmap.rfind("endcmap");
    if (at == std::string::npos) return {};
    cmap.insert(at, block);
    return cmap;
}

std::string streamText(QPDFObjectHandle stream) {
    const std::shared_ptr<Buffer> b = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

}  // namespace

QByteArray postscriptName(const QRawFont& font) {
    const QByteArray name = font.fontTable("name");
    if (name.size() < 6) return {};
    const int count = be16(name, 2);
    const int strings = be16(name, 4);
    QByteArray mac;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + qsizetype(i) * 12;
        if (rec + 12 > name.size()) break;
        const int platform = be16(name, rec), id = be16(name, rec + 6);
        const int length = be16(name, rec + 8), offset = be16(name, rec + 10);
        if (id != 6 || strings + offset + length > name.size()) continue;
        const QByteArray raw = name.mid(strings + offset, length);
        if (platform == 3) {
            QString s;
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2) s.append(QChar(be16(raw, k)));
            return s.toLatin1();
        }
        if (platform == 1) mac = raw;
    }
    return mac;
}

bool completePdfTextLayer(QByteArray& pdf, const std::vector<DrawnFace>& faces, std::string* why) {
    // Most reports draw nothing beyond U+FFFF: Qt's own map is then whole, and the PDF is not read.
    bool beyond = false;
    for (const DrawnFace& f : faces)
        for (const QString& t : f.texts)
            for (const QChar c : t) beyond = beyond || c.isHighSurrogate();
    if (!beyond) return true;
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        doc.processMemoryFile("report", pdf.constData(), static_cast<std::size_t>(pdf.size()));
        std::map<QByteArray, const DrawnFace*> byName;
        for (const DrawnFace& f : faces) byName[postscriptName(f.font)] = &f;
        std::set<QPDFObjGen> done;
        bool changed = false;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
            QPDFObjectHandle fonts = page.getObjectHandle().getKey("/Resources").getKey("/Font");
            if (!fonts.isDictionary()) continue;
            for (const std::string& key : fonts.getKeys()) {
                QPDFObjectHandle font = fonts.getKey(key);
                if (!font.isDictionary() || !done.insert(font.getObjGen()).second) continue;
                if (!font.getKey("/Subtype").isNameAndEquals("/Type0")) continue;
                QByteArray base = QByteArray::fromStdString(font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName() : "");
                base = base.mid(1);
                if (base.size() > 7 && base[6] == '+') base = base.mid(7);  // subset tag
                const auto face = byName.find(base);
                if (face == byName.end()) continue;  // a fallback face for what the report face lacks
                QPDFObjectHandle toUnicode = font.getKey("/ToUnicode");
                QPDFObjectHandle descendant = font.getKey("/DescendantFonts").getArrayItem(0);
                QPDFObjectHandle file = descendant.getKey("/FontDescriptor").getKey("/FontFile2");
                if (!toUnicode.isStream() || !file.isStream()) continue;
                const std::string cmap = streamText(toUnicode);
                const std::string data = streamText(file);
                const FontFix fix = fixFor(*face->second, predictSubset(*face->second), readToUnicode(cmap),
                                           QByteArray::fromStdString(data));
                if (!fix.error.empty()) {
                    if (why) *why = fix.error;
                    return false;
                }
                if (fix.added.empty()) continue;
                const std::string completed = withEntries(cmap, fix.added);
                if (completed.empty()) {
                    if (why) *why = "字体文字对照表无法读取";
                    return false;
                }
                toUnicode.replaceStreamData(completed, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
                changed = true;
            }
        }
        if (!changed) return true;
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        // Streams keep their bytes as Qt wrote them (the page draws the same); the new map is compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        pdf = QByteArray(reinterpret_cast<const char*>(out->getBuffer()), static_cast<qsizetype>(out->getSize()));
        return true;
    } catch (const std::exception& e) {
        if (why) *why = std::string("PDF无法读取：") + e.what();
        return false;
    }
}

}  // namespace usws
