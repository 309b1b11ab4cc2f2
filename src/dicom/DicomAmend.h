#pragma once
// An amended report that already reached the PACS goes again as new instances of the same study: its
// picture and PDF get new SOP Instance UIDs in their series (the study and series stay, the instance
// number is the version), while the stills keep theirs, as an amendment does not change them. What the
// replaced instances reached is kept, one row per replaced version, in a side table
// (records_dicom_earlier, removed with the examination row); the examination goes to the outbox and
// is sent, retried or refused like any other.
#include <QDateTime>

#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::dicom {

inline constexpr const char* kEarlierTable = "records_dicom_earlier";

struct EarlierInstances {
    int version = 0;                              // the report version they carried
    std::string imageUid, pdfUid;
    bool imageStored = false, pdfStored = false;  // kept by the PACS
    QDateTime sentAt;                             // their last successful send (invalid when none)
    std::string refused;                          // the PACS's lasting refusal, if it gave one
    QDateTime replacedAt;
};

// "第 1 版：已发送 2026-03-05 10:00" / "第 1 版：部分已存（报告图像），拒收（PACS 不接收报告单 PDF）" …
std::string earlierText(const EarlierInstances& e);

// After version `version` of examination `index` was committed: when the examination's current
// instances already reached the PACS, they are kept as earlier ones, the picture and PDF get new
// UIDs and the examination enters the outbox. An examination whose instances never arrived needs
// nothing: its next send carries the corrected report. True when it was queued anew.
bool queueAmendedReport(records::ExamDatabase& db, int index, int version, const QDateTime& now);

// Amendments committed after the last send whose instances were never replaced (the program ended
// between the amendment and its queueing): queued now, as queueAmendedReport would have. Returns
// how many examinations were queued.
int queueMissedAmendments(records::ExamDatabase& db, const QDateTime& now);

// The replaced instances of examination row `rowid`, oldest first.
std::vector<EarlierInstances> earlierInstances(records::Table& t, long long rowid);

}  // namespace usws::dicom
