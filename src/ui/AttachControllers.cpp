#include "ui/BackupController.h"
#include "ui/CaptureController.h"
#include "ui/DiagnosisFormAids.h"
#include "ui/DicomUi.h"
#include "ui/ExportController.h"
#include "ui/FilingController.h"
#include "ui/HelpPages.h"
#include "ui/Hints.h"
#include "ui/MainWindow.h"
#include "ui/OrganGroup.h"
#include "ui/PrintController.h"
#include "ui/PrinterSettings.h"
#include "ui/RecordsUi.h"
#include "ui/SettingsPage.h"
#include "ui/TemplateWindow.h"
#include "ui/WindowScale.h"

namespace usws {

// Each subsystem attaches its behaviour to the window here, one line each, after start-up has
// pushed set.dll into the controls and AppState.
void attachControllers(MainWindow& w) {
    attachRecords(w);
    new DiagnosisFormAids(w);
    attachTemplateButton(w);
    new ExportController(w);
    attachOrganGroup(w);
    attachFiling(w);
    attachCapture(w);
    attachPrinting(w);
    attachSettingsPage(w);
    attachWindowScaleSettings(w);
    attachDicom(w);
    attachPrinterSettings(w);
    attachBackup(w);
    help::attachHelpPages(w);
    hints::attachHoverHints(w);  // last: hints reach every control built above
}

}  // namespace usws
