#include "ui/AttachControllers.h"

#include "ui/accounts/AccountsGroup.h"
#include "ui/amend/AmendController.h"
#include "ui/archive/ArchiveScope.h"
#include "ui/archive/ArchiveSync.h"
#include "ui/audit/AuditView.h"
#include "ui/backup/BackupController.h"
#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/DiagnosisFormAids.h"
#include "ui/dicom/DicomController.h"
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
#include "ui/records/SendToPacsEntry.h"
#include "ui/settings/SettingsPage.h"
#include "ui/stats/StatsWindow.h"
#include "ui/templates/TemplateWindow.h"
#include "ui/settings/IssuerSettings.h"
#include "ui/settings/WindowScale.h"
#include "ui/stills/StillsController.h"

namespace usws {

// Each subsystem attaches its behaviour to the window here, one line each, after start-up has
// pushed set.dll into the controls and AppState. A controller that works with another is handed it
// here, so it can only be attached once that one exists. The order of the lines that build widgets
// is the order of their groups on the pages and of their hover hints.
AttachedControllers attachControllers(MainWindow& w) {
    AttachedControllers c;
    RecordsUi& records = *(c.records = attachRecords(w));
    const OrganGroup& organs = *(c.organs = attachOrganGroup(w));
    c.formAids = new DiagnosisFormAids(w, w.controls().diagnosis, organs.controls());
    attachTemplateButton(w);
    new ExportController(w, w.controls().records, records.form().controls());
    attachMeasureAids(w);
    CaptureController& capture = *(c.capture = attachCapture(w));
    FilingController& filing = *(c.filing = attachFiling(w, organs.controls(), capture, records));
    attachStats(w, records, organs);
    attachStills(w, capture, filing, records);
    c.printing = attachPrinting(w, records.form(), capture);
    attachSettingsPage(w);
    attachWindowScaleSettings(w);
    attachIssuerSettings(w);
    attachAuditView(w);
    attachAccounts(w, filing);
    c.dicom = attachDicom(w, filing, records, capture);
    addSendToPacsEntry(records.tree(), c.dicom->sendHook());
    c.history = attachHistoryPanel(w, filing, records);  // after the worklist: its patient comes first
    attachAmend(w, records, filing, capture);
    attachPrinterSettings(w);
    c.backup = attachBackup(w, filing, records);
    attachArchiveScopes(w, records, *attachArchive(w, filing, *c.history));
    help::attachHelpPages(w);
    attachKeyboard(w, organs.controls(), records.controls().search, capture.controls());  // after every control is built
    hints::attachHoverHints(w);  // last: hints reach every control built above
    return c;
}

}  // namespace usws
