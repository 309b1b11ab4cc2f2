// uswsctl db create|check|tree|sample: examination databases for the clinic's IT person and for demos.
// Each subcommand registers as a two-word command ("db check"); other files add more ("db delete").
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "OutputPath.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/SampleData.h"
#include "records/SearchIndex.h"

namespace {

using namespace usws::records;
using uswsctl::openOrSay;

const char* const createUsage =
    "  uswsctl db create PATH [--force]             新建空的检查数据库（已有文件时需 --force 才替换）";
const char* const checkUsage =
    "  uswsctl db check PATH [--repair]             检查数据库的结构和搜索索引（有问题时退出码为1）；\n"
    "                                               --repair 重建搜索索引";
const char* const treeUsage = "  uswsctl db tree PATH                         按表中顺序列出记录树";
const char* const sampleUsage = "  uswsctl db sample PATH --exams N [--seed S]  填入N条模拟检查记录";

constexpr long long kMaxSample = 10000000;

// A plain decimal number from 0 to max, nothing else.
std::optional<long long> wholeNumber(const std::string& text, long long max) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

int usage(const char* line) {
    std::fprintf(stderr, "用法:\n%s\n", line);
    return 2;
}

int runCreate(const uswsctl::Args& args) {
    std::string given;
    bool force = false;
    for (const auto& a : args) {
        if (a == "--force") force = true;
        else if (given.empty() && !a.starts_with("--")) given = a;
        else return usage(createUsage);
    }
    if (given.empty()) return usage(createUsage);
    const std::string path = withDefaultExtension(given);
    auto refuse = [&](const char* why) {
        std::fprintf(stderr, "uswsctl db: %s：%s\n", path.c_str(), why);
        return 1;
    };
    // An existing file may hold years of examinations: replacing it takes --force, and never while
    // another program (the workstation) has it open or when it is write-protected.
    if (!uswsctl::regularOrMissing(path, "db")) return 1;
    if (::access(path.c_str(), F_OK) == 0) {
        if (!force) return refuse("文件已存在，未改动（确需用空数据库替换时加 --force）");
        struct stat st {};
        // The mode bits count even for root, who may write anything.
        if (::access(path.c_str(), W_OK) != 0 || (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)))
            return refuse("文件只读，未改动");
        if (uswsctl::heldOpenElsewhere(path)) return refuse("文件正被其他程序使用，未改动");
    }
    if (!RecordEngine::create(path)) {
        std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

// Says whether the search index agrees with the rows; with repair, builds it when it does not.
// note receives what is worth saying of a sound database (an index not built yet).
bool checkSearchIndexOrRepair(ExamDatabase& db, bool repair, std::string problem, std::string& note) {
    if (problem.empty()) return true;
    if (!repair && searchIndexNotBuiltYet(problem)) {
        // A database of an earlier build: not damaged, the search only scans until the index is built.
        note = "（" + problem + "）";
        return true;
    }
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
    if (!openOrSay(store, path, "db", true, RecordStore::Access::ReadOnly)) return 2;
    // The same check as a backup's and a restore's.
    const FullCheck full = checkWholeDatabase(*store.exam());
    const CheckResult& r = full.tree;
    if (!r.ok) {
        std::printf("%s\n", r.problem.c_str());
        return 1;
    }
    std::string note;
    if (!checkSearchIndexOrRepair(*store.exam(), repair, full.indexProblem.empty() ? full.indexNote : full.indexProblem, note)) return 1;
    std::printf("正常：%d行%s\n", r.rows, note.c_str());
    return 0;
}

int runTree(const uswsctl::Args& args) {
    if (args.size() != 1) return usage(treeUsage);
    const std::string path = withDefaultExtension(args[0]);
    RecordStore store;
    if (!openOrSay(store, path, "db", true, RecordStore::Access::ReadOnly)) return 2;
    const std::string text = treeText(*store.exam());
    if (!store.exam()->readError().empty()) return uswsctl::sayUnreadable(*store.exam(), path, "db");
    std::fputs(text.c_str(), stdout);
    return 0;
}

int runSample(const uswsctl::Args& args) {
    if (args.empty()) return usage(sampleUsage);
    const std::string path = withDefaultExtension(args[0]);
    SampleOptions o;
    bool haveN = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--exams" && i + 1 < args.size()) {
            auto n = wholeNumber(args[++i], kMaxSample);
            if (!n) {
                std::fprintf(stderr, "uswsctl db: --exams 应为 0 到 %lld 之间的整数：%s\n", kMaxSample, args[i].c_str());
                return 2;
            }
            o.examinations = int(*n);
            haveN = true;
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            auto n = wholeNumber(args[++i], 4294967295LL);
            if (!n) {
                std::fprintf(stderr, "uswsctl db: --seed 应为 0 到 4294967295 之间的整数：%s\n", args[i].c_str());
                return 2;
            }
            o.seed = unsigned(*n);
        } else {
            return usage(sampleUsage);
        }
    }
    if (!haveN || o.examinations < 0) return usage(sampleUsage);
    if (!uswsctl::regularOrMissing(path, "db")) return 1;
    if (RecordEngine::inspect(path) == OpenError::Missing && !RecordEngine::create(path)) {
        std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
        return 1;
    }
    RecordStore store;
    if (!openOrSay(store, path, "db")) return 2;
    int n = fillSample(*store.exam(), o, [](int done) { std::fprintf(stderr, "\r%d", done); });
    if (o.examinations >= 10000) std::fprintf(stderr, "\n");
    if (n != o.examinations) {
        std::fprintf(stderr, "uswsctl db: %s：写入失败（磁盘已满或文件无法写入），未加入任何记录\n", path.c_str());
        return 1;
    }
    std::printf("%d\n", n);
    return 0;
}

}  // namespace

USWSCTL_COMMAND(dbCreate, "db create", createUsage, runCreate)
USWSCTL_COMMAND(dbCheck, "db check", checkUsage, runCheck)
USWSCTL_COMMAND(dbTree, "db tree", treeUsage, runTree)
USWSCTL_COMMAND(dbSample, "db sample", sampleUsage, runSample)
