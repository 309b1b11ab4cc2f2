#pragma once
// Draws a ReportLayout with QPainter and prints it: on the default printer (no dialog, the chosen
// paper, portrait) on a worker thread, or into a PDF file. Jobs run one after another in the order
// of the presses, never interleaved; a press while a job runs waits for it.
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <string>

#include "common/Failure.h"

#include "output/ReportLayout.h"

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace usws {

// The face of every printed text; the report sets only sizes and bold. It is Noto Serif CJK SC with
// one code point per glyph (made at build time, installed to share/usws), so a PDF's text reads
// back as the characters drawn; the plain Noto face stands in when the made one cannot be found.
constexpr const char* kReportFontFamily = "Usws Report Serif";
constexpr const char* kReportFallbackFamily = "Noto Serif CJK SC";

// Loads the made face (once; any thread) and returns the family to print with.
QString reportFontFamily();

// The page set-up of a paper: its size (16K as a custom 197 x 271 mm page), portrait, no margins.
QPageLayout reportPageLayout(PaperSize paper);

// Draws page `pageIndex` of the layout on a painter that is active on a paged device whose page
// is `layout.page`'s paper at full-page coordinates (the device's (0,0) is the paper's corner).
void drawReportPage(QPainter& painter, const ReportLayout& layout, const ReportContent& content, int pageIndex);

// Draws every page of the layout on the device (new pages as needed). False when painting could
// not begin (no printer, a file that cannot be written).
bool drawReport(QPagedPaintDevice& device, const ReportLayout& layout, const ReportContent& content);

// Writes the report as a PDF file with the fonts embedded: made complete in memory, then written to
// a temporary file beside path, made 0600 (it holds patient data) and renamed over path, so an old
// file is replaced only by a whole new one. The failure (the system's reason) when it cannot be made
// or written.
Status writeReportPdf(const std::string& path, const ReportContent& content, ReportVariant variant);

// The printer choice of set.dll (keys::kPrinter) is empty for the system's default printer, else a
// CUPS queue's name; the 设置 page shows the default one as this text.
inline constexpr const char* kDefaultPrinterText = "默认打印机";

enum class PrintOutcome {
    Printed,    // the page went to the printer (or the PDF was written)
    NoPrinter,  // the system has no printer to print on
    Failed,     // the printer refused the job
};

// Prints one report on a printer now, on the calling thread: the named queue, or the default
// printer when the name is empty. NoPrinter when there is no such printer.
PrintOutcome printReport(const ReportContent& content, ReportVariant variant, const std::string& printerName = {});

class ReportPrinter : public QObject {
    Q_OBJECT
public:
    explicit ReportPrinter(QObject* parent = nullptr);
    ~ReportPrinter() override;  // waits for running jobs

    // Lays out and prints one report on a worker thread; returns the job's number at once.
    // The content is copied: the page shows the values of the moment of the press.
    int print(const ReportContent& content, ReportVariant variant);

    // Tests and demos: print into PDF files instead of the printer. "%n" in the path becomes the
    // job's number. The empty text returns to the default printer.
    void setPdfOutput(const std::string& pathPattern);

    // The queue later presses print on; empty for the default printer.
    void setPrinterName(const std::string& name);

    // Blocks until every queued job has finished.
    void waitForJobs();

signals:
    // Emitted from the worker thread when a job ends; connect with a queued connection for widgets.
    void jobFinished(int job, usws::PrintOutcome outcome);

private:
    PrintOutcome runJob(int job, const ReportContent& content, ReportVariant variant, const std::string& pdfPattern,
                        const std::string& printerName);

    QThreadPool pool_;
    std::atomic<int> nextJob_{1};
    std::string pdfPattern_;
    std::string printerName_;
};

}  // namespace usws

Q_DECLARE_METATYPE(usws::PrintOutcome)
