#pragma once
// Small helpers of the DICOM object tests: dciodvfy's error lines for a file, the attributes of a
// received file, and a valid UID.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <regex>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "dicom/DicomServers.h"  // tests/dicom

namespace usws::test {

// The lines dciodvfy starts with "Error" for the file (a line saying why when the tool is missing).
inline QStringList dciodvfyErrors(const std::string& file) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dciodvfy"));
    if (tool.isEmpty()) return {QStringLiteral("Error: dicom3tools is not installed (scripts/setup.sh)")};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {QString::fromStdString(file)});
    if (!p.waitForFinished(60000)) return {QStringLiteral("Error: dciodvfy did not finish")};
    QStringList errors;
    for (const QString& line : QString::fromUtf8(p.readAll()).split('\n'))
        if (line.startsWith(QStringLiteral("Error"))) errors << line;
    return errors;
}

inline std::string tagText(DcmItem& d, const DcmTagKey& k) {
    OFString v;
    d.findAndGetOFStringArray(k, v);
    return v.c_str();
}

// Digits and dots, no leading zero in a component, at most 64 characters.
inline bool validUid(const std::string& uid) {
    static const std::regex re(R"((0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))*)");
    return !uid.empty() && uid.size() <= 64 && std::regex_match(uid, re);
}

// What a storescp peer kept: one entry per received file.
struct Received {
    std::string file, sopClass, sopInstance, study, series, instanceNumber;
};
inline std::vector<Received> receivedObjects(const StoreServer& peer) {
    std::vector<Received> out;
    for (const QString& name : peer.received()) {
        Received r;
        r.file = (peer.folder() + "/" + name).toStdString();
        DcmFileFormat ff;
        if (ff.loadFile(r.file.c_str()).bad()) continue;
        DcmDataset& d = *ff.getDataset();
        r.sopClass = tagText(d, DCM_SOPClassUID);
        r.sopInstance = tagText(d, DCM_SOPInstanceUID);
        r.study = tagText(d, DCM_StudyInstanceUID);
        r.series = tagText(d, DCM_SeriesInstanceUID);
        r.instanceNumber = tagText(d, DCM_InstanceNumber);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace usws::test
