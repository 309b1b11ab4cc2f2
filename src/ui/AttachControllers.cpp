#include "ui/amend/AmendController.h"
#include "ui/audit/AuditView.h"
#include "ui/backup/BackupController.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/DiagnosisFormAids.h"
#include "ui/dicom/DicomUi.h"
#include "ui/records/ExportController.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/diagnosis/HistoryPanel.h"
#include "ui/help/HelpPages.h"
#include "ui/Hints.h"
#include "ui/Keyboard.h"
#include "ui/MainWindow.h"
#include "ui/measure/MeasureAids.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/printing/PrintController.h"
#include "ui/printing/PrinterSettings.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"
#include "ui/settings/SettingsPage.h"
#include "ui/templates/TemplateWindow.h"
#include "ui/settings/IssuerSettings.h"
#include "ui/settings/WindowScale.h"

namespace usws {

// Each subsystem attaches its behaviour to the window here, one line each, after start-up has
// pushed set.dll into the controls and AppState.
void attachControllers(MainWindow& w) {
    RecordsUi* records = attachRecords(w);
    new DiagnosisFormAids(w, w.controls().diagnosis);
    attachTemplateButton(w);
    new ExportController(w, w.controls().records, records->form().controls());
    const OrganGroup* organs = attachOrganGroup(w);
    FilingController* filing = attachFiling(w, organs->controls());
    attachMeasureAids(w);
    const CaptureController* capture = attachCapture(w);
    attachPrinting(w, records->form().controls());
    attachSettingsPage(w);
    attachWindowScaleSettings(w);
    attachIssuerSettings(w);
    attachAuditView(w);
    attachDicom(w);
    attachHistoryPanel(w, *filing, *records);  // after the worklist: its patient comes first
    attachAmend(w, *records, *filing);
    attachPrinterSettings(w);
    attachBackup(w);
    help::attachHelpPages(w);
    attachKeyboard(w, organs->controls(), records->controls().search, capture->controls());  // after every control is built
    hints::attachHoverHints(w);  // last: hints reach every control built above
}

}  // namespace usws
