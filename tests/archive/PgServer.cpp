/*
 * Runs a throwaway PostgreSQL cluster for the whole test program. start() runs initdb once in a
 * mkdtemp folder, picks a loopback port once, rewrites the libpq password file for that port, and
 * starts the server with pg_ctl. stop() and start() can then repeat on the same data and port, and
 * remove() stops the server and deletes the folder; the gtest environment below calls it after the
 * last test. createDatabase() starts the server if it is not running and makes a new database on
 * each call. Every outside program goes through run(), which under root runs it as `nobody` and
 * adds its output to log().
 */
#include "archive/PgServer.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "archive/Pg.h"

namespace usws::test {
namespace {

const char* kBin = "/usr/lib/postgresql/15/bin/";
const char* kUser = "usws";
const char* kPassword = "Archive-Test-Only";

// Binding to port 0 on loopback makes the kernel pick a free port, which getsockname then reads
// back; the socket is closed before returning, and any failure gives 0.
int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) ::close(s);
    return port;
}

// Started before the first test, stopped and removed after the last.
class PgEnvironment : public ::testing::Environment {
public:
    // gtest calls this once after the last test, so the cluster lives across all tests and is
    // deleted at the end.
    void TearDown() override { PgServer::instance().remove(); }
};
// Registering at static initialisation is what gets TearDown called; gtest takes ownership of the
// environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

}  // namespace

// A function-local static gives one server object for the process, built on first use.
PgServer& PgServer::instance() {
    static PgServer s;
    return s;
}

bool PgServer::run(const std::vector<std::string>& args, bool asServerUser) {
    QStringList list;
    QString program;
    // Only under root with asServerUser does the whole argument list go to runuser as `nobody`;
    // otherwise args.front() is the program itself, so args must not be empty.
    if (asServerUser && ::geteuid() == 0) {
        program = "runuser";
        list << "-u" << "nobody" << "--";
        for (const auto& a : args) list << QString::fromStdString(a);
    } else {
        program = QString::fromStdString(args.front());
        for (std::size_t i = 1; i < args.size(); ++i) list << QString::fromStdString(args[i]);
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QString::fromStdString(dir_));
    p.start(program, list);
    // Waits at most 120 s and succeeds only on a normal exit with code 0; the merged output is
    // added to log_ in every case.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    log_ += p.readAll().toStdString();
    return ok;
}

bool PgServer::start() {
    if (running_) return true;
    if (!initialised_) {
        char tmpl[] = "/tmp/usws-pg-XXXXXX";
        // The comma expression stores the reason in log_ and returns false.
        if (!::mkdtemp(tmpl)) return log_ = "mkdtemp failed", false;
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
        // initdb reads the superuser password from this file via --pwfile; it is deleted again
        // right after initdb.
        const std::string pw = dir_ + "/pw";
        std::ofstream(pw) << kPassword << "\n";
        // Under root the folder and password file are handed to `nobody`, because initdb and the
        // server run as that user and must be able to write and read them.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) return log_ = "no user nobody", false;
            if (::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || ::chown(pw.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                return log_ = "chown failed", false;
        }
        if (!run({std::string(kBin) + "initdb", "-D", dir_ + "/data", "-U", kUser, "-E", "UTF8", "--locale=C.UTF-8",
                  "--auth-local=trust", "--auth-host=scram-sha-256", "--pwfile=" + pw, "--no-sync"},
                 true))
            return false;
        std::remove(pw.c_str());
        // The client's password file: only the test process may read it (libpq refuses a wider one).
        passfile_ = dir_ + "/client.pgpass";
        initialised_ = true;
    }
    // The same port after a stop, so that a room's connection string still reaches it.
    if (!port_) port_ = freePort();
    {
        // Rewritten on every start so the entry carries the current port; trunc drops the old
        // line.
        std::ofstream f(passfile_, std::ios::trunc);
        f << "127.0.0.1:" << port_ << ":*:" << kUser << ":" << kPassword << "\n";
    }
    ::chmod(passfile_.c_str(), 0600);
    // -w waits until the server accepts connections; -k puts its Unix socket in the temporary
    // folder, and turning off fsync, full-page writes and synchronous commit trades crash safety
    // for speed.
    running_ = run({std::string(kBin) + "pg_ctl", "start", "-w", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-o",
                    "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                        " -c fsync=off -c full_page_writes=off -c synchronous_commit=off"},
                   true);
    return running_;
}

bool PgServer::stop() {
    if (!running_) return true;
    // If pg_ctl stop fails, running_ stays true and later start() calls return at once.
    running_ = !run({std::string(kBin) + "pg_ctl", "stop", "-w", "-m", "fast", "-D", dir_ + "/data"}, true);
    return !running_;
}

// Clearing initialised_ makes the next start() run initdb again in a new folder; port_ is kept.
void PgServer::remove() {
    stop();
    if (!dir_.empty()) QDir(QString::fromStdString(dir_)).removeRecursively();
    dir_.clear();
    initialised_ = false;
}

std::string PgServer::connectionString(const std::string& database) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database + " user=" + kUser +
           " sslmode=disable passfile=" + passfile_;
}

std::string PgServer::createDatabase() {
    if (!start()) return {};
    // The name is the test program's own counter: nothing from outside reaches this statement.
    const std::string name = "archive_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    archive::PgConnection c;
    // The new database is created from a session on the built-in `postgres` database.
    if (!c.open(connectionString("postgres"))) {
        log_ += c.error();
        return {};
    }
    // The name is spliced in unquoted, which works because it holds only letters, digits and
    // underscores.
    if (!c.exec("CREATE DATABASE " + name).ok()) {
        log_ += c.error();
        return {};
    }
    // Set only once CREATE DATABASE succeeds, so lastDatabase() always names a database that
    // exists.
    lastDatabase_ = name;
    return connectionString(name);
}

}  // namespace usws::test
