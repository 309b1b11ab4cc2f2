// What rooms read from the archive: a patient's examinations across rooms (matched by issuer and id
// only), the keyword search giving exactly the 记录 page's hits on the same rows, and the IT person's
// merge of two patients.
#include <set>

#include "archive/ArchiveFixture.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

using namespace usws;
using archive::param;

namespace {

class ArchiveReadTest : public test::ArchiveTest {};

records::ExamRecord visit(const std::string& name, const QDateTime& when, const std::string& impression) {
    records::ExamRecord r;
    r.name = name;
    r.sex = 2;
    r.age = "35";
    r.findings = "子宫大小正常。";
    r.impression = impression;
    r.examiner = "刘医生";
    r.time = when;
    return r;
}

}  // namespace

TEST_F(ArchiveReadTest, HistoryJoinsRoomsByIssuerAndIdOnly) {
    auto one = room("一室", 0, 1);
    auto two = room("二室", 0, 2);
    records::PatientChoice same;
    same.id = "0012345";
    same.issuer = "XX医院门诊号";
    const QDateTime t(QDate(2026, 1, 10), QTime(9, 30));
    ASSERT_GE(records::fileExamination(one->db(), visit("周芳", t, "子宫肌瘤\n建议复查"), same)->examination, 0);
    ASSERT_GE(records::fileExamination(two->db(), visit("周芳", t.addDays(30), "子宫肌瘤（较前增大）"), same)->examination, 0);
    // Same id under another issuer, and walk-ins of the same name: other patients.
    records::PatientChoice otherIssuer = same;
    otherIssuer.issuer = "YY医院门诊号";
    ASSERT_GE(records::fileExamination(two->db(), visit("周芳", t.addDays(40), "正常"), otherIssuer)->examination, 0);
    ASSERT_GE(records::fileExamination(one->db(), visit("周芳", t.addDays(50), "卵巢囊肿"))->examination, 0);
    ASSERT_GE(records::fileExamination(two->db(), visit("周芳", t.addDays(60), "卵巢囊肿"))->examination, 0);
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 50}).ok);
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 50}).ok);

    bool ok = false;
    auto h = archive::archiveHistory(pg_, "0012345", "XX医院门诊号", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].room, "二室");  // newest first
    EXPECT_EQ(h[0].firstImpressionLine, "子宫肌瘤（较前增大）");
    EXPECT_EQ(h[1].room, "一室");
    EXPECT_EQ(h[1].firstImpressionLine, "子宫肌瘤");
    EXPECT_EQ(archive::archiveHistory(pg_, "0012345", "").size(), 3u);  // any issuer

    // The walk-ins stay apart until the IT person merges them.
    auto walkIns = pg_.exec("SELECT pid, issuer FROM patients WHERE issuer = $1 ORDER BY pid", {param(records::kLocalIssuer)});
    ASSERT_EQ(walkIns.rows(), 2);
    EXPECT_EQ(archive::archiveHistory(pg_, walkIns.text(0, 0), records::kLocalIssuer).size(), 1u);
    std::string why;
    ASSERT_TRUE(archive::mergeArchivePatients(pg_, {"0012345", "XX医院门诊号"}, {walkIns.text(0, 0), records::kLocalIssuer}, "it", why)) << why;
    EXPECT_EQ(archive::archiveHistory(pg_, "0012345", "XX医院门诊号").size(), 3u);
    // Asked by the merged id, the history is the kept patient's.
    EXPECT_EQ(archive::archiveHistory(pg_, walkIns.text(0, 0), records::kLocalIssuer).size(), 3u);

    struct Refused {
        archive::PatientRef keep, gone;
        const char* says;
    } refused[] = {
        {{"0012345", "XX医院门诊号"}, {"0012345", "XX医院门诊号"}, "同一位患者"},
        {{"0012345", ""}, {walkIns.text(1, 0), ""}, "多个发号机构"},
        {{"0012345", "XX医院门诊号"}, {"没有这个人", ""}, "没有患者"},
        {{"0012345", "XX医院门诊号"}, {walkIns.text(0, 0), records::kLocalIssuer}, "已经合并"},
    };
    for (const auto& r : refused) {
        std::string w;
        EXPECT_FALSE(archive::mergeArchivePatients(pg_, r.keep, r.gone, "it", w)) << r.says;
        EXPECT_NE(w.find(r.says), std::string::npos) << w;
    }
}

TEST_F(ArchiveReadTest, KeywordSearchEqualsTheLocalSearchOnTheSameRows) {
    auto one = room("一室", 300, 7);
    auto two = room("二室", 200, 8);
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 100}).ok);
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 100}).ok);
    const char* keywords[] = {"脂肪肝", "肝", "胆囊", "CDFI", "cdfi", "男", "女性", "2017年", "年3月", "1", "陈 静",
                              "内科", "未见明显异常", "没有这个词", "门诊", "0"};
    for (const char* k : keywords) {
        std::set<std::string> local, remote;
        for (auto* r : {one.get(), two.get()}) {
            const std::string station = archive::roomStation(r->db());
            records::SearchCriteria c;
            c.keyword = k;
            for (const auto& hit : r->db().search(c)) {
                const auto row = r->db().row(hit.index, false);
                if (row && row->isExamination())
                    local.insert(station + "|" + records::examinationUid(r->db(), hit.index) + "|" + hit.title + "|" + hit.sexText +
                                 "|" + hit.path);
            }
        }
        bool ok = false;
        for (const auto& e : archive::archiveSearch(pg_, k, &ok))
            remote.insert(e.station + "|" + e.uid + "|" + e.title + "|" + e.sexText + "|" + e.path);
        EXPECT_TRUE(ok) << k;
        EXPECT_EQ(remote, local) << "keyword " << k;
    }
}
