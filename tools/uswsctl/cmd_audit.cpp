// uswsctl audit DB [--from D] [--to D] [--user U] [--action A]: the audit trail of an examination
// database, one row a line, tab-separated, in the order written. The chain is verified as well: a
// trail changed outside the program is printed, then named on stderr with a non-zero exit.
#include <QDate>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "DbOpen.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws::records;

enum Exit { Done = 0, BadCall = 2, Broken = 4 };

const char* const auditUsage =
    "  uswsctl audit PATH [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user 用户] [--action 操作]\n"
    "      列出审计记录，每行一条：序号、时间、用户、站点、操作、对象、内容（以制表符分隔）；\n"
    "      审计链被改动时在标准错误上说明并以4退出";

int usage() {
    std::fprintf(stderr, "用法:\n%s\n", auditUsage);
    return BadCall;
}

std::string field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

bool isDate(const std::string& s) {
    return s.size() == 10 && QDate::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd")).isValid();
}

int run(const uswsctl::Args& args) {
    const std::vector<std::string> options = {"--from", "--to", "--user", "--action"};
    std::vector<std::string> values(options.size()), positional;
    std::vector<bool> given(options.size(), false);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("--")) {
            positional.push_back(a);
            continue;
        }
        std::size_t k = 0;
        while (k < options.size() && options[k] != a) ++k;
        if (k == options.size() || i + 1 >= args.size() || given[k]) {
            std::fprintf(stderr, "uswsctl audit: 选项有误：%s\n", a.c_str());
            return usage();
        }
        given[k] = true;
        values[k] = args[++i];
    }
    if (positional.size() != 1) return usage();
    for (int k : {0, 1})
        if (given[std::size_t(k)] && !isDate(values[std::size_t(k)])) {
            std::fprintf(stderr, "uswsctl audit: 日期应写成YYYY-MM-DD：%s\n", values[std::size_t(k)].c_str());
            return BadCall;
        }
    const std::string path = withDefaultExtension(positional[0]);
    RecordStore store;
    if (!uswsctl::openOrSay(store, path, "audit", true, RecordStore::Access::ReadOnly)) return BadCall;
    Table& t = store.exam()->table();
    AuditFilter f{values[0], values[1], values[2], values[3]};
    bool ok = true;
    const auto rows = readAudit(t, f, &ok);
    if (!ok) {
        std::fprintf(stderr, "uswsctl audit: %s：审计表无法读取，文件可能已损坏\n", path.c_str());
        return BadCall;
    }
    for (const auto& e : rows)
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\t%s\n", e.seq, field(e.time).c_str(), field(e.user).c_str(),
                    field(e.station).c_str(), field(e.action).c_str(), field(e.subject).c_str(), field(e.detail).c_str());
    if (const std::string broken = checkAuditChain(t); !broken.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "uswsctl audit: %s：%s\n", path.c_str(), broken.c_str());
        return Broken;
    }
    return Done;
}

}  // namespace

USWSCTL_COMMAND(audit, "audit", auditUsage, run)
