// uswsctl patient list|history|merge|move: the patient register of an examination database, for the
// clinic's IT person. Output is one record a line, tab-separated. merge and move change the register
// only with --yes; every refusal changes nothing.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "DbOpen.h"
#include "common/Codes.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"

namespace {

using namespace usws::records;

enum Exit { Done = 0, NotThere = 1, BadCall = 2, NotConfirmed = 3 };

const char* const listUsage =
    "  uswsctl patient list PATH [--name TEXT] [--id ID]\n"
    "      列出患者，每行一位：编号、发号方、姓名、性别、出生日期、检查次数（以制表符分隔）";
const char* const historyUsage =
    "  uswsctl patient history PATH ID [--issuer I]\n"
    "      列出患者的检查，新的在前，每行一次：日期、记录树路径、检查标识、诊断第一行（以制表符分隔）";
const char* const mergeUsage =
    "  uswsctl patient merge PATH ID1 ID2 --yes\n"
    "      把患者ID2的全部检查并入患者ID1，并从登记中去掉ID2；不加 --yes 时只说明将做什么";
const char* const moveUsage =
    "  uswsctl patient move PATH EXAMINATION-ID ID --yes\n"
    "      把标识为EXAMINATION-ID的检查改属患者ID；不加 --yes 时只说明将做什么";

int usage(const char* line) {
    std::fprintf(stderr, "用法:\n%s\n", line);
    return BadCall;
}

// A field on a tab-separated line: tabs and line breaks inside it become spaces.
std::string field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

const char* sexText(int sex) {
    const char* text = usws::codes::sexText(sex);
    return text ? text : "";
}

// Splits args into positional ones and the values of the options named in `options`; an unknown
// option, a missing value or a repeated one is refused.
bool parse(const uswsctl::Args& args, const std::vector<std::string>& options, std::vector<std::string>& positional,
           std::vector<std::string>& values, bool& yes, const char* cmd) {
    values.assign(options.size(), {});
    std::vector<bool> given(options.size(), false);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--yes") {
            yes = true;
            continue;
        }
        if (a.starts_with("--")) {
            std::size_t k = 0;
            while (k < options.size() && options[k] != a) ++k;
            if (k == options.size() || i + 1 >= args.size() || given[k]) {
                std::fprintf(stderr, "uswsctl %s: 选项有误：%s\n", cmd, a.c_str());
                return false;
            }
            given[k] = true;
            values[k] = args[++i];
            if (values[k].empty()) {
                std::fprintf(stderr, "uswsctl %s: %s 的值不能为空\n", cmd, a.c_str());
                return false;
            }
            continue;
        }
        positional.push_back(a);
    }
    return true;
}

bool openRegister(RecordStore& store, const std::string& path, const char* cmd, bool write) {
    if (!uswsctl::openOrSay(store, path, cmd, true, write ? RecordStore::Access::ReadWrite : RecordStore::Access::ReadOnly))
        return false;
    if (!hasPatientTables(store.exam()->table())) {
        std::fprintf(stderr, "uswsctl %s: %s：数据库还没有患者索引（在工作站登录一次即建立）\n", cmd, path.c_str());
        return false;
    }
    return true;
}

// The one patient an id names; says why not when none or several (different issuers) do.
std::optional<Patient> onePatient(ExamDatabase& db, const std::string& id, const std::string& issuer, const char* cmd, int& exit) {
    const auto found = patientsById(db, id, issuer);
    if (found.size() == 1) return found.front();
    if (found.empty()) {
        std::fprintf(stderr, "uswsctl %s: 没有编号为%s%s的患者\n", cmd, id.c_str(), issuer.empty() ? "" : ("（" + issuer + "）").c_str());
        exit = NotThere;
    } else {
        std::string issuers;
        for (const auto& p : found) issuers += (issuers.empty() ? "" : "、") + p.issuer;
        std::fprintf(stderr, "uswsctl %s: 编号%s属于多个发号方（%s），无法确定是哪一位患者\n", cmd, id.c_str(), issuers.c_str());
        exit = BadCall;
    }
    return std::nullopt;
}

std::string whoRuns() {
    const char* sudo = std::getenv("SUDO_USER");
    std::string user = sudo && *sudo ? sudo : "";
    if (user.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) user = pw->pw_name;
    return (user.empty() ? std::to_string(::getuid()) : user) + "（uswsctl）";
}

int runList(const uswsctl::Args& args) {
    std::vector<std::string> pos, v;
    bool yes = false;
    if (!parse(args, {"--name", "--id"}, pos, v, yes, "patient list") || pos.size() != 1 || yes) return usage(listUsage);
    const std::string path = withDefaultExtension(pos[0]);
    RecordStore store;
    if (!openRegister(store, path, "patient list", false)) return BadCall;
    for (const auto& p : listPatients(*store.exam(), v[0], v[1]))
        std::printf("%s\t%s\t%s\t%s\t%s\t%d\n", field(p.id).c_str(), field(p.issuer).c_str(), field(p.name).c_str(), sexText(p.sex),
                    field(p.birthDate).c_str(), p.examinations);
    return Done;
}

