// uswsctl dicom echo | worklist | send | outbox: the workstation's DICOM links from the command line,
// for setting up and checking a station against the hospital's worklist and PACS, and for delivering
// the outbox from cron while the window is closed.
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "common/Text.h"
#include "dicom/DicomCommit.h"
#include "dicom/DicomLog.h"
#include "dicom/DicomMpps.h"
#include "dicom/DicomNet.h"
#include "dicom/DicomRecords.h"
#include "dicom/DicomSend.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomText.h"
#include "records/ExamDatabase.h"
#include "settings/SettingsKeys.h"

namespace {

using namespace usws;

// A whole decimal number in [lo, hi]: "5abc", "", "+3" and 4294967299 are not.
bool parseInt(const std::string& s, long lo, long hi, long& out) {
    // The digit-only test rejects signs, blanks and text before strtol runs; the size cap keeps at
    // most 10 digits, so "4294967299" passes it but fails on ERANGE where long is 32 bits, or on
    // hi otherwise.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Port 0 is refused; the range 1 to 65535 fits int.
bool parsePort(const std::string& s, int& port) {
    long v = 0;
    if (!parseInt(s, 1, 65535, v)) return false;
    port = static_cast<int>(v);
    return true;
}

// set.dll of the workstation installed for this user, when there is one.
std::string defaultSettingsFile() {
    // An empty result means no installed settings, and callers then fall back to
    // default-constructed DicomSettings.
    const QString f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/usws/set.dll");
    return QFileInfo(f).isFile() ? f.toStdString() : std::string();
}

// What a command's options say; the server itself comes from HOST PORT or from set.dll.
struct Options {
    // Optional fields tell "not given" from "given empty", so only what the command line names
    // overrides set.dll in serverOf.
    std::optional<std::string> host;
    // Meaningful only when host is set; both come from the positional HOST PORT pair.
    int port = 0;
    std::optional<std::string> callingAe, calledAe;
    // Zero means not given; parseOptions stores only 1 to 600.
    int timeout = 0;
    std::string settingsFile;
    // Set only by --settings, so serverOf can tell a named file that must exist from the default
    // file that may be absent.
    bool settingsGiven = false;
    // An invalid QDate means no --date, and runWorklist then uses today.
    QDate date;
    bool send = false;
    int wait = 0;  // outbox --send: seconds to wait for the PACS's commitment reports
    // TLS: --tls turns it on; the files default to set.dll's.
    bool tls = false, noVerify = false;
    std::optional<std::string> caFile, certFile, keyFile;
};

// Bit flags combined as int in parseOptions' allow argument; without a bit its options fall
// through to the unrecognized-argument error.
enum class Allow { Date = 1, Send = 2 };

// [HOST PORT] and the options; false (after saying why) on anything else.
bool parseOptions(const char* cmd, const uswsctl::Args& args, std::size_t first, bool hostRequired, int allow,
                  Options& o) {
    std::size_t i = first;
    // A first argument not starting with "--" is read as HOST and must be followed by PORT; a lone
    // host returns false with no message of its own, and the caller prints usage.
    if (i < args.size() && args[i].rfind("--", 0) != 0) {
        if (i + 1 >= args.size()) return false;
        o.host = args[i];
        if (!parsePort(args[i + 1], o.port)) {
            std::fprintf(stderr, "uswsctl %s: 端口必须是 1 到 65535 的整数：%s\n", cmd, args[i + 1].c_str());
            return false;
        }
        i += 2;
    } else if (hostRequired) {
        return false;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A valued option given last, with nothing after it, fails this test and ends in the
        // unrecognized-argument error.
        const bool hasValue = i + 1 < args.size();
        if (a == "--aet" && hasValue) {
            o.callingAe = args[++i];
        } else if (a == "--called" && hasValue) {
            o.calledAe = args[++i];
        } else if (a == "--timeout" && hasValue) {
            long v = 0;
            if (!parseInt(args[++i], 1, 600, v)) {
                std::fprintf(stderr, "uswsctl %s: 超时必须是 1 到 600 的整数秒：%s\n", cmd, args[i].c_str());
                return false;
            }
            o.timeout = static_cast<int>(v);
        } else if (a == "--settings" && hasValue) {
            o.settingsFile = args[++i];
            o.settingsGiven = true;
        } else if (a == "--date" && hasValue && (allow & int(Allow::Date))) {
            // The exact yyyy-MM-dd pattern is required, so "2024-1-5" or an impossible day gives
            // an invalid date and is refused.
            o.date = QDate::fromString(QString::fromStdString(args[++i]), QStringLiteral("yyyy-MM-dd"));
            if (!o.date.isValid()) {
                std::fprintf(stderr, "uswsctl %s: 日期格式应为 YYYY-MM-DD：%s\n", cmd, args[i].c_str());
                return false;
            }
        } else if (a == "--tls") {
            o.tls = true;
        } else if (a == "--no-verify") {
            o.noVerify = true;
        } else if (a == "--ca" && hasValue) {
            o.caFile = args[++i];
        } else if (a == "--cert" && hasValue) {
            o.certFile = args[++i];
        } else if (a == "--key" && hasValue) {
            o.keyFile = args[++i];
        } else if (a == "--wait" && hasValue && (allow & int(Allow::Send))) {
            long v = 0;
            if (!parseInt(args[++i], 1, 3600, v)) {
                std::fprintf(stderr, "uswsctl %s: 等待时间必须是 1 到 3600 的整数秒：%s\n", cmd, args[i].c_str());
                return false;
            }
            o.wait = static_cast<int>(v);
        } else if (a == "--send" && (allow & int(Allow::Send))) {
            o.send = true;
        } else {
            std::fprintf(stderr, "uswsctl %s: 无法识别的参数 %s\n", cmd, a.c_str());
            return false;
        }
    }
    return true;
}

enum class Which { Worklist, Pacs };

// The server of a command: set.dll's (given, or the installed workstation's) under what the command
// line says. Returns false after saying why.
bool serverOf(const char* cmd, const Options& o, Which which, dicom::DicomServer& s) {
    std::string file = o.settingsFile;
    // A named settings file must exist as a regular file; the default one may be absent, leaving
    // file empty.
    if (o.settingsGiven) {
        if (!QFileInfo(QString::fromStdString(file)).isFile()) {
            std::fprintf(stderr, "uswsctl %s: 无法读取设置文件 %s\n", cmd, file.c_str());
            return false;
        }
    } else {
        file = defaultSettingsFile();
    }
    // With no file every value starts from DicomSettings' defaults, and only the command line can
    // supply the host.
    const dicom::DicomSettings set = file.empty() ? dicom::DicomSettings{} : dicom::readDicomSettings(file);
    s = which == Which::Pacs ? set.pacs() : set.worklist();
    // HOST and PORT replace the file's pair together, so a host from the command line never meets
    // a port from set.dll.
    if (o.host) {
        s.host = *o.host;
        s.port = o.port;
    }
    if (o.callingAe) s.callingAe = *o.callingAe;
    if (o.calledAe) s.calledAe = *o.calledAe;
    if (o.timeout > 0) s.timeoutSeconds = o.timeout;
    // --tls can only turn TLS on; a TLS setting in set.dll cannot be switched off here, while
    // --no-verify turns off peer verification.
    if (o.tls) s.tls.enabled = true;
    if (o.caFile) s.tls.caFile = *o.caFile;
    if (o.certFile) s.tls.certFile = *o.certFile;
    if (o.keyFile) s.tls.keyFile = *o.keyFile;
    if (o.noVerify) s.tls.verifyPeer = false;
    // Checked after the merge, so it checks the files that will actually be used, wherever each
    // came from.
    if (std::string e = dicom::checkTlsFiles(s.tls); !e.empty()) {
        std::fprintf(stderr, "uswsctl %s: %s\n", cmd, e.c_str());
        return false;
    }
    // Both AE titles are checked, whether they came from set.dll, a default or the command line.
    for (const std::string* ae : {&s.callingAe, &s.calledAe}) {
        if (std::string e = dicom::checkAeTitle(*ae); !e.empty()) {
            std::fprintf(stderr, "uswsctl %s: %s：%s\n", cmd, e.c_str(), ae->c_str());
            return false;
        }
    }
    // Tested last, so a host from either source satisfies it.
    if (s.host.empty()) {
        std::fprintf(stderr, "uswsctl %s: 没有%s服务器：请给出 HOST PORT，或用 --settings 指定填好了服务器的 set.dll\n", cmd,
                     which == Which::Pacs ? " PACS " : "工作列表");
        return false;
    }
    return true;
}

// The report title set.dll names (the PDF's heading and the hospital's name in the objects).
AppState stateOf(const Options& o) {
    // The state starts with a fixed logoMode; only a non-empty title, with its spaces removed, and
    // a paper value of "1" (A4) change it.
    AppState state;
    state.logoMode = "不显";
    const std::string file = o.settingsGiven ? o.settingsFile : defaultSettingsFile();
    if (!file.empty()) {
        const std::string t = removeSpaces(keys::read(file, keys::kReportTitle));
        if (!t.empty()) state.reportTitle = t;
        if (keys::read(file, keys::kPaper) == "1") state.paperSize = PaperSize::PaperA4;
    }
    return state;
}

int runEcho(const uswsctl::Args& args) {
    Options o;
    dicom::DicomServer s;
    // Echo always targets the PACS entry and requires HOST PORT; argument and server errors exit
    // 2, network failures 1.
    if (!parseOptions("dicom echo", args, 0, true, 0, o) || !serverOf("dicom echo", o, Which::Pacs, s)) {
        std::fprintf(stderr, "用法: uswsctl dicom echo HOST PORT [--aet AE] [--called AE] [--timeout 秒] [--tls [--ca CA.pem] [--cert 本机.pem --key 私钥.pem] [--no-verify]]\n");
        return 2;
    }
    const dicom::NetResult r = dicom::echo(s);
    if (!r.ok) {
        std::fprintf(stderr, "uswsctl dicom echo: %s\n", r.message.c_str());
        return 1;
    }
    std::printf("DICOM 服务器 %s:%d（%s）已应答\n", s.host.c_str(), s.port, s.calledAe.c_str());
    return 0;
}

// Dates Qt can parse come out as yyyy-MM-dd and others are shown raw; a time of at least four
// characters gives HH:MM, so "143000" becomes "14:30" and a shorter time is left off.
std::string scheduled(const dicom::WorklistEntry& e) {
    const QDate d = dicom::dateFromDicom(e.scheduledDate);
    std::string out = d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")).toStdString() : e.scheduledDate;
    if (e.scheduledTime.size() >= 4)
        out += " " + e.scheduledTime.substr(0, 2) + ":" + e.scheduledTime.substr(2, 2);
    return out;
}

int runWorklist(const uswsctl::Args& args) {
    Options o;
    dicom::DicomServer s;
    if (!parseOptions("dicom worklist", args, 0, false, int(Allow::Date), o) ||
        !serverOf("dicom worklist", o, Which::Worklist, s)) {
        std::fprintf(stderr, "用法: uswsctl dicom worklist [HOST PORT] [--settings set.dll] [--aet AE] [--called AE] "
                             "[--date YYYY-MM-DD] [--timeout 秒] [--tls [--ca CA.pem] [--cert 本机.pem --key 私钥.pem] [--no-verify]]\n");
        return 2;
    }
    // Without --date the query is for today's local date.
    const QDate date = o.date.isValid() ? o.date : QDate::currentDate();
    std::vector<dicom::WorklistEntry> entries;
    const dicom::NetResult r = dicom::findWorklist(s, date, entries);
    if (!r.ok) {
        std::fprintf(stderr, "uswsctl dicom worklist: %s\n", r.message.c_str());
        return 1;
    }
    // An empty worklist is not an error: one line says so and the exit code stays 0.
    if (entries.empty()) std::printf("%s 没有预约的检查\n", date.toString(QStringLiteral("yyyy-MM-dd")).toStdString().c_str());
    for (const auto& e : entries) {
        const QDate b = dicom::dateFromDicom(e.birthDate);
        // A birth date that does not parse leaves its column empty, keeping eight tab-separated
        // columns.
        const std::string birth = b.isValid() ? b.toString(QStringLiteral("yyyy-MM-dd")).toStdString() : std::string();
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", e.patientName.c_str(), e.sex.c_str(), birth.c_str(),
                    e.patientId.c_str(), e.accessionNumber.c_str(), e.department.c_str(),
                    e.referringPhysician.c_str(), scheduled(e).c_str());
    }
    return 0;
}

int runSend(const uswsctl::Args& args) {
    const char* use = "用法: uswsctl dicom send DB ITEM [HOST PORT] [--settings set.dll] [--aet AE] [--called AE] [--timeout 秒] [--tls [--ca CA.pem] [--cert 本机.pem --key 私钥.pem] [--no-verify]]\n";
    // DB and ITEM must come first; the options are read from the third argument on.
    if (args.size() < 2) {
        std::fprintf(stderr, "%s", use);
        return 2;
    }
    long item = 0;
    // The upper bound is INT_MAX, so the int casts below cannot overflow.
    if (!parseInt(args[1], 0, 0x7fffffff, item)) {
        std::fprintf(stderr, "uswsctl dicom send: 项目索引必须是非负整数：%s\n", args[1].c_str());
        return 2;
    }
    Options o;
    dicom::DicomServer s;
    // The target is the PACS entry of set.dll, with command-line overrides.
    if (!parseOptions("dicom send", args, 2, false, 0, o) || !serverOf("dicom send", o, Which::Pacs, s)) {
        std::fprintf(stderr, "%s", use);
        return 2;
    }
    records::RecordStore store;
    // An open failure exits 1 here, unlike argument errors (2).
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(args[0]), "dicom send")) return 1;
    records::ExamDatabase& db = *store.exam();
    // A row that cannot be read is said as damage before anything is queued or written.
    if (!db.row(static_cast<int>(item), true) && !db.readError().empty()) return uswsctl::sayUnreadable(db, db.path(), "dicom send");
    // By hand: everything goes again, whatever the outbox says.
    dicom::DicomRecords dr(db.table());
    // A rowid of zero or less means no such row and nothing is queued; otherwise the examination
    // is queued before the send is tried.
    if (const long long rowid = dr.rowidOf(static_cast<int>(item)); rowid > 0) dr.enqueue(rowid, QDateTime::currentDateTime());
    const dicom::NetResult r =
        dicom::sendExamination(db, static_cast<int>(item), s, stateOf(o), QDateTime::currentDateTime());
    // Read errors are tested first, so damage is reported as such rather than as a network
    // failure.
    if (!r.ok && !db.readError().empty()) return uswsctl::sayUnreadable(db, db.path(), "dicom send");
    if (!r.ok) {
        std::fprintf(stderr, "uswsctl dicom send: %s\n", r.message.c_str());
        return 1;
    }
    std::printf("已将项目索引 %ld 的检查发送到 %s:%d（%s）\n", item, s.host.c_str(), s.port, s.calledAe.c_str());
    return 0;
}

