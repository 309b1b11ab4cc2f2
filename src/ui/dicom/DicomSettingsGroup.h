#pragma once
// The [dicom] group of the 设置 page: this station's AE title and name, the worklist server and the
// PACS each with a 测试连接 and a TLS switch, the TLS certificate files, and sending after filing. Every change goes to set.dll at once.
#include <QObject>

#include <functional>
#include <string>

#include "dicom/DicomSettings.h"
#include "ui/dicom/DicomUi.h"

class QLineEdit;
class QPushButton;

namespace usws {

class SettingsPage;

class DicomSettingsGroup : public QObject {
    Q_OBJECT
public:
    // Builds the group on `page`, fills `controls` (its settings part) and keeps `settingsFile`.
    DicomSettingsGroup(SettingsPage& page, std::string settingsFile, DicomControls& controls, QObject* parent);

    dicom::DicomSettings settings() const { return dicom::readDicomSettings(file_); }
    // Told of every 测试连接's outcome (the association log).
    std::function<void(const dicom::DicomServer&, const dicom::NetResult&)> tested;
    // Told after every save (the commitment listener follows the settings).
    std::function<void()> saved;

private:
    void save();
    // The file chooser of one TLS file: `key` files must be readable by their owner only.
    void chooseFile(QLineEdit* edit, QPushButton* button, const char* title, const char* filter, bool key);
    // which: 0 the worklist server, 1 the PACS, 2 the MPPS server.
    void test(const DicomServerControls& row, const QString& what, int which);

    std::string file_;
    DicomControls& ui_;
};

}  // namespace usws
