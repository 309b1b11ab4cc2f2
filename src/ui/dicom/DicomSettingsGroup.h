#pragma once
// The [dicom] group of the 设置 page: this station's AE title and name, the worklist server and the
// PACS each with a 测试连接, and sending after filing. Every change goes to set.dll at once.
#include <QObject>

#include <functional>
#include <string>

#include "dicom/DicomSettings.h"
#include "ui/dicom/DicomUi.h"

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

private:
    void save();
    void test(const DicomServerControls& row, const QString& what, bool worklist);

    std::string file_;
    DicomControls& ui_;
};

}  // namespace usws
