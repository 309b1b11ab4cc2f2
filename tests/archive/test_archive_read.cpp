// What rooms read from the archive: a patient's examinations across rooms (matched by issuer and id
// only), the keyword search giving exactly the 记录 page's hits on the same rows, and the IT person's
// merge of two patients.
#include <map>
#include <set>

#include "archive/ArchiveStats.h"

#include "archive/ArchiveFixture.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/Filing.h"
#include "records/PatientIndex.h"

using namespace usws;
using archive::param;

namespace {

// Adds nothing to test::ArchiveTest; the room(...) helper that makes a room's database and the pg_
// connection to the archive both come from that fixture.
class ArchiveReadTest : public test::ArchiveTest {};

// Every visit has sex 2, the same age, findings and examiner, and no department. Only the name,
// the time and the impression vary, so the history test tells visits apart by room, date and
// impression.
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

// Five filings for one name, but only two share issuer and id. The rest are the same id under
// another issuer and two walk-ins, so a match on name alone would show up as extra rows.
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
    // Reads only see what was pushed. Each room pushes its whole outbox before any history is
    // asked for.
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 50}).ok);
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 50}).ok);

    bool ok = false;
    // The ok flag reports whether the query itself ran, so an empty history can be told from a
    // failed one.
    auto h = archive::archiveHistory(pg_, "0012345", "XX医院门诊号", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(h.size(), 2u);
    // The second room's visit is 30 days later than the first room's, so newest-first puts it at
    // index 0.
    EXPECT_EQ(h[0].room, "二室");  // newest first
    EXPECT_EQ(h[0].firstImpressionLine, "子宫肌瘤（较前增大）");
    EXPECT_EQ(h[1].room, "一室");
    EXPECT_EQ(h[1].firstImpressionLine, "子宫肌瘤");
    // An empty issuer matches every issuer, so the YY-issued visit of the same id makes a third.
    EXPECT_EQ(archive::archiveHistory(pg_, "0012345", "").size(), 3u);  // any issuer

    // The walk-ins stay apart until the IT person merges them.
    auto walkIns = pg_.exec("SELECT pid, issuer FROM patients WHERE issuer = $1 ORDER BY pid", {param(records::kLocalIssuer)});
    ASSERT_EQ(walkIns.rows(), 2);
    EXPECT_EQ(archive::archiveHistory(pg_, walkIns.text(0, 0), records::kLocalIssuer).size(), 1u);
    std::string why;
    // Merges the first walk-in into the numbered patient, keep first and gone second. Afterwards
    // the history has the two numbered visits plus the walk-in's, whichever of the two refs it is
    // asked by.
    ASSERT_TRUE(archive::mergeArchivePatients(pg_, {"0012345", "XX医院门诊号"}, {walkIns.text(0, 0), records::kLocalIssuer}, "it", why)) << why;
    EXPECT_EQ(archive::archiveHistory(pg_, "0012345", "XX医院门诊号").size(), 3u);
    // Asked by the merged id, the history is the kept patient's.
    EXPECT_EQ(archive::archiveHistory(pg_, walkIns.text(0, 0), records::kLocalIssuer).size(), 3u);

    // Each case must be refused, and its error text must contain says. The cases are: the same
    // patient on both sides, an id with empty issuer that exists under two issuers, an unknown id,
    // and the walk-in merged above.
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

// The archive holds 500 generated examinations from two rooms, and for each keyword its search
// must return exactly the local hits. Comparing sets ignores order and repeated rows, and keys are
// prefixed by station so equal uids from two rooms stay apart.
TEST_F(ArchiveReadTest, KeywordSearchEqualsTheLocalSearchOnTheSameRows) {
    auto one = room("一室", 300, 7);
    auto two = room("二室", 200, 8);
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 100}).ok);
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 100}).ok);
    // The keywords include an upper-case and lower-case pair, a name with a space in it, single
    // digits, and a word found nowhere. For that last one both sets must be empty.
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
                // The local search can return folder rows, which are not examinations. Only
                // examination rows are kept, since only those are compared with the archive.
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

namespace {

// The local search's examinations of the rooms, as "station|uid|title|sex|path".
std::set<std::string> localHits(std::initializer_list<test::Room*> rooms, const records::SearchCriteria& c) {
    // Builds the same key as the keyword test, so archiveFind results compare with the local
    // search the same way.
    std::set<std::string> out;
    for (auto* r : rooms) {
        const std::string station = archive::roomStation(r->db());
        for (const auto& hit : r->db().search(c)) {
            const auto row = r->db().row(hit.index, false);
            if (row && row->isExamination())
                out.insert(station + "|" + records::examinationUid(r->db(), hit.index) + "|" + hit.title + "|" + hit.sexText + "|" +
                           hit.path);
        }
    }
    return out;
}

}  // namespace

