// uswsctl db create|check|tree|sample: examination databases for the clinic's IT person and for demos.
// Each subcommand registers as a two-word command ("db check"); other files add more ("db delete").
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/SampleData.h"
#include "records/SearchIndex.h"

namespace {

using namespace usws::records;
using uswsctl::openOrSay;

const char* const createUsage = "  uswsctl db create PATH                       新建空的检查数据库";
const char* const checkUsage =
    "  uswsctl db check PATH [--repair]             检查数据库的结构和搜索索引（有问题时退出码为1）；\n"
    "                                               --repair 重建搜索索引";
const char* const treeUsage = "  uswsctl db tree PATH                         按表中顺序列出记录树";
const char* const sampleUsage = "  uswsctl db sample PATH --exams N [--seed S]  填入N条模拟检查记录";

int usage(const char* line) {
    std::fprintf(stderr, "用法:\n%s\n", line);
    return 2;
}

int runCreate(const uswsctl::Args& args) {
    if (args.size() != 1) return usage(createUsage);
    const std::string path = withDefaultExtension(args[0]);
    if (!RecordEngine::create(path)) {
        std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

// Says whether the search index agrees with the rows; with repair, builds it when it does not.
bool checkSearchIndexOrRepair(ExamDatabase& db, bool repair) {
    std::string problem = checkSearchIndex(db.table());
    if (problem.empty()) return true;
    if (!repair) {
        std::printf("%s\n", problem.c_str());
        return false;
    }
    std::fprintf(stderr, "%s\n正在重建搜索索引…\n", problem.c_str());
    const bool ok = db.buildSearchIndex([](int done, int total) {
        if (total >= 20000) std::fprintf(stderr, "\r%d/%d", done, total);
    });
    if (db.rowCount() >= 20000) std::fprintf(stderr, "\n");
    problem = ok ? checkSearchIndex(db.table()) : "无法建立搜索索引";
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return false;
    }
    std::printf("搜索索引已重建\n");
    return true;
}

int runCheck(const uswsctl::Args& args) {
    const bool repair = args.size() == 2 && args[1] == "--repair";
    if (args.size() != 1 && !repair) return usage(checkUsage);
    const std::string path = withDefaultExtension(args[0]);
    RecordStore store;
    if (!openOrSay(store, path, "db")) return 2;
    CheckResult r = checkDatabase(*store.exam());
    if (!r.ok) {
        std::printf("%s\n", r.problem.c_str());
        return 1;
    }
    if (!checkSearchIndexOrRepair(*store.exam(), repair)) return 1;
    std::printf("正常：%d行\n", r.rows);
    return 0;
}

int runTree(const uswsctl::Args& args) {
    if (args.size() != 1) return usage(treeUsage);
    const std::string path = withDefaultExtension(args[0]);
    RecordStore store;
    if (!openOrSay(store, path, "db")) return 2;
    std::fputs(treeText(*store.exam()).c_str(), stdout);
    return 0;
}

int runSample(const uswsctl::Args& args) {
    if (args.empty()) return usage(sampleUsage);
    const std::string path = withDefaultExtension(args[0]);
    SampleOptions o;
    bool haveN = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--exams" && i + 1 < args.size()) {
            o.examinations = std::atoi(args[++i].c_str());
            haveN = true;
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            o.seed = unsigned(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else {
            return usage(sampleUsage);
        }
    }
    if (!haveN || o.examinations < 0) return usage(sampleUsage);
    if (RecordEngine::inspect(path) == OpenError::Missing && !RecordEngine::create(path)) {
        std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
        return 1;
    }
    RecordStore store;
    if (!openOrSay(store, path, "db")) return 2;
    int n = fillSample(*store.exam(), o, [](int done) { std::fprintf(stderr, "\r%d", done); });
    if (o.examinations >= 10000) std::fprintf(stderr, "\n");
    std::printf("%d\n", n);
    return n == o.examinations ? 0 : 1;
}

}  // namespace

USWSCTL_COMMAND(dbCreate, "db create", createUsage, runCreate)
USWSCTL_COMMAND(dbCheck, "db check", checkUsage, runCheck)
USWSCTL_COMMAND(dbTree, "db tree", treeUsage, runTree)
USWSCTL_COMMAND(dbSample, "db sample", sampleUsage, runSample)