int runHistory(const uswsctl::Args& args) {
    std::vector<std::string> pos, v;
    bool yes = false;
    if (!parse(args, {"--issuer"}, pos, v, yes, "patient history") || pos.size() != 2 || yes) return usage(historyUsage);
    const std::string path = withDefaultExtension(pos[0]);
    RecordStore store;
    if (!openRegister(store, path, "patient history", false)) return BadCall;
    ExamDatabase& db = *store.exam();
    int exit = Done;
    const auto p = onePatient(db, pos[1], v[0], "patient history", exit);
    if (!p) return exit;
    for (const auto& h : patientHistory(db, p->key))
        std::printf("%s\t%s\t%s\t%s\n", field(h.timeText.substr(0, 10)).c_str(), field(db.pathOf(h.index)).c_str(), h.uid.c_str(),
                    field(h.firstImpressionLine).c_str());
    return Done;
}

int runMerge(const uswsctl::Args& args) {
    std::vector<std::string> pos, v;
    bool yes = false;
    if (!parse(args, {}, pos, v, yes, "patient merge") || pos.size() != 3) return usage(mergeUsage);
    const std::string path = withDefaultExtension(pos[0]);
    RecordStore store;
    if (!openRegister(store, path, "patient merge", true)) return BadCall;
    ExamDatabase& db = *store.exam();
    int exit = Done;
    const auto keep = onePatient(db, pos[1], {}, "patient merge", exit);
    if (!keep) return exit;
    const auto gone = onePatient(db, pos[2], {}, "patient merge", exit);
    if (!gone) return exit;
    if (keep->key == gone->key) {
        std::fprintf(stderr, "uswsctl patient merge: 两个编号是同一位患者，未改动\n");
        return BadCall;
    }
    const std::string what = "患者" + gone->id + "（" + gone->issuer + "，" + gone->name + "）的" + std::to_string(gone->examinations) +
                             "次检查并入患者" + keep->id + "（" + keep->issuer + "，" + keep->name + "）";
    if (!yes) {
        std::fprintf(stderr, "uswsctl patient merge: 将把%s。确认请加 --yes\n", what.c_str());
        return NotConfirmed;
    }
    std::string why;
    if (!mergePatients(db, keep->key, gone->key, whoRuns(), why)) {
        std::fprintf(stderr, "uswsctl patient merge: %s，未改动\n", why.c_str());
        return NotThere;
    }
    std::printf("已把%s\n", what.c_str());
    return Done;
}

int runMove(const uswsctl::Args& args) {
    std::vector<std::string> pos, v;
    bool yes = false;
    if (!parse(args, {}, pos, v, yes, "patient move") || pos.size() != 3) return usage(moveUsage);
    const std::string path = withDefaultExtension(pos[0]);
    RecordStore store;
    if (!openRegister(store, path, "patient move", true)) return BadCall;
    ExamDatabase& db = *store.exam();
    const int index = indexOfExamination(db, pos[1]);
    if (index < 0) {
        std::fprintf(stderr, "uswsctl patient move: 没有标识为%s的检查\n", pos[1].c_str());
        return NotThere;
    }
    int exit = Done;
    const auto to = onePatient(db, pos[2], {}, "patient move", exit);
    if (!to) return exit;
    const auto from = patientOfExamination(db, index);
    if (from && from->key == to->key) {
        std::fprintf(stderr, "uswsctl patient move: 该检查已属于患者%s，未改动\n", to->id.c_str());
        return BadCall;
    }
    const std::string what = "检查" + db.pathOf(index) + "（" + pos[1] + "）从患者" + (from ? from->id : std::string("（无）")) +
                             "改属患者" + to->id + "（" + to->issuer + "，" + to->name + "）";
    if (!yes) {
        std::fprintf(stderr, "uswsctl patient move: 将把%s。确认请加 --yes\n", what.c_str());
        return NotConfirmed;
    }
    std::string why;
    if (!moveExamination(db, pos[1], to->key, whoRuns(), why)) {
        std::fprintf(stderr, "uswsctl patient move: %s，未改动\n", why.c_str());
        return NotThere;
    }
    std::printf("已把%s\n", what.c_str());
    return Done;
}

}  // namespace

USWSCTL_COMMAND(patientList, "patient list", listUsage, runList)
USWSCTL_COMMAND(patientHistory, "patient history", historyUsage, runHistory)
USWSCTL_COMMAND(patientMerge, "patient merge", mergeUsage, runMerge)
USWSCTL_COMMAND(patientMove, "patient move", moveUsage, runMove)
