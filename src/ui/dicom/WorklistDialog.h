#pragma once
// The 工作列表 window: today's scheduled procedures of this station, searchable by name; the
// chosen one fills the diagnosis form's patient line.
#include <QDialog>

#include <functional>
#include <vector>

#include "dicom/DicomNet.h"
#include "dicom/DicomSettings.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace usws {

class WorklistDialog : public QDialog {
    Q_OBJECT
public:
    // examDate: the form's date box (the ages shown are at that date); settings: read at each
    // refresh; chosen: what to do with the entry the user picks.
    // queried: told of every query's outcome (the association log).
    WorklistDialog(const QDateTimeEdit* examDate, std::function<dicom::DicomSettings()> settings,
                   std::function<void(const dicom::WorklistEntry&)> chosen,
                   std::function<void(const dicom::DicomServer&, const dicom::NetResult&)> queried, QWidget* parent);
    void refresh();
    const std::vector<dicom::WorklistEntry>& entries() const { return entries_; }
    bool busy() const { return busy_; }

private:
    void fill();
    void choose();

    const QDateTimeEdit* examDate_;
    std::function<dicom::DicomSettings()> settings_;
    std::function<void(const dicom::WorklistEntry&)> chosen_;
    std::function<void(const dicom::DicomServer&, const dicom::NetResult&)> queried_;
    QLineEdit* search_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::vector<dicom::WorklistEntry> entries_;
    bool busy_ = false;
};

}  // namespace usws
