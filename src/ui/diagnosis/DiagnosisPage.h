#pragma once
#include <QWidget>

#include "ui/diagnosis/DiagnosisControls.h"

namespace usws {

// Page 1 "诊断": the video box, the image list frame, the organ group and the diagnosis form with
// the patient line, the three report texts and the date and doctor boxes. The groups of video,
// image list and organs are filled by their subsystems when they attach.
class DiagnosisPage : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosisPage(QWidget* parent = nullptr);
    const DiagnosisControls& controls() const { return ui_; }

private:
    DiagnosisControls ui_;
};

// Sets the address caption ("地址", "住院号", ...) of the diagnosis form and lays the patient line
// out for its length: a caption of 4 GBK bytes keeps the narrow layout.
void setAddressCaption(const PatientLine& patient, const QString& caption);

}  // namespace usws