TEST_F(ArchiveReadTest, SearchWithEveryCriterionEqualsTheLocalSearch) {
    auto one = room("一室", 300, 11);
    auto two = room("二室", 200, 12);
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 100}).ok);
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 100}).ok);
    // Criteria taken from the rooms' own rows, so that each finds something.
    auto some = pg_.exec("SELECT name, referrer, examiner FROM examinations WHERE referrer <> '' AND examiner <> '' ORDER BY uid LIMIT 1");
    ASSERT_EQ(some.rows(), 1);
    const std::string name = some.text(0, 0), referrer = some.text(0, 1), examiner = some.text(0, 2);
    // Keeps the first three bytes of the name. In UTF-8 that is exactly one character when the
    // name begins with a CJK character.
    const std::string surname = name.substr(0, 3);
    // The braces fill the criteria in the order name, referrer, examiner, keyword, the same order
    // the failure message prints them.
    struct Case {
        records::SearchCriteria c;
    } cases[] = {
        {{surname, "", "", ""}},
        {{name, "", "", ""}},
        {{"", referrer, "", ""}},
        {{"", "", examiner, ""}},
        {{"", "", examiner, "肝"}},
        {{surname, "", "", "女"}},
        {{"", referrer, examiner, "2019年"}},
        {{" " + surname + " ", "", "", ""}},  // spaces are removed, as the 记录 page does
        {{"", "", "", "CDFI"}},
        {{"没有这个人", "", "", ""}},
    };
    for (const auto& k : cases) {
        bool ok = false;
        std::set<std::string> remote;
        for (const auto& e : archive::archiveFind(pg_, k.c, &ok))
            remote.insert(e.station + "|" + e.uid + "|" + e.title + "|" + e.sexText + "|" + e.path);
        EXPECT_TRUE(ok);
        EXPECT_EQ(remote, localHits({one.get(), two.get()}, k.c))
            << "name " << k.c.name << " referrer " << k.c.referrer << " examiner " << k.c.examiner << " keyword " << k.c.keyword;
    }
    // Nothing asked, nothing listed (the 记录 page says so itself).
    EXPECT_TRUE(archive::archiveFind(pg_, {}).empty());
    // A name differing only in the case of a Latin letter is another name.
    records::ExamRecord latin;
    latin.name = "Anna";
    latin.sex = 2;
    latin.time = QDateTime(QDate(2026, 2, 3), QTime(8, 0));
    ASSERT_GE(records::fileExamination(one->db(), latin)->examination, 0);
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 100}).ok);
    // Name matching is case-sensitive: the prefix Ann finds the one Latin name and ann finds none.
    // The keyword search on the next line is checked against the local count instead of a fixed
    // number.
    EXPECT_EQ(archive::archiveFind(pg_, {"Ann", "", "", ""}).size(), 1u);
    EXPECT_EQ(archive::archiveFind(pg_, {"ann", "", "", ""}).size(), 0u);
    EXPECT_EQ(archive::archiveFind(pg_, {"", "", "", "ann"}).size(), localHits({one.get(), two.get()}, {"", "", "", "ann"}).size());
}

namespace {

using Cells = std::map<std::pair<std::string, std::string>, std::pair<long long, long long>>;

// Adds count and positive per (group, group2) pair into a map. That makes the comparison ignore
// row order, and groups that appear in several rows or in both rooms add up.
Cells cells(const records::StatsResult& r) {
    Cells out;
    for (const auto& row : r.rows) {
        auto& c = out[{row.group, row.group2}];
        c.first += row.count;
        c.second += row.positive;
    }
    return out;
}

}  // namespace

