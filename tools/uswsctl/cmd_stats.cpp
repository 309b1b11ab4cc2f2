// uswsctl stats: the statistics window's counts from the command line, one group a line
// ("group<TAB>count", or "group<TAB>group2<TAB>count" with --then), newest or largest first, then
// "合计<TAB>N" with the number of examinations in the range.
#include <cstdio>
#include <optional>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "records/ExamDatabase.h"
#include "records/Statistics.h"
#include "report/OrganCatalogue.h"

namespace {

using namespace usws::records;

const char* const statsUsage =
    "  uswsctl stats DB --from YYYY-MM-DD --to YYYY-MM-DD\n"
    "                 --by day|month|examiner|referrer|department|organ|diagnosis|sex|age [--then KEY]\n"
    "                                               统计日期范围内的检查人数，每行“分组<TAB>人数”，最后一行“合计<TAB>人数”";

std::optional<QDate> dateArg(const std::string& s) {
    const QDate d = QDate::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || s.size() != 10) return std::nullopt;
    return d;
}

int runStats(const uswsctl::Args& args) {
    auto usage = [] {
        std::fprintf(stderr, "用法:\n%s\n", statsUsage);
        return 2;
    };
    if (args.empty()) return usage();
    StatsQuery q;
    std::optional<QDate> from, to;
    std::optional<StatsKey> by, then;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return usage();
        const std::string& v = args[++i];
        if (a == "--from" || a == "--to") {
            const auto d = dateArg(v);
            if (!d) {
                std::fprintf(stderr, "uswsctl stats: 日期“%s”不正确，应写成 YYYY-MM-DD\n", v.c_str());
                return 2;
            }
            (a == "--from" ? from : to) = d;
        } else if (a == "--by" || a == "--then") {
            const auto k = statsKeyFromName(v);
            if (!k) {
                std::fprintf(stderr, "uswsctl stats: 没有“%s”这种分组\n", v.c_str());
                return 2;
            }
            (a == "--by" ? by : then) = k;
        } else {
            return usage();
        }
    }
    if (!from || !to || !by) return usage();
    q.from = *from;
    q.to = *to;
    q.by = *by;
    q.then = then;
    for (const auto& e : usws::report::organEntries()) q.organs.emplace_back(e.caption);

    RecordStore store;
    if (!uswsctl::openOrSay(store, withDefaultExtension(args[0]), "stats", true, RecordStore::Access::ReadOnly)) return 2;
    const StatsResult r = computeStatistics(store.exam()->table().handle(), q);
    if (!r.ok) {
        std::fprintf(stderr, "uswsctl stats: %s：无法读取数据库（%s）\n", store.exam()->path().c_str(), r.error.c_str());
        return 1;
    }
    const std::string out = statsLines(r, then.has_value());
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

USWSCTL_COMMAND(stats, "stats", statsUsage, runStats)
