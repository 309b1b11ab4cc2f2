// uswsctl db create|check|tree|sample: examination databases for the clinic's IT person and for demos.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/SampleData.h"

namespace {

using namespace usws::records;

const char* openErrorText(OpenError e) {
    switch (e) {
    case OpenError::Missing: return "文件不存在或无法打开";
    case OpenError::Locked: return "数据库正被其他程序使用";
    case OpenError::NotADatabase: return "不是数据库文件或文件已损坏";
    case OpenError::WrongLayout: return "不是本软件的数据库";
    default: return "无法打开";
    }
}

// Opens path for the tool; prints the reason and returns false when it cannot.
bool openOrSay(RecordStore& store, const std::string& path, bool needCurrentLayout = true) {
    OpenError why = OpenError::None;
    if (!store.openExam(path, &why)) {
        std::fprintf(stderr, "uswsctl db: %s：%s\n", path.c_str(), openErrorText(why));
        return false;
    }
    if (needCurrentLayout && !store.exam()) {
        std::fprintf(stderr, "uswsctl db: %s：旧版数据库，请先在工作站登录时升级\n", path.c_str());
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "用法: uswsctl db create PATH | check PATH | tree PATH | sample PATH --exams N [--seed S]\n");
    return 2;
}

int runDb(const uswsctl::Args& args) {
    if (args.size() < 2) return usage();
    const std::string& sub = args[0];
    const std::string path = withDefaultExtension(args[1]);
    if (sub == "create") {
        if (args.size() != 2) return usage();
        if (!RecordEngine::create(path)) {
            std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
        return 0;
    }
    if (sub == "check" || sub == "tree") {
        if (args.size() != 2) return usage();
        RecordStore store;
        if (!openOrSay(store, path)) return 2;
        if (sub == "tree") {
            std::fputs(treeText(*store.exam()).c_str(), stdout);
            return 0;
        }
        CheckResult r = checkDatabase(*store.exam());
        if (!r.ok) {
            std::printf("%s\n", r.problem.c_str());
            return 1;
        }
        std::printf("正常：%d行\n", r.rows);
        return 0;
    }
    if (sub == "sample") {
        SampleOptions o;
        bool haveN = false;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--exams" && i + 1 < args.size()) {
                o.examinations = std::atoi(args[++i].c_str());
                haveN = true;
            } else if (args[i] == "--seed" && i + 1 < args.size()) {
                o.seed = unsigned(std::strtoul(args[++i].c_str(), nullptr, 10));
            } else {
                return usage();
            }
        }
        if (!haveN || o.examinations < 0) return usage();
        if (RecordEngine::inspect(path) == OpenError::Missing && !RecordEngine::create(path)) {
            std::fprintf(stderr, "uswsctl db: 无法创建 %s\n", path.c_str());
            return 1;
        }
        RecordStore store;
        if (!openOrSay(store, path)) return 2;
        int n = fillSample(*store.exam(), o, [](int done) { std::fprintf(stderr, "\r%d", done); });
        if (o.examinations >= 10000) std::fprintf(stderr, "\n");
        std::printf("%d\n", n);
        return n == o.examinations ? 0 : 1;
    }
    return usage();
}

}  // namespace

USWSCTL_COMMAND(db, "db",
                "  uswsctl db create PATH                       新建空的检查数据库\n"
                "  uswsctl db check PATH                        检查数据库的结构（有问题时退出码为1）\n"
                "  uswsctl db tree PATH                         按表中顺序列出记录树\n"
                "  uswsctl db sample PATH --exams N [--seed S]  填入N条模拟检查记录",
                runDb)
