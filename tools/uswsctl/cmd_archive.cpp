// uswsctl archive: the department archive on PostgreSQL from the command line: creating and
// upgrading its schema, a room file's backfill and its queue, and what the IT person reads and
// corrects there. The connection string is libpq's (key=value or URI, several hosts allowed); the
// password comes from libpq's password file or a client certificate, never from the command line.
#include <QDate>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/Outbox.h"
#include "archive/Push.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws;

const char* const archiveUsage =
    "  uswsctl archive init --server CONNSTRING      建立或升级科室服务器的数据库\n"
    "  uswsctl archive push DB --server CONNSTRING [--room NAME]\n"
    "                                               上传本机数据库中科室服务器还没有的全部检查（可中断后续传）\n"
    "  uswsctl archive status DB                    待上传条数、上次上传、上次错误\n"
    "  uswsctl archive history --server CONNSTRING --patient ID [--issuer I]\n"
    "                                               患者在全科各检查室的检查，每行一条\n"
    "  uswsctl archive search --server CONNSTRING --keyword K\n"
    "                                               全科按关键字查找：检查室、标题、性别、路径、检查标识\n"
    "  uswsctl archive purge --server CONNSTRING --before DATE --yes\n"
    "                                               删除 DATE 之前已标记删除的检查\n"
    "  uswsctl archive merge-patients --server CONNSTRING --keep ID [--keep-issuer I] --gone ID [--gone-issuer I]\n"
    "                                               把患者 --gone 的检查并入患者 --keep";

int usage() {
    std::fprintf(stderr, "用法:\n%s\n", archiveUsage);
    return 2;
}

// --key value pairs after the positional arguments; --yes stands alone.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> named;
    bool yes = false;
    bool bad = false;
    std::string get(const std::string& k) const {
        auto it = named.find(k);
        return it == named.end() ? std::string() : it->second;
    }
};

Options parse(const uswsctl::Args& args, std::size_t from) {
    Options o;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--yes") {
            o.yes = true;
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= args.size()) o.bad = true;
            else o.named[a.substr(2)] = args[++i];
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

void say(const char* sub, const std::string& text) { std::fprintf(stderr, "uswsctl archive %s: %s\n", sub, text.c_str()); }

bool connect(archive::PgConnection& c, const Options& o, const char* sub) {
    const std::string server = o.get("server");
    if (server.empty()) {
        say(sub, "请用 --server 给出科室服务器的连接字符串");
        return false;
    }
    if (!c.open(server)) {
        say(sub, "无法连接科室服务器：" + c.error());
        return false;
    }
    return true;
}

bool ready(archive::PgConnection& c, const char* sub) {
    const std::string why = archive::checkArchive(c, archive::kRoomFormat);
    if (!why.empty()) say(sub, why);
    return why.empty();
}

int runInit(const Options& o) {
    archive::PgConnection c;
    if (!connect(c, o, "init")) return 1;
    const auto r = archive::initArchive(c, [](int v, const std::string& what) {
        std::printf("已升级到版本 %d：%s\n", v, what.c_str());
        std::fflush(stdout);
    });
    if (!r.ok) return say("init", r.why), 1;
    std::printf("科室服务器数据库版本：%d\n", r.to);
    return 0;
}

int runPush(const Options& o) {
    if (o.positional.size() != 1 || o.get("server").empty()) return usage();
    records::RecordStore store;
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(o.positional[0]), "archive push")) return 2;
    const bool tty = ::isatty(STDERR_FILENO);
    long long shown = -1;
    auto progress = [&](long long done, long long total) {
        if (done == shown) return;
        shown = done;
        std::fprintf(stderr, tty ? "\r上传 %lld / %lld 条" : "上传 %lld / %lld 条\n", done, total);
        std::fflush(stderr);
    };
    // Waits of 1, 2, 4, 8 s while the server is away, then gives up (the queue stays for the next run).
    const auto r = archive::pushWithRetry(*store.exam(), o.get("server"), {o.get("room"), 200}, 5, archive::Backoff(), progress);
    if (tty && shown >= 0) std::fputs("\n", stderr);
    if (!r.ok) {
        say("push", r.why);
        std::printf("已上传 %lld 条，待上传 %lld 条\n", r.sent, r.left);
        return 1;
    }
    std::printf("已上传 %lld 条，待上传 %lld 条\n", r.sent, r.left);
    return 0;
}