TEST_F(ArchiveReadTest, DepartmentStatisticsEqualTheRoomsOwnSummed) {
    auto one = room("一室", 400, 21);
    auto two = room("二室", 300, 22);
    using records::StatsKey;
    struct Case {
        QDate from, to;
        StatsKey by;
        // An empty then means a single grouping; a second key groups each first-level group again.
        std::optional<StatsKey> then;
    } cases[] = {
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Month, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Day, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Examiner, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Referrer, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Department, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Sex, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Age, {}},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Examiner, StatsKey::Sex},
        {QDate(2010, 1, 1), QDate(2030, 12, 31), StatsKey::Month, StatsKey::Age},
        // A range's first and last day both count; given the other way round it is the same range.
        {QDate(2019, 3, 1), QDate(2019, 8, 31), StatsKey::Day, {}},
        {QDate(2020, 12, 31), QDate(2020, 1, 1), StatsKey::Department, StatsKey::Month},
    };
    // Builds one StatsQuery from a case, so the local and archive statistics are asked exactly the
    // same question.
    auto query = [](const Case& k) {
        records::StatsQuery q;
        q.from = k.from;
        q.to = k.to;
        q.by = k.by;
        q.then = k.then;
        return q;
    };
    // One room in the archive: the same table, in the same order.
    ASSERT_TRUE(archive::pushOutbox(one->db(), pg_, {"一室", 100}).ok);
    for (const auto& k : cases) {
        const auto local = records::computeStatistics(one->db().table().handle(), query(k));
        const auto remote = archive::archiveStatistics(pg_, query(k));
        ASSERT_TRUE(local.ok && remote.ok) << remote.error;
        // A positive local total keeps a case from passing with both sides empty.
        EXPECT_GT(local.total, 0);
        EXPECT_EQ(remote.total, local.total);
        EXPECT_EQ(remote.totalPositive, local.totalPositive);
        ASSERT_EQ(remote.rows.size(), local.rows.size()) << records::statsKeyInfo(k.by).name;
        for (std::size_t i = 0; i < local.rows.size(); ++i) {
            EXPECT_EQ(remote.rows[i].group, local.rows[i].group) << i;
            EXPECT_EQ(remote.rows[i].group2, local.rows[i].group2) << i;
            EXPECT_EQ(remote.rows[i].count, local.rows[i].count) << i;
            EXPECT_EQ(remote.rows[i].positive, local.rows[i].positive) << local.rows[i].group;
        }
    }
    // Both rooms: each cell the sum of the rooms' cells.
    ASSERT_TRUE(archive::pushOutbox(two->db(), pg_, {"二室", 100}).ok);
    for (const auto& k : cases) {
        Cells sum = cells(records::computeStatistics(one->db().table().handle(), query(k)));
        for (const auto& [g, c] : cells(records::computeStatistics(two->db().table().handle(), query(k)))) {
            sum[g].first += c.first;
            sum[g].second += c.second;
        }
        const auto remote = archive::archiveStatistics(pg_, query(k));
        ASSERT_TRUE(remote.ok) << remote.error;
        EXPECT_EQ(cells(remote), sum) << records::statsKeyInfo(k.by).name;
    }
    // An examination marked deleted is no longer counted.
    const auto before = archive::archiveStatistics(pg_, query(cases[0]));
    // Sets deleted_at straight in SQL on the row with the lowest uid. The full-range monthly total
    // must then drop by exactly one.
    ASSERT_TRUE(pg_.exec("UPDATE examinations SET deleted_at = now() WHERE uid = (SELECT min(uid) FROM examinations)").ok());
    EXPECT_EQ(archive::archiveStatistics(pg_, query(cases[0])).total, before.total - 1);
    // The organs and diseases the rooms recorded are not in the archive: refused, with why.
    for (StatsKey k : {StatsKey::Organ, StatsKey::Diagnosis}) {
        Case c{QDate(2010, 1, 1), QDate(2030, 12, 31), k, {}};
        const auto r = archive::archiveStatistics(pg_, query(c));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("检查部位或诊断"), std::string::npos) << r.error;
        c.by = StatsKey::Sex;
        c.then = k;
        EXPECT_FALSE(archive::archiveStatistics(pg_, query(c)).ok);
    }
}

// The archive's SQL test for a positive impression must agree with the room's isNormalImpression
// on each text: 0 for normal, 1 otherwise.
TEST_F(ArchiveReadTest, TheServerTellsAPositiveImpressionAsTheRoomDoes) {
    // The texts cover empty and whitespace-only input, CRLF, several numbering styles, full-width
    // characters, mixed separators, and advice-only sentences.
    const char* impressions[] = {
        "", "肝胆胰脾未见明显异常", "1.肝囊肿\n2.胆囊未见明显异常", "1、肝脏未见异常\n2、建议复查", "（1）子宫肌瘤（2）附件区未见明显占位",
        "甲状腺未见明显异常，请结合临床", "脂肪肝；胆囊结石", "双肾未见明显异常。前列腺增生。", " 　２．未见异常", "未见明确异常;无明显异常",
        "请结合临床", "建议随访", "肝内低回声,性质待定", "\r\n\r\n", "(1)未发现异常(2)未见明显病变", "胆囊息肉样病变（多发）",
    };
    for (const char* text : impressions) {
        // Wraps the bound text as a one-row subquery whose column is named impression, so the
        // expression can run on a literal without a table. The text goes in as $1 and is not
        // spliced into the SQL.
        auto r = pg_.exec("SELECT " + archive::positiveExpression() + " FROM (SELECT $1::text AS impression) e", {param(text)});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.integer(0, 0), records::isNormalImpression(text) ? 0 : 1) << text;
    }
}
