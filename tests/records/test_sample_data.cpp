// The sample database is coherent enough to demonstrate and to build on: organs and diseases fit the
// patient's sex and age, each address caption holds a value of its kind, returning patients keep their
// name, sex and numbers with an age that grows with the dates, and the pictures are like real filings.
#include <QImage>

#include <map>
#include <regex>

#include "RecordsTestUtil.h"
#include "records/ExamDiseases.h"
#include "records/SampleData.h"
#include "records/SqlHelpers.h"
#include "records/Statistics.h"
#include "report/OrganCatalogue.h"

using namespace usws;
using namespace usws::records;

namespace {

class SampleDataTest : public test::RecordsTest {
protected:
    std::vector<ExamRecord> sample(int n, unsigned seed) {
        SampleOptions o;
        o.examinations = n;
        o.seed = seed;
        o.pictures = 4;
        EXPECT_EQ(fillSample(db(), o), n);
        std::vector<ExamRecord> rows;
        db().forEachRow([&](const ExamRecord& r) {
            if (r.isExamination()) rows.push_back(r);
            return true;
        }, true);
        return rows;
    }
};

// Age in days as the row states it (years counted as 365 days: enough for the limits below).
long ageDays(const ExamRecord& r) {
    const long n = std::stol(r.age);
    return r.ageUnit == 0 ? n * 365 : r.ageUnit == 1 ? n * 30 : n;
}

bool has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

TEST_F(SampleDataTest, OrgansAndDiseasesFitTheSexAndTheAge) {
    const auto rows = sample(1500, 3);
    ASSERT_EQ(rows.size(), 1500u);
    struct Rule {
        const char* word;  // in the impression
        int sex;           // 0 either
        long minDays, maxDays;
    } rules[] = {
        {"子宫", 2, 14 * 365, 200 * 365}, {"附件", 2, 14 * 365, 200 * 365}, {"卵巢", 2, 14 * 365, 200 * 365},
        {"妊娠", 2, 18 * 365, 46 * 365},  {"早孕", 2, 18 * 365, 46 * 365},  {"乳", 2, 18 * 365, 200 * 365},
        {"前列腺", 1, 18 * 365, 200 * 365}, {"睾丸", 1, 0, 200 * 365},      {"脂肪肝", 0, 18 * 365, 200 * 365},
        {"颈动脉", 0, 45 * 365, 200 * 365}, {"髋关节", 0, 0, 365},          {"新生儿", 0, 0, 365},
    };
    std::map<std::string, int> seen;
    int infants = 0, children = 0;
    for (const auto& r : rows) {
        const long days = ageDays(r);
        EXPECT_GE(days, 1) << r.name << " " << r.age;
        if (r.ageUnit != 0) ++infants;
        else if (days < 14 * 365) ++children;
        for (const Rule& rule : rules) {
            if (!has(r.impression, rule.word)) continue;
            ++seen[rule.word];
            if (rule.sex) {
                EXPECT_EQ(r.sex, rule.sex) << rule.word << ": " << r.name << " " << r.impression;
            }
            EXPECT_GE(days, rule.minDays) << rule.word << ": " << r.age << "/" << r.ageUnit << " " << r.impression;
            EXPECT_LE(days, rule.maxDays) << rule.word << ": " << r.age << "/" << r.ageUnit << " " << r.impression;
        }
        // The numbered impression has one line per organ described.
        EXPECT_EQ(r.impression.rfind("1、", 0), 0u) << r.impression;
        EXPECT_EQ(has(r.impression, "2、"), has(r.findings, "\r\n")) << r.impression;
    }
    for (const Rule& rule : rules) EXPECT_GT(seen[rule.word], 0) << rule.word << " never seen";
    EXPECT_GT(infants, 0);
    EXPECT_GT(children, 0);
}

TEST_F(SampleDataTest, EachAddressCaptionHoldsAValueOfItsKind) {
    const auto rows = sample(800, 5);
    const std::regex kinds[] = {
        std::regex(".+[0-9]+号"),                                          // 0 地址
        std::regex("[0-9]{6,}"),                                           // 1 住院号
        std::regex("[0-9]{8,}"),                                           // 2 门诊号
        std::regex("[0-9]{1,2}床"),                                        // 3 床号
        std::regex("[^0-9]+"),                                             // 4 部位
    };
    int perKind[5] = {};
    for (const auto& r : rows) {
        ASSERT_GE(r.addressKind, 0);
        ASSERT_LE(r.addressKind, 4);
        ++perKind[r.addressKind];
        EXPECT_TRUE(std::regex_match(r.address, kinds[r.addressKind])) << r.addressKind << ": " << r.address;
    }
    for (int k = 0; k < 5; ++k) EXPECT_GT(perKind[k], 10) << k;
}

TEST_F(SampleDataTest, ReturningPatientsKeepTheirNameSexNumberAndGrowOlder) {
    const auto rows = sample(3000, 9);
    // A 门诊号 or 住院号 is one patient's: the same name and sex every time, the age never falling as the
    // dates go on (rows are in date order), and not more than a year's worth of age per year.
    struct Seen {
        std::string name;
        int sex;
        long days;
        QDateTime time;
        int visits;
    };
    std::map<std::string, Seen> byNumber;
    for (const auto& r : rows) {
        if (r.addressKind != 1 && r.addressKind != 2) continue;
        const std::string key = std::to_string(r.addressKind) + ":" + r.address;
        auto [it, fresh] = byNumber.try_emplace(key, Seen{r.name, r.sex, ageDays(r), r.time, 1});
        if (fresh) continue;
        Seen& s = it->second;
        EXPECT_EQ(r.name, s.name) << key;
        EXPECT_EQ(r.sex, s.sex) << key;
        const long days = ageDays(r), elapsed = long(s.time.daysTo(r.time));
        EXPECT_GE(days + 31, s.days) << key << " " << r.name;  // month ages are counted in 30 days
        EXPECT_LE(days, s.days + elapsed + 366) << key << " " << r.name;
        s.days = days;
        s.time = r.time;
        ++s.visits;
    }
    int returning = 0, most = 0;
    for (const auto& [key, s] : byNumber) {
        if (s.visits > 1) ++returning;
        most = std::max(most, s.visits);
    }
    EXPECT_GT(returning, 50);
    EXPECT_GE(most, 6);
    EXPECT_LE(most, 20);
}

TEST_F(SampleDataTest, PicturesAreLikeARealFilingsReportPicture) {
    const auto rows = sample(8, 1);
    for (const auto& r : rows) {
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(r.picture.data()), int(r.picture.size()), "JPEG"));
        EXPECT_EQ(image.size(), QSize(918, 358));
        EXPECT_GT(r.picture.size(), 15000u);
        EXPECT_LT(r.picture.size(), 45000u);
        // Two grabs side by side with a white band between them, or one grab centred with white margins;
        // the scanner's dark screen around the scan inside a grab.
        const bool two = qGray(image.pixel(459, 179)) > 240, one = qGray(image.pixel(5, 179)) > 240;
        EXPECT_NE(two, one);
        EXPECT_LT(qGray(image.pixel(two ? 2 : 222, two ? 48 : 42)), 40);
    }
    std::size_t total = 0;
    for (unsigned seed = 0; seed < 16; ++seed) total += sampleReportPicture(seed).size();
    EXPECT_GT(total / 16, 25000u);
    EXPECT_LT(total / 16, 36000u);
}

