#include "output/ReportPrinter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>

#include <cmath>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "output/PdfTextLayer.h"

namespace usws {
namespace {

constexpr double kUnitsPerPoint = 2540.0 / 72.0;
// The top of the em box lies this far above the baseline (the ideographic em box of the CJK face
// spans 0.88 em above to 0.12 em below the baseline), so a text's y is the top of its characters.
constexpr double kEmTopAboveBaseline = 0.88;

QFont reportFont(double pt, bool bold) {
    QFont f(reportFontFamily());
    f.setStyleHint(QFont::Serif);
    // Sizes are given in the painter's units (0.01 mm) so the page draws the same on every device.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pt * kUnitsPerPoint))));
    f.setBold(bold);
    f.setKerning(false);
    return f;
}

// The report's widths are counted in bytes on a face whose Latin letters are half an em wide. The
// CJK face's own Latin letters run wider ("mm", "CDFI"), so a run of one-byte characters is squeezed
// to at most half an em per character: a line never grows past the width it was wrapped to.
void drawTextAt(QPainter& p, int x, int y, double pt, const std::string& s) {
    if (s.empty()) return;
    const double em = pt * kUnitsPerPoint;
    const double baseline = y + em * kEmTopAboveBaseline;
    const QFontMetricsF fm(p.font());
    const QString text = QString::fromStdString(s);
    double cursor = x;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool ascii = text[i].unicode() < 0x80;
        qsizetype j = i;
        while (j < text.size() && (text[j].unicode() < 0x80) == ascii) ++j;
        const QString run = text.mid(i, j - i);
        const double natural = fm.horizontalAdvance(run);
        if (!ascii) {
            p.drawText(QPointF(cursor, baseline), run);
            cursor += natural;
        } else {
            const double budget = run.size() * em / 2;
            const double squeeze = natural > budget && natural > 0 ? budget / natural : 1.0;
            p.save();
            p.translate(cursor, baseline);
            p.scale(squeeze, 1.0);
            p.drawText(QPointF(0, 0), run);
            p.restore();
            cursor += natural * squeeze;
        }
        i = j;
    }
}

// Where the made face may be: beside an installed program (../share/usws), the install prefix, the
// build tree.
QStringList reportFontFolders() {
    QStringList dirs;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/usws");
#ifdef USWS_FONT_INSTALL_DIR
    dirs << QString::fromUtf8(USWS_FONT_INSTALL_DIR);
#endif
#ifdef USWS_FONT_BUILD_DIR
    dirs << QString::fromUtf8(USWS_FONT_BUILD_DIR);
#endif
    return dirs;
}

// The report's texts in each face (regular, bold) in the order drawReportPage draws them, which is
// the order Qt numbers the PDF's subset glyphs in.
std::vector<DrawnFace> drawnFaces(const ReportLayout& layout) {
    const QRawFont regular = QRawFont::fromFont(reportFont(10, false));
    const QRawFont bold = QRawFont::fromFont(reportFont(10, true));
    std::vector<DrawnFace> faces{{regular, {}}};
    // Without a bold face the regular one is emboldened: one font in the PDF, one glyph order.
    const bool ownBold = postscriptName(bold) != postscriptName(regular);
    if (ownBold) faces.push_back({bold, {}});
    for (int page = 0; page < layout.pageCount; ++page) {
        for (const DrawOp& op : layout.ops) {
            auto& texts = faces[op.bold && ownBold ? 1 : 0].texts;
            if (op.kind == DrawKind::Text && page == 0 && !op.text.empty()) texts.push_back(QString::fromStdString(op.text));
            if (op.kind == DrawKind::MultiLineText)
                for (const auto& l : op.lines)
                    if (l.page == page && !l.text.empty()) texts.push_back(QString::fromStdString(l.text));
        }
    }
    return faces;
}

}  // namespace

QString reportFontFamily() {
    static const QString family = [] {
        int loaded = 0;
        for (const char* style : {"Regular", "Bold"}) {
            for (const QString& dir : reportFontFolders()) {
                const QString file = dir + QStringLiteral("/UswsReportSerif-%1.otf").arg(QLatin1String(style));
                if (QFileInfo::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) {
                    ++loaded;
                    break;
                }
            }
        }
        return QString::fromLatin1(loaded > 0 ? kReportFontFamily : kReportFallbackFamily);
    }();
    return family;
}

