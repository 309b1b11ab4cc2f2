#pragma once
// A connection to the department archive (PostgreSQL through libpq). Every statement goes through
// PQexecParams with its values as parameters: no value is ever pasted into SQL text.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace usws::archive {

// A parameter: a text value, NULL, or bytes sent in binary (pictures, stills).
struct PgParam {
    std::optional<std::string> value;
    bool binary = false;
    static PgParam null() { return {}; }
    static PgParam bytes(std::string b) { return {std::move(b), true}; }
};
inline PgParam param(std::string s) { return {std::move(s), false}; }
inline PgParam param(const char* s) { return {std::string(s), false}; }
inline PgParam param(long long v) { return {std::to_string(v), false}; }
inline PgParam param(int v) { return {std::to_string(v), false}; }

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* r);
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The SQLSTATE of a failed statement ("" when none came back, as when the connection broke).
    const std::string& state() const { return state_; }
    int rows() const;
    int columns() const;
    std::string text(int row, int column) const;
    bool isNull(int row, int column) const;
    long long integer(int row, int column, long long fallback = 0) const;

private:
    std::shared_ptr<pg_result> r_;
    bool ok_ = false;
    std::string error_, state_;
};

class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Opens the connection string (key=value or URI form); false with error() set when it cannot.
    bool open(const std::string& conninfo);
    void close();
    bool connected() const;
    const std::string& error() const { return error_; }

    PgResult exec(const std::string& sql, const std::vector<PgParam>& params = {});
    // BEGIN … COMMIT around fn; rolled back when fn returns false or a statement failed.
    bool transaction(const std::function<bool()>& fn);

private:
    pg_conn* c_ = nullptr;
    std::string error_;
};

// The connection string as it will be used, or why it is refused (`why`, Chinese): a password in it
// (it belongs in libpq's password file, 0600, or a client certificate), or TLS weaker than
// verify-full towards a server other than this machine (127.0.0.1, ::1, localhost or a local
// socket), where only tests run. Adds sslmode=verify-full when none is given, target_session_attrs=
// read-write (a multi-host string then follows a failover to the standby) and a connect timeout.
struct ConnSpec {
    std::vector<std::string> keys, values;
};
bool checkConnectionString(const std::string& conninfo, ConnSpec& spec, std::string& why);

// The libpq error text of a failed connection, with the password never in it (libpq does not put it
// there; this only trims the trailing line break).
std::string trimmedError(const char* e);

}  // namespace usws::archive