TEST_F(SampleDataTest, LaterExaminationsKeepTheOrgansAndDiseasesTicked) {
    // Spread over 2016..2025, the organ page is used from 2021 on.
    sample(1500, 5);
    sqlite3* h = db().table().handle();
    struct Exam {
        std::string time, impression;
        std::vector<std::pair<std::string, std::string>> ticked;
    };
    std::map<long long, Exam> exams;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT rowid, \"时间\", \"诊断\" FROM records WHERE \"图片索引\"<4", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) exams[sqlite3_column_int64(st, 0)] = {sql::text(st, 1), sql::text(st, 2), {}};
    sqlite3_finalize(st);
    const std::string rowsSql = std::string("SELECT exam, organ, disease FROM \"") + kDiseaseTable + "\"";
    ASSERT_EQ(sqlite3_prepare_v2(h, rowsSql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = exams.find(sqlite3_column_int64(st, 0));
        ASSERT_NE(it, exams.end());
        it->second.ticked.emplace_back(sql::text(st, 1), sql::text(st, 2));
    }
    sqlite3_finalize(st);

    int later = 0, laterTicked = 0;
    for (const auto& [rowid, e] : exams) {
        if (e.time < "2021") {
            EXPECT_TRUE(e.ticked.empty()) << e.time << " " << e.impression;
            continue;
        }
        ++later;
        laterTicked += !e.ticked.empty();
        bool fattyLiver = false;
        for (const auto& [organ, disease] : e.ticked) {
            // A box of the organ page, and a disease of that box's own list.
            const report::OrganEntry* box = report::organByCaption(organ);
            ASSERT_NE(box, nullptr) << organ;
            if (!disease.empty()) {
                EXPECT_NE(std::find(box->diseases.begin(), box->diseases.end(), disease), box->diseases.end()) << organ << " " << disease;
            }
            fattyLiver = fattyLiver || (organ == "肝脏" && disease == "脂肪肝");
        }
        EXPECT_EQ(fattyLiver, has(e.impression, "脂肪肝")) << e.impression;
        // An impression that found nothing anywhere ticks its boxes without a disease.
        if (isNormalImpression(e.impression)) {
            for (const auto& t : e.ticked) EXPECT_EQ(t.second, "") << e.impression;
        }
    }
    // Only the hip and the infant brain, which have no box, are left without.
    EXPECT_GT(later, 500);
    EXPECT_GT(laterTicked, later * 9 / 10);
}

}  // namespace