// An invalid time, such as one never set, prints as "-" so the tab columns stay aligned.
std::string timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : std::string("-");
}

// The MPPS messages due, to set.dll's MPPS server (none set: nothing to do).
void deliverMpps(const Options& o, records::ExamDatabase& db) {
    // The MPPS server is read only from set.dll; command-line HOST PORT does not apply to it.
    const std::string file = o.settingsGiven ? o.settingsFile : defaultSettingsFile();
    const dicom::DicomSettings set = file.empty() ? dicom::DicomSettings{} : dicom::readDicomSettings(file);
    if (set.mppsHost.empty()) return;
    dicom::MppsRecords mr(db.table());
    const auto due = mr.due(QDateTime::currentDateTime());
    // Nothing due means no connection and no output line.
    if (due.empty()) return;
    std::string error;
    const int done = mr.deliver(set.mpps(), QDateTime::currentDateTime(), &error);
    // done is what deliver reports as notified, due.size() what was due before it ran; an error,
    // if any, follows on stderr.
    std::printf("MPPS：已通知 %d 个检查（到期 %zu 个）\n", done, due.size());
    if (!error.empty()) std::fprintf(stderr, "uswsctl dicom outbox: %s\n", error.c_str());
}

// --wait: listens on set.dll's commitment port from before the first send (a PACS answers at once)
// until no object waits any more or the time is up.
class CommitWait {
public:
    // Returns false, and so no waiting, when the PACS entry does not use commitment, no commit
    // port is set, or the listener fails to start.
    bool begin(const Options& o, const dicom::DicomServer& pacs) {
        const std::string file = o.settingsGiven ? o.settingsFile : defaultSettingsFile();
        const dicom::DicomSettings set = file.empty() ? dicom::DicomSettings{} : dicom::readDicomSettings(file);
        if (!pacs.commitment || set.commitPort <= 0) return false;
        // Whole seconds, as the answers are stored: a report written in this second counts.
        since_ = QDateTime::currentDateTime();
        since_.setTime(QTime(since_.time().hour(), since_.time().minute(), since_.time().second()));
        std::string error;
        // Reports are only queued here; m_ guards inbox_ because this can run while end() is
        // draining it.
        const auto keep = [this](const dicom::CommitReport& r, const std::string& ae, const std::string& peer) {
            std::lock_guard<std::mutex> l(m_);
            inbox_.emplace_back(r, ae, peer);
        };
        if (!listener_.start(set.commitPort, pacs.callingAe, pacs.tls, keep, error)) {
            std::fprintf(stderr, "uswsctl dicom outbox: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    // Polls every 200 ms, writing queued reports to the table, until nothing is pending or the
    // deadline passes; at least one pass always runs, so reports already queued are recorded.
    void end(records::ExamDatabase& db, int seconds) {
        dicom::CommitRecords cr(db.table());
        const QDateTime until = QDateTime::currentDateTime().addSecs(seconds);
        for (;;) {
            {
                std::lock_guard<std::mutex> l(m_);
                for (const auto& [r, ae, peer] : inbox_)
                    dicom::recordCommitReport(db.table(), r, ae, peer, QDateTime::currentDateTime());
                inbox_.clear();
            }
            if (cr.pendingCount() == 0 || QDateTime::currentDateTime() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // Stopped only after the loop, so reports arriving during the wait are still taken.
        listener_.stop();
        // Counted from what was written, so reports the PACS sent on the request's own association,
        // applied with the send, count as well as those the listener took.
        std::printf("收到归档确认 %d 个对象，仍在等待 %d 个\n", cr.answeredSince(since_), cr.pendingCount());
    }

private:
    // Start of the wait, in whole seconds; answeredSince counts from it.
    QDateTime since_;
    std::mutex m_;
    // Each entry holds a report, an AE title and a peer, as passed to recordCommitReport.
    std::vector<std::tuple<dicom::CommitReport, std::string, std::string>> inbox_;
    dicom::CommitListener listener_;
};

// Without --send the command only lists and needs no server; with --send the server is resolved
// before the database is opened, so a bad server exits 2 without touching it.
int runOutbox(const uswsctl::Args& args) {
    const char* use = "用法: uswsctl dicom outbox DB [--send [--wait 秒]] [--settings set.dll] [HOST PORT] [--aet AE] [--called AE] [--timeout 秒]\n";
    if (args.empty()) {
        std::fprintf(stderr, "%s", use);
        return 2;
    }
    Options o;
    if (!parseOptions("dicom outbox", args, 1, false, int(Allow::Send), o)) {
        std::fprintf(stderr, "%s", use);
        return 2;
    }
    dicom::DicomServer s;
    if (o.send && !serverOf("dicom outbox", o, Which::Pacs, s)) return 2;
    records::RecordStore store;
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(args[0]), "dicom outbox")) return 1;
    records::ExamDatabase& db = *store.exam();
    dicom::DicomRecords dr(db.table());
    // Listing mode prints three tables, and each of the last two appears only when it has rows.
    if (!o.send) {
        const auto entries = dr.outbox();
        if (entries.empty()) {
            std::printf("待发送队列为空\n");
        } else {
            std::printf("项目索引\t检查\t失败次数\t下次发送\t最近的错误\n");
            for (const auto& e : entries)
                std::printf("%d\t%s\t%d\t%s\t%s\n", e.index, e.itemName.c_str(), e.status.attempts,
                            timeText(e.status.nextAttempt).c_str(), e.status.lastError.c_str());
        }
        // Sent, but not yet (or not) committed by the PACS: one line per object.
        const auto unsettled = dicom::CommitRecords(db.table()).unsettled();
        if (!unsettled.empty()) {
            std::printf("\n归档确认\n项目索引\t检查\t对象\t请求时间\t状态\t原因\n");
            for (const auto& u : unsettled)
                std::printf("%d\t%s\t%s %s\t%s\t%s\t%s\n", u.index, u.itemName.c_str(),
                            dicom::objectKindText(u.row.sopClassUid).c_str(), u.row.sopInstanceUid.c_str(),
                            timeText(u.askedAt).c_str(), u.row.state.c_str(), u.row.reason.c_str());
        }
        // MPPS messages the RIS has not had yet.
        bool header = false;
        for (const auto& e : dicom::MppsRecords(db.table()).entries()) {
            // An entry is skipped once its create was sent and either only "in progress" is wanted
            // or the final status was sent too; anything else still has a message to deliver.
            if (e.createSent && (e.wanted == dicom::MppsStatus::InProgress || e.finalSent)) continue;
            if (!header) std::printf("\nMPPS\n检查号\t姓名\t要通知的状态\t失败次数\t下次发送\t最近的错误\n");
            header = true;
            std::printf("%s\t%s\t%s\t%d\t%s\t%s\n", e.step.order.accessionNumber.c_str(),
                        dicom::personNameForForm(e.step.order.rawName).c_str(), dicom::mppsStatusText(e.wanted).c_str(),
                        e.attempts, timeText(e.nextAttempt).c_str(), e.lastError.c_str());
        }
        return 0;
    }
    // Order matters: MPPS first, then the commitment listener starts before any object is sent, so
    // an immediate PACS answer is not missed, then the outbox is delivered and only then waited
    // on.
    deliverMpps(o, db);
    CommitWait wait;
    // begin runs only when --wait was given; a false result skips the wait but not the sending.
    const bool waiting = o.wait > 0 && wait.begin(o, s);
    // Counted before delivery, so sent and due can be compared: 3 due and 2 sent prints both and
    // exits 1.
    const int due = static_cast<int>(dr.due(QDateTime::currentDateTime()).size());
    std::string lastError;
    const int sent = dicom::deliverDue(db, s, stateOf(o), QDateTime::currentDateTime(), &lastError);
    const int left = dr.outboxSize();
    std::printf("已发送 %d 个检查（到期 %d 个），队列中还有 %d 个\n", sent, due, left);
    if (waiting) wait.end(db, o.wait);
    if (sent < due) {
        // With no error text from deliverDue a general message stands in.
        std::fprintf(stderr, "uswsctl dicom outbox: %s\n", lastError.empty() ? "有检查未能发送" : lastError.c_str());
        return 1;
    }
    return 0;
}

// Exactly one argument, the database path.
int runLog(const uswsctl::Args& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "用法: uswsctl dicom log DB\n");
        return 2;
    }
    records::RecordStore store;
    if (!uswsctl::openOrSay(store, records::withDefaultExtension(args[0]), "dicom log")) return 1;
    // At most 100000 entries are read.
    const auto entries = dicom::readLog(store.exam()->table(), 100000);
    if (entries.empty()) {
        // kLogDays is the span named in the empty-log message.
        std::printf("最近 %d 天没有 DICOM 通信记录\n", dicom::kLogDays);
        return 0;
    }
    std::printf("时间\t服务器\t本机AE\t服务器AE\t内容\t结果\t错误\n");
    for (const auto& e : entries)
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", timeText(e.time).c_str(), e.peer.c_str(), e.callingAe.c_str(),
                    e.calledAe.c_str(), e.what.c_str(), e.status.c_str(), e.error.c_str());
    return 0;
}

}  // namespace

