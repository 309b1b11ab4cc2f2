// uswsctl dicom instances DB ITEM: every DICOM instance of one examination with what became of it, the
// instances of amended versions that were replaced included, for the hospital's IT department to
// match against what the PACS holds.
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "dicom/DicomAmend.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomStills.h"
#include "records/Amend.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws;

const char* const use =
    "用法: uswsctl dicom instances DB ITEM\n"
    "      列出项目索引为 ITEM 的检查发往 PACS 的每个实例（类型 版本 SOP实例UID 状态），包括更正前各版已被取代的实例\n";

bool parseItem(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
}

int runInstances(const uswsctl::Args& args) {
    int item = -1;
    if (args.size() != 2 || !parseItem(args[1], item)) {
        std::fprintf(stderr, "%s", use);
        return 2;
    }
    records::RecordStore store;
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(args[0]), "dicom instances")) return 1;
    records::ExamDatabase& db = *store.exam();
    const auto row = db.row(item, true);
    if (!row && !db.readError().empty()) return uswsctl::sayUnreadable(db, db.path(), "dicom instances");
    if (!row || !row->isExamination()) {
        std::fprintf(stderr, "uswsctl dicom instances: 没有项目索引为 %d 的检查记录\n", item);
        return 1;
    }
    dicom::DicomRecords dr(db.table());
    const long long rowid = dr.rowidOf(item);
    const auto id = dr.identity(rowid);
    if (!id || !id->complete()) {
        std::printf("该检查尚未准备发送到 PACS，没有实例\n");
        return 0;
    }
    const dicom::SendStatus status = dr.status(rowid);
    const auto stateOf = [&](const std::string& uid) {
        for (const std::string& u : id->stored)
            if (u == uid) return std::string("已存");
        // A send by an older build kept no list: its last success covers every instance.
        if (id->stored.empty() && status.state == dicom::SendState::Sent) return std::string("已存");
        return dicom::sendStateText(status);
    };
    const int version = std::max(1, records::versionCount(db, item));
    std::printf("类型\t版本\tSOP实例UID\t状态\n");
    std::printf("报告图像\t%d\t%s\t%s\n", version, id->imageUid.c_str(), stateOf(id->imageUid).c_str());
    std::printf("报告单 PDF\t%d\t%s\t%s\n", version, id->pdfUid.c_str(), stateOf(id->pdfUid).c_str());
    for (const auto& s : dicom::stillUids(db.table(), rowid))
        std::printf("静态图像 %d\t\t%s\t%s\n", s.seq, s.sopUid.c_str(), stateOf(s.sopUid).c_str());
    for (const auto& e : dicom::earlierInstances(db.table(), rowid)) {
        const std::string refused = e.refused.empty() ? std::string() : "，拒收（" + e.refused + "）";
        std::printf("报告图像\t%d\t%s\t%s（已取代）%s\n", e.version, e.imageUid.c_str(), e.imageStored ? "已存" : "未存",
                    refused.c_str());
        std::printf("报告单 PDF\t%d\t%s\t%s（已取代）%s\n", e.version, e.pdfUid.c_str(), e.pdfStored ? "已存" : "未存",
                    refused.c_str());
    }
    return 0;
}

}  // namespace

USWSCTL_COMMAND(dicom_instances, "dicom instances",
                "  uswsctl dicom instances DB ITEM\n"
                "      列出项目索引为 ITEM 的检查发往 PACS 的每个实例（类型 版本 SOP实例UID 状态），包括更正前各版已被取代的实例",
                runInstances)
