#pragma once
// A small examination database with known statistics: seven examinations over two years, three of
// them on one day (the last at 23:59:59, the next day's first at midnight), blank doctors and a blank
// department, ages in years, months and days and one that is not a number, organs and diseases
// recorded at filing for three examinations and left to the impression for the others.
// The expected lines are what `uswsctl stats` prints and what the statistics window shows.
#include <QDateTime>

#include <string>
#include <vector>

#include "records/ExamDatabase.h"
#include "records/ExamDiseases.h"
#include "records/Filing.h"

namespace usws::test {

struct StatsFixtureExam {
    const char* time;
    const char* name;
    int sex;
    const char* age;
    int ageUnit;
    const char* examiner;
    const char* referrer;
    const char* department;
    const char* impression;
    std::vector<records::ExamDisease> diseases;  // empty: filed as an older examination
};

inline const std::vector<StatsFixtureExam>& statsFixtureExams() {
    static const std::vector<StatsFixtureExam> v{
        {"2024-03-05 09:00:00", "张一", 1, "35", 0, "陈静", "赵医生", "内科", "1、脂肪肝，胆囊未见异常", {{"肝脏", "脂肪肝"}}},
        {"2024-03-05 15:30:00", "李二", 2, "8", 1, "陈静", "", "儿科", "肝、胆、胰、脾未见明显异常声像", {{"肝脏", ""}, {"胆囊", ""}}},
        {"2024-03-05 23:59:59", "王三", 2, "62", 0, "", "赵医生", "", "1、胆囊结石\r\n2、右肾囊肿",
         {{"胆囊", "胆囊结石"}, {"右肾", "右肾囊肿"}, {"右肾", "右肾囊肿"}}},
        {"2024-03-06 00:00:00", "赵四", 1, "6", 0, "王明", "钱医生", "外科", "甲状腺结节", {}},
        {"2024-04-10 10:00:00", "孙五", 2, "20", 2, "王明", "赵医生", "内科", "子宫肌瘤；左附件囊肿", {}},
        {"2024-04-11 08:15:00", "李六", 2, "45", 0, "陈静", "钱医生", "外科", "", {}},
        {"2023-12-31 23:00:00", "周七", 1, "abc", 0, "陈静", "赵医生", "内科", "肝脏未见异常", {}},
    };
    return v;
}

// Files the examinations through the filing path, the organ page's choices given as it would.
inline bool fileStatsFixture(records::ExamDatabase& db) {
    std::vector<records::ExamDisease> current;
    records::setExamDiseasesSource([&current] { return current; });
    bool ok = true;
    for (const auto& e : statsFixtureExams()) {
        records::ExamRecord r;
        r.name = e.name;
        r.sex = e.sex;
        r.age = e.age;
        r.ageUnit = e.ageUnit;
        r.examiner = e.examiner;
        r.referrer = e.referrer;
        r.department = e.department;
        r.impression = e.impression;
        r.time = QDateTime::fromString(QString::fromLatin1(e.time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        current = e.diseases;
        ok = ok && records::fileExamination(db, r)->examination >= 0;
    }
    records::setExamDiseasesSource({});
    return ok;
}

struct StatsCase {
    const char* from;
    const char* to;
    const char* by;
    const char* then;  // nullptr: no second grouping
    std::vector<std::string> lines;  // as uswsctl prints them, 合计 last
};

inline const std::vector<StatsCase>& statsCases() {
    static const std::vector<StatsCase> v{
        {"2023-01-01", "2024-12-31", "day", nullptr,
         {"2024-04-11\t1", "2024-04-10\t1", "2024-03-06\t1", "2024-03-05\t3", "2023-12-31\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "month", nullptr, {"2024-04\t2", "2024-03\t4", "2023-12\t1", "合计\t7"}},
        // Given the other way round, the range is the same.
        {"2024-12-31", "2023-01-01", "month", nullptr, {"2024-04\t2", "2024-03\t4", "2023-12\t1", "合计\t7"}},
        // One day: up to 23:59:59, not the next day's midnight.
        {"2024-03-05", "2024-03-05", "day", nullptr, {"2024-03-05\t3", "合计\t3"}},
        {"2024-03-06", "2024-03-06", "examiner", nullptr, {"王明\t1", "合计\t1"}},
        // Nothing in range.
        {"2025-01-01", "2025-12-31", "examiner", nullptr, {"合计\t0"}},
        {"2023-01-01", "2024-12-31", "examiner", nullptr, {"陈静\t4", "王明\t2", "（空）\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "referrer", nullptr, {"赵医生\t4", "钱医生\t2", "（空）\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "department", nullptr, {"内科\t3", "外科\t2", "儿科\t1", "（空）\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "sex", nullptr, {"女\t4", "男\t3", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "age", nullptr,
         {"0-1\t2", "1-6\t1", "18-44\t1", "45-59\t1", "60+\t1", "（空）\t1", "合计\t7"}},
        // Recorded organs where filing kept them (the impression of those is not read again),
        // organ names in the impression for the older examinations.
        {"2023-01-01", "2024-12-31", "organ", nullptr,
         {"肝脏\t3", "胆囊\t2", "右肾\t1", "子宫\t1", "左附件\t1", "甲状腺\t1", "合计\t7"}},
        {"2024-03-05", "2024-03-05", "organ", nullptr, {"肝脏\t2", "胆囊\t2", "右肾\t1", "合计\t3"}},
        {"2023-01-01", "2024-12-31", "diagnosis", nullptr,
         {"（未记录）\t4", "右肾囊肿\t1", "胆囊结石\t1", "脂肪肝\t1", "（未选疾病）\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "examiner", "month",
         {"陈静\t2024-04\t1", "陈静\t2024-03\t2", "陈静\t2023-12\t1", "王明\t2024-04\t1", "王明\t2024-03\t1",
          "（空）\t2024-03\t1", "合计\t7"}},
        {"2023-01-01", "2024-12-31", "organ", "sex",
         {"肝脏\t男\t2", "肝脏\t女\t1", "胆囊\t女\t2", "右肾\t女\t1", "子宫\t女\t1", "左附件\t女\t1", "甲状腺\t男\t1",
          "合计\t7"}},
        {"2023-01-01", "2024-12-31", "month", "organ",
         {"2024-04\t子宫\t1", "2024-04\t左附件\t1", "2024-03\t肝脏\t2", "2024-03\t胆囊\t2", "2024-03\t右肾\t1",
          "2024-03\t甲状腺\t1", "2023-12\t肝脏\t1", "合计\t7"}},
    };
    return v;
}

}  // namespace usws::test