QPageLayout reportPageLayout(PaperSize paper) {
    const ReportPage page = reportPage(paper);
    const QPageSize size = paper == PaperSize::PaperA4
                               ? QPageSize(QPageSize::A4)
                               : QPageSize(QSizeF(page.paperWidth / 100.0, page.paperHeight / 100.0),
                                           QPageSize::Millimeter, QStringLiteral("16开"), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void drawReportPage(QPainter& p, const ReportLayout& layout, const ReportContent& content, int pageIndex) {
    const QPaintDevice* dev = p.device();
    // Device pixels per 0.01 mm.
    const double scale = dev->logicalDpiX() / 2540.0;
    p.save();
    p.resetTransform();
    p.scale(scale, scale);
    p.translate(layout.page.originX, layout.page.originY);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setPen(Qt::black);

    for (const DrawOp& op : layout.ops) {
        switch (op.kind) {
        case DrawKind::Text:
            if (pageIndex != 0) break;
            p.setFont(reportFont(op.fontPt, op.bold));
            drawTextAt(p, op.x, op.y, op.fontPt, op.text);
            break;
        case DrawKind::MultiLineText:
            p.setFont(reportFont(op.fontPt, op.bold));
            for (const auto& l : op.lines)
                if (l.page == pageIndex) drawTextAt(p, op.x, l.y, op.fontPt, l.text);
            break;
        case DrawKind::Line: {
            if (pageIndex != 0) break;
            QPen pen(Qt::black);
            pen.setWidth(op.penWidth);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(QPoint(op.x, op.y), QPoint(op.x2, op.y2));
            p.setPen(Qt::black);
            break;
        }
        case DrawKind::Picture: {
            if (pageIndex != 0) break;
            const QImage& img = op.source == PictureSource::Logo        ? content.logo
                                : op.source == PictureSource::Signature ? content.signature
                                                                        : content.picture;
            if (img.isNull() || op.width <= 0 || op.height <= 0) break;
            p.drawImage(QRect(op.x, op.y, op.width, op.height), img);
            break;
        }
        }
    }
    p.restore();
}

bool drawReport(QPagedPaintDevice& device, const ReportLayout& layout, const ReportContent& content) {
    QPainter p;
    if (!p.begin(&device)) return false;
    for (int page = 0; page < layout.pageCount; ++page) {
        if (page > 0 && !device.newPage()) break;
        drawReportPage(p, layout, content, page);
    }
    return p.end();
}

Status writeReportPdf(const std::string& path, const ReportContent& content, ReportVariant variant) {
    QByteArray bytes;
    const ReportLayout layout = layoutReport(content, variant);
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(1200);
        pdf.setCreator(QStringLiteral("澄影超声工作站"));
        pdf.setTitle(QString::fromStdString(content.title));
        pdf.setPageLayout(reportPageLayout(content.paper));
        if (!drawReport(pdf, layout, content)) return Failure{FailureCode::Failed, path, "Qt could not paint the PDF"};
    }
    // A complete PDF ends with its end-of-file marker.
    if (!bytes.trimmed().endsWith("%%EOF")) return Failure{FailureCode::Failed, path, "the PDF Qt made has no end-of-file marker"};
    // Characters beyond U+FFFF get their text entries here. Should that fail, the page still shows
    // every character, so the report is written as Qt made it and the reason goes to the log.
    std::string textLayerWhy;
    if (!completePdfTextLayer(bytes, drawnFaces(layout), &textLayerWhy))
        logFailure(Failure{FailureCode::Failed, path, "PDF text layer left incomplete: " + textLayerWhy}, "写入PDF");
    return writeAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0600, KeepMode::Never);
}

ReportPrinter::ReportPrinter(QObject* parent) : QObject(parent) {
    qRegisterMetaType<usws::PrintOutcome>("usws::PrintOutcome");
    // One worker: jobs wait for each other and reach the printer one at a time, in press order.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(0);
}

ReportPrinter::~ReportPrinter() { pool_.waitForDone(); }

void ReportPrinter::setPdfOutput(const std::string& pathPattern) { pdfPattern_ = pathPattern; }

void ReportPrinter::waitForJobs() { pool_.waitForDone(); }

void ReportPrinter::setPrinterName(const std::string& name) { printerName_ = name; }

int ReportPrinter::print(const ReportContent& content, ReportVariant variant) {
    const int job = nextJob_++;
    const std::string pattern = pdfPattern_;
    const std::string printerName = printerName_;
    // QImage copies are implicitly shared; detach them here so the worker never shares pixels with
    // a canvas the GUI thread goes on drawing into.
    ReportContent copy = content;
    copy.picture = content.picture.copy();
    copy.logo = content.logo.copy();
    pool_.start([this, job, copy = std::move(copy), variant, pattern, printerName]() {
        const PrintOutcome outcome = runJob(job, copy, variant, pattern, printerName);
        emit jobFinished(job, outcome);
    });
    return job;
}

PrintOutcome ReportPrinter::runJob(int job, const ReportContent& content, ReportVariant variant,
                                   const std::string& pdfPattern, const std::string& printerName) {
    if (!pdfPattern.empty()) {
        const std::string path = replaceAll(pdfPattern, "%n", std::to_string(job));
        return writeReportPdf(path, content, variant) ? PrintOutcome::Printed : PrintOutcome::Failed;
    }
    return printReport(content, variant, printerName);
}

PrintOutcome printReport(const ReportContent& content, ReportVariant variant, const std::string& printerName) {
    const QPrinterInfo info = printerName.empty() ? QPrinterInfo::defaultPrinter()
                                                  : QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (info.isNull()) return PrintOutcome::NoPrinter;
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid()) return PrintOutcome::NoPrinter;
    printer.setDocName(QString::fromStdString(content.title));
    printer.setFullPage(true);
    printer.setPageLayout(reportPageLayout(content.paper));
    return drawReport(printer, layoutReport(content, variant), content) ? PrintOutcome::Printed
                                                                         : PrintOutcome::Failed;
}

}  // namespace usws