int runStatus(const Options& o) {
    if (o.positional.size() != 1) return usage();
    records::RecordStore store;
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(o.positional[0]), "archive status", true,
                            records::RecordStore::Access::ReadOnly))
        return 2;
    const auto st = archive::outboxStatus(store.exam()->table());
    if (!st.exists) {
        std::printf("待上传：全部（尚未上传过）\n上次上传：从未上传\n上次错误：无\n");
        return 0;
    }
    std::printf("待上传：%lld 条%s\n", st.queued, st.backfilled ? "" : "（另有上传队列建立前的检查）");
    std::printf("上次上传：%s\n", st.lastPush.empty() ? "从未上传" : st.lastPush.c_str());
    if (st.lastError.empty()) std::printf("上次错误：无\n");
    else std::printf("上次错误：%s（%s）\n", st.lastError.c_str(), st.lastErrorTime.c_str());
    return 0;
}

void printExams(const std::vector<archive::ArchivedExam>& v, bool history) {
    std::string out;
    for (const auto& e : v) {
        if (history)
            out += e.room + "\t" + e.timeText + "\t" + e.title + "\t" + e.examiner + "\t" + e.firstImpressionLine + "\t" + e.uid + "\n";
        else
            out += e.room + "\t" + e.title + "\t" + e.sexText + "\t" + e.path + "\t" + e.uid + "\n";
    }
    std::fputs(out.c_str(), stdout);
}

int runHistory(const Options& o) {
    if (o.get("patient").empty()) return usage();
    archive::PgConnection c;
    if (!connect(c, o, "history") || !ready(c, "history")) return 1;
    bool ok = false;
    const auto v = archive::archiveHistory(c, o.get("patient"), o.get("issuer"), &ok);
    if (!ok) return say("history", "查询失败：" + c.error()), 1;
    printExams(v, true);
    return 0;
}

int runSearch(const Options& o) {
    if (o.named.find("keyword") == o.named.end()) return usage();
    archive::PgConnection c;
    if (!connect(c, o, "search") || !ready(c, "search")) return 1;
    bool ok = false;
    const auto v = archive::archiveSearch(c, o.get("keyword"), &ok);
    if (!ok) return say("search", "查询失败：" + c.error()), 1;
    printExams(v, false);
    return 0;
}

int runPurge(const Options& o) {
    const QDate d = QDate::fromString(QString::fromStdString(o.get("before")), "yyyy-MM-dd");
    if (!d.isValid()) return say("purge", "--before 需要日期，形如 2025-01-01"), 2;
    if (!o.yes) return say("purge", "将永久删除 " + o.get("before") + " 之前已标记删除的检查；确认请加 --yes"), 2;
    archive::PgConnection c;
    if (!connect(c, o, "purge") || !ready(c, "purge")) return 1;
    const long long n = archive::purgeDeleted(c, d.toString("yyyy-MM-dd").toStdString());
    if (n < 0) return say("purge", "删除失败：" + c.error()), 1;
    std::printf("已永久删除 %lld 条检查\n", n);
    return 0;
}

int runMerge(const Options& o) {
    if (o.get("keep").empty() || o.get("gone").empty()) return usage();
    archive::PgConnection c;
    if (!connect(c, o, "merge-patients") || !ready(c, "merge-patients")) return 1;
    std::string why;
    const auto actor = records::auditActor();
    if (!archive::mergeArchivePatients(c, {o.get("keep"), o.get("keep-issuer")}, {o.get("gone"), o.get("gone-issuer")},
                                       actor.user + "@" + actor.station, why))
        return say("merge-patients", why), 1;
    std::printf("已把患者 %s 的检查并入患者 %s\n", o.get("gone").c_str(), o.get("keep").c_str());
    return 0;
}

int runArchive(const uswsctl::Args& args) {
    if (args.empty()) return usage();
    const Options o = parse(args, 1);
    if (o.bad) return usage();
    const std::string& sub = args[0];
    if (sub == "init") return runInit(o);
    if (sub == "push") return runPush(o);
    if (sub == "status") return runStatus(o);
    if (sub == "history") return runHistory(o);
    if (sub == "search") return runSearch(o);
    if (sub == "purge") return runPurge(o);
    if (sub == "merge-patients") return runMerge(o);
    return usage();
}

}  // namespace

USWSCTL_COMMAND(archive, "archive", archiveUsage, runArchive)
