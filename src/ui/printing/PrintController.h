#pragma once
// Printing on the main window: the two "打印报告" buttons (诊断 and 记录 pages), the paper menu
// "纸张右键" on both, the settings page's paper combo box, print preview and PDF export (their
// hover hint is written with the window's other hover hints). The page is laid out from the
// form's values at the moment of the press and printed on a worker thread by ReportPrinter.
#include <QObject>

#include <functional>
#include <map>
#include <string>

#include "output/ReportPrinter.h"
#include "ui/diagnosis/DiagnosisControls.h"
#include "ui/records/RecordsUiControls.h"

class QAction;
class QComboBox;
class QMenu;
class QPrintPreviewDialog;
class QPushButton;

namespace usws {

class CaptureController;
class MainWindow;
class RecordsForm;

// What printing reads and presses outside the diagnosis form.
struct PrintControls {
    QPushButton* recordPrint = nullptr;  // 打印记录报告按钮 (记录 page)
    QComboBox* paper = nullptr;          // 报告单纸张组合框 (设置 page)
};

class PrintController : public QObject {
    Q_OBJECT
public:
    // Prints the diagnosis form `form` through its "打印诊断报告按钮", with the report picture of
    // `capture`, and the examination the 记录 page's `record` form shows.
    PrintController(MainWindow& w, const DiagnosisControls& form, const RecordsForm& record,
                    const PrintControls& controls, const CaptureController& capture);

    // Where the pictures come from. By default: the full-size report picture of the capture
    // controller, and the "图象" of the examination the 记录 page shows, read at print time.
    void setDiagnosisPictureSource(std::function<QImage()> source) { diagnosisPicture_ = std::move(source); }
    void setRecordPictureSource(std::function<QImage()> source) { recordPicture_ = std::move(source); }
    // The logo picture for the current LogoMode (built-in or the user's own).
    void setLogoSource(std::function<QImage()> source) { logo_ = std::move(source); }

    // The page's values as the controls hold them now.
    ReportContent diagnosisContent() const;
    ReportContent recordContent() const;

    // The button presses. The record page's print does nothing unless the page shows an examination
    // (not a folder, not an emptied page), and says so.
    void printDiagnosis();
    void printRecord();

    // The paper choice: set.dll, the settings combo box, AppState and the hint.
    void choosePaper(PaperSize paper);

    // Beyond the printed page: a preview of exactly that page, and the page saved as a PDF file
    // chosen through the file dialog.
    QPrintPreviewDialog* makePreview(ReportVariant variant, QWidget* parent);
    void preview(ReportVariant variant);
    bool exportPdf(ReportVariant variant);

    QMenu* paperMenu() const { return menu_; }
    const PrintControls& controls() const { return ui_; }
    ReportPrinter& printer() { return printer_; }

    // Hint texts.
    static QString paperChosenHint(PaperSize paper);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onJobFinished(int job, PrintOutcome outcome);
    bool recordShown();
    int shownExamination() const;
    void showHint(const QString& text);

    // Sets the printer for the next job; returns its name (the default printer's when none is chosen).
    std::string choosePrinter();

    MainWindow& w_;
    const DiagnosisControls form_;
    const RecordsForm& recordForm_;
    const RecordFormControls record_;
    const CaptureController& capture_;
    const PrintControls ui_;
    ReportPrinter printer_;
    std::map<int, std::string> jobPrinters_;  // which printer each running job went to
    QMenu* menu_ = nullptr;
    ReportVariant menuVariant_ = ReportVariant::DiagnosisReport;  // the button the menu was opened on
    std::function<QImage()> diagnosisPicture_;
    std::function<QImage()> recordPicture_;
    std::function<QImage()> logo_;
};

// Creates the controller for the window (one line in attachControllers).
PrintController* attachPrinting(MainWindow& w, const RecordsForm& record, const CaptureController& capture);

}  // namespace usws
