/*
 * Creates the DICOM controller, handing it the record tree taken from the records page.
 */
#include "ui/dicom/DicomUi.h"

#include "ui/dicom/DicomController.h"
#include "ui/records/RecordsUi.h"

namespace usws {

DicomController* attachDicom(MainWindow& w, FilingController& filing, RecordsUi& records, CaptureController& capture) {
    return new DicomController(w, filing, records.tree(), capture);
}

}  // namespace usws
