#pragma once
// A PostgreSQL server of the tests' own: initdb in a temporary folder, listening on 127.0.0.1 at a
// free port, started once for the test program and stopped and removed after its last test. The
// server refuses to run as root, so under root (CI) its programs run as the unprivileged `nobody`
// (runuser). Logins use a password kept in a libpq password file (0600), as the rooms do.
#include <string>
#include <vector>

namespace usws::test {

class PgServer {
public:
    // The one server of this test program (started by the environment in PgServer.cpp).
    static PgServer& instance();

    bool start();   // initdb on first use, then pg_ctl start; false with log() telling why
    bool stop();    // pg_ctl stop (fast): the data stays for a later start()
    void remove();  // stops and removes the folder
    bool running() const { return running_; }
    int port() const { return port_; }
    const std::string& log() const { return log_; }

    // A fresh database of its own name; the connection string to it (TLS off: 127.0.0.1 only).
    std::string createDatabase();
    std::string connectionString(const std::string& database) const;
    // The name of the database createDatabase made last, and the client's password file.
    const std::string& lastDatabase() const { return lastDatabase_; }
    const std::string& passfile() const { return passfile_; }

private:
    bool run(const std::vector<std::string>& args, bool asServerUser);
    std::string dir_, passfile_;
    int port_ = 0;
    bool initialised_ = false, running_ = false;
    std::string log_;
    int databases_ = 0;
    std::string lastDatabase_;
};

}  // namespace usws::test
