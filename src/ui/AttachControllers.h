#pragma once
// The controllers attachControllers made for a window. The window owns them (they are its QObject
// children); start-up keeps this list so shutdown, and the tests, reach them without looking them up.
namespace usws {

class MainWindow;
class BackupController;
class CaptureController;
class DiagnosisFormAids;
class DicomController;
class FilingController;
class HistoryController;
class OrganGroup;
class PrintController;
class RecordsUi;

struct AttachedControllers {
    RecordsUi* records = nullptr;
    OrganGroup* organs = nullptr;
    DiagnosisFormAids* formAids = nullptr;
    CaptureController* capture = nullptr;
    FilingController* filing = nullptr;
    PrintController* printing = nullptr;
    DicomController* dicom = nullptr;
    HistoryController* history = nullptr;
    BackupController* backup = nullptr;
};

// Each subsystem attaches its behaviour to the window, handed the controllers it works with.
AttachedControllers attachControllers(MainWindow& w);

}  // namespace usws
