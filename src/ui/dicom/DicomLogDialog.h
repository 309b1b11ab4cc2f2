#pragma once
// The 查看日志 window of the DICOM group: the associations of the last 90 days, newest first.
#include <QDialog>

#include <vector>

#include "dicom/DicomLog.h"

namespace usws {

class DicomLogDialog : public QDialog {
    Q_OBJECT
public:
    DicomLogDialog(const std::vector<dicom::LogEntry>& entries, QWidget* parent);
};

}  // namespace usws