// Each registration ties a two-word command to its help text and handler; echo's help also carries
// the TLS options shared by echo, worklist, send and outbox.
USWSCTL_COMMAND(dicom_log, "dicom log",
                "  uswsctl dicom log DB\n"
                "      列出最近 90 天的 DICOM 通信（时间 服务器 本机AE 服务器AE 内容 结果 错误），最新的在前",
                runLog)
USWSCTL_COMMAND(dicom_echo, "dicom echo",
                "  uswsctl dicom echo HOST PORT [--aet AE] [--called AE] [--timeout 秒]\n"
                "      测试 DICOM 服务器是否应答（C-ECHO）；本机 AE 默认 USWS，服务器 AE 默认 ANY-SCP\n"
                "  echo、worklist、send、outbox 都可加 --tls [--ca CA.pem] [--cert 本机.pem --key 私钥.pem] [--no-verify]：\n"
                "      经 TLS 加密连接；证书文件默认取 set.dll；私钥文件的权限必须是 0600；默认用 CA 证书验证服务器，\n"
                "      --no-verify 不验证",
                runEcho)
USWSCTL_COMMAND(dicom_worklist, "dicom worklist",
                "  uswsctl dicom worklist [HOST PORT] [--settings set.dll] [--aet AE] [--called AE] [--date YYYY-MM-DD] [--timeout 秒]\n"
                "      列出当天（或指定日期）本机的超声检查预约，每行一条：姓名 性别 出生日期 患者ID 检查号 科室 送检医师 预约时间；\n"
                "      不给 HOST PORT 时用 set.dll 中的工作列表服务器",
                runWorklist)
USWSCTL_COMMAND(dicom_send, "dicom send",
                "  uswsctl dicom send DB ITEM [HOST PORT] [--settings set.dll] [--aet AE] [--called AE] [--timeout 秒]\n"
                "      把项目索引为 ITEM 的检查记录（报告图像、报告单 PDF 和静态图像）发送到 PACS；失败时留在待发送队列；\n"
                "      服务器、本机 AE 和站名默认取 set.dll（--settings，或本用户工作站的 ~/.local/share/usws/set.dll）",
                runSend)
USWSCTL_COMMAND(dicom_outbox, "dicom outbox",
                "  uswsctl dicom outbox DB [--send [--wait 秒]] [--settings set.dll] [HOST PORT] [--timeout 秒]\n"
                "      列出待发送队列（项目索引 检查 失败次数 下次发送 最近的错误）和待确认或归档失败的对象；\n"
                "      --send 发送已到期的检查（可由 cron 定时运行）；--wait 在 set.dll 的接收确认端口上等待 PACS 的归档确认",
                runOutbox)
