/*
 * Checks that the archive database holds exactly one room's examinations: each examination in the
 * room's file goes into a map keyed by its uid, holding name, findings, impression, tree path,
 * patient issuer/id, picture MD5 and version. The archive's live rows for the room's station are
 * then read back and matched to that map field by field. Every failure carries the caller's stage
 * text, so a test that checks several times shows which step went wrong.
 */
#include "archive/ArchiveFixture.h"

#include <QCryptographicHash>

#include <map>

#include "archive/Push.h"
#include "records/Amend.h"
#include "records/PatientIndex.h"

namespace usws::test {

// `stage` is only appended to failure messages; it does not change what is compared.
void expectArchiveHoldsRoom(archive::PgConnection& pg, Room& room, const char* stage) {
    auto& db = room.db();
    const std::string station = archive::roomStation(db);
    struct Row {
        std::string name, findings, impression, path, patient, picture;
        int version = 0;
    };
    // Keyed by examination uid so each archive row can find its local counterpart; two records
    // with the same uid would leave only the last one in the map.
    std::map<std::string, Row> local;
    db.forEachRow([&](const records::ExamRecord& r) {
        // Year and month rows are skipped; returning true keeps the walk going.
        if (!r.isExamination()) return true;
        // The picture is hashed to lowercase MD5 hex to match `md5(e.picture)` in the query; an
        // empty picture stays an empty string, which matches the query's `coalesce(..., '')`.
        Row x{r.name, r.findings, r.impression, db.pathOf(r.index), "",
              r.picture.empty() ? std::string() : QCryptographicHash::hash(QByteArray::fromStdString(r.picture), QCryptographicHash::Md5).toHex().toStdString()};
        // Without a patient the field stays empty, which is what the LEFT JOIN's coalesce gives
        // for an examination with no patient.
        if (auto p = records::patientOfExamination(db, r.index)) x.patient = p->issuer + "/" + p->id;
        // A record with no counted versions is expected in the archive as version 1.
        x.version = std::max(1, records::versionCount(db, r.index));
        local[records::examinationUid(db, r.index)] = x;
        return true;
    }, true);
    // Soft-deleted archive rows (deleted_at set) are left out, so a deletion that reached the
    // archive must not be counted.
    auto res = pg.exec("SELECT e.uid, e.name, e.findings, e.impression, e.tree_path,"
                       " coalesce(p.issuer || '/' || p.pid, ''), coalesce(md5(e.picture), ''), e.version"
                       " FROM examinations e LEFT JOIN patients p ON p.id = e.patient"
                       " WHERE e.station = $1 AND e.deleted_at IS NULL",
                       {archive::param(station)});
    ASSERT_TRUE(res.ok()) << res.error();
    EXPECT_EQ(res.rows(), int(local.size())) << stage;
    int same = 0;
    for (int i = 0; i < res.rows(); ++i) {
        auto it = local.find(res.text(i, 0));
        if (it == local.end()) {
            ADD_FAILURE() << stage << ": the archive holds " << res.text(i, 0) << " which the room has not";
            continue;
        }
        const Row& x = it->second;
        const bool equal = x.name == res.text(i, 1) && x.findings == res.text(i, 2) && x.impression == res.text(i, 3) &&
                           x.path == res.text(i, 4) && x.patient == res.text(i, 5) && x.picture == res.text(i, 6) &&
                           x.version == res.integer(i, 7);
        EXPECT_TRUE(equal) << stage << ": " << res.text(i, 0) << " differs (" << x.name << " / " << res.text(i, 1) << ", "
                           << x.path << " / " << res.text(i, 4) << ", v" << x.version << " / " << res.text(i, 7) << ")";
        same += equal;
    }
    // Equal row counts alone could hide a mismatch, so this also requires every local examination
    // to have matched one archive row exactly.
    EXPECT_EQ(same, int(local.size())) << stage;
}

}  // namespace usws::test
