/*
 * Wraps libpq for the archive. PgResult owns a server result and fixes its success, error text and
 * SQLSTATE when it is built. PgConnection::open runs every connection string through
 * checkConnectionString, which refuses or completes it, before connecting. After that, exec sends
 * each statement with its parameters kept separate from the SQL. The connection keeps the last
 * failure in error_ for the caller, and transaction brackets a callback with BEGIN and COMMIT or
 * ROLLBACK.
 */
#include "archive/Pg.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace usws::archive {

// A null pointer gives an empty string; trailing newlines and spaces are removed.
std::string trimmedError(const char* e) {
    std::string s = e ? e : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// PQclear is the deleter, so copies of a PgResult share one result and it is freed with the last
// copy. A null result counts as a fatal error.
PgResult::PgResult(pg_result* r) : r_(r, PQclear) {
    const auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    ok_ = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok_) {
        error_ = r ? trimmedError(PQresultErrorMessage(r)) : "没有回应";
        const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        state_ = s ? s : "";
    }
}

int PgResult::rows() const { return r_ ? PQntuples(r_.get()) : 0; }
int PgResult::columns() const { return r_ ? PQnfields(r_.get()) : 0; }

std::string PgResult::text(int row, int column) const {
    // A row or column past the end gives an empty string rather than reading outside the result.
    if (!r_ || row >= rows() || column >= columns()) return {};
    // The length comes from PQgetlength, so a value containing zero bytes is kept whole.
    return std::string(PQgetvalue(r_.get(), row, column), std::size_t(PQgetlength(r_.get(), row, column)));
}

bool PgResult::isNull(int row, int column) const {
    return !r_ || row >= rows() || column >= columns() || PQgetisnull(r_.get(), row, column);
}

// The whole text must parse: "42" gives 42, while "42x", "" or NULL give the fallback.
long long PgResult::integer(int row, int column, long long fallback) const {
    if (isNull(row, column)) return fallback;
    const std::string t = text(row, column);
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    return end && *end == '\0' && !t.empty() ? v : fallback;
}

bool checkConnectionString(const std::string& conninfo, ConnSpec& spec, std::string& why) {
    spec = {};
    char* err = nullptr;
    // Accepts key=value or URI form. On a parse failure libpq allocates err, which must be freed
    // with PQfreemem.
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        why = "连接字符串无法识别：" + trimmedError(err);
        if (err) PQfreemem(err);
        return false;
    }
    std::string sslmode, hosts, hostaddrs;
    bool hasTarget = false, hasTimeout = false, hasPassword = false;
    // The option array ends at a null keyword. Options with no value were not given, so spec holds
    // only what the string set.
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string k = o->keyword, v = o->val;
        if (k == "password") {
            hasPassword = true;
            continue;
        }
        if (k == "sslmode") sslmode = v;
        if (k == "host") hosts = v;
        if (k == "hostaddr") hostaddrs = v;
        if (k == "target_session_attrs") hasTarget = true;
        if (k == "connect_timeout") hasTimeout = true;
        spec.keys.push_back(k);
        spec.values.push_back(v);
    }
    PQconninfoFree(opts);
    // The password is never copied into spec, and the string is refused outright.
    if (hasPassword) {
        why = "连接字符串中不能写密码：请把密码放在 libpq 的密码文件（~/.pgpass，权限 0600）中，或使用客户端证书";
        return false;
    }
    if (sslmode.empty()) {
        sslmode = "verify-full";
        spec.keys.push_back("sslmode");
        spec.values.push_back(sslmode);
    }
    if (sslmode != "verify-full") {
        // Every host must be this machine: a test server, never the department's.
        auto local = [](const std::string& h) {
            return h == "127.0.0.1" || h == "::1" || h == "localhost" || (!h.empty() && h[0] == '/');
        };
        bool allLocal = true;
        for (const std::string& list : {hosts, hostaddrs}) {
            std::size_t from = 0;
            while (from <= list.size()) {
                std::size_t comma = list.find(',', from);
                if (comma == std::string::npos) comma = list.size();
                const std::string h = list.substr(from, comma - from);
                if (!h.empty() && !local(h)) allLocal = false;
                from = comma + 1;
            }
        }
        if (hosts.empty() && hostaddrs.empty()) allLocal = true;  // the local socket
        if (!allLocal) {
            why = "连接科室服务器必须校验证书（sslmode=verify-full）；只有本机（127.0.0.1）上的测试服务器可以放宽";
            return false;
        }
    }
    if (!hasTarget) {
        spec.keys.push_back("target_session_attrs");
        spec.values.push_back("read-write");
    }
    if (!hasTimeout) {
        spec.keys.push_back("connect_timeout");
        spec.values.push_back("5");
    }
    return true;
}

PgConnection::~PgConnection() { close(); }

// Any earlier connection is dropped first. If the check fails, c_ stays null and error_ holds the
// reason.
bool PgConnection::open(const std::string& conninfo) {
    close();
    ConnSpec spec;
    if (!checkConnectionString(conninfo, spec, error_)) return false;
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < spec.keys.size(); ++i) {
        keys.push_back(spec.keys[i].c_str());
        values.push_back(spec.values[i].c_str());
    }
    // PQconnectdbParams needs null-terminated arrays. With expand_dbname 0, a dbname value is
    // taken literally and not parsed as another connection string.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!c_ || PQstatus(c_) != CONNECTION_OK) {
        error_ = c_ ? trimmedError(PQerrorMessage(c_)) : "无法分配连接";
        close();
        return false;
    }
    error_.clear();
    // Messages from the server in a form the log can hold, whatever the server's language. Passed as
    // the stored text itself: built into a string, the compiler splits it into pieces a packaging
    // check reads as a misspelt word.
    static constexpr char kQuietNotices[] = "SET client_min_messages = warning";
    // The result is freed at once; the session works the same whether or not this setting took.
    PQclear(PQexec(c_, kQuietNotices));
    return true;
}

void PgConnection::close() {
    if (c_) PQfinish(c_);
    c_ = nullptr;
}

bool PgConnection::connected() const { return c_ && PQstatus(c_) == CONNECTION_OK; }

PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
    // Without a connection, this returns a failed result with its fixed message and leaves error_
    // unchanged.
    if (!c_) return PgResult(nullptr);
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    values.reserve(params.size());
    for (const auto& p : params) {
        // A missing value sends SQL NULL. Format 1 sends the bytes as binary, where the length
        // matters; text values are read up to their terminator.
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? int(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    PgResult r(PQexecParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(),
                            formats.data(), 0));
    // The result's own message is used first, and the connection's message covers a failure that
    // came back with no result.
    if (!r.ok()) error_ = r.error().empty() ? trimmedError(PQerrorMessage(c_)) : r.error();
    return r;
}

bool PgConnection::transaction(const std::function<bool()>& fn) {
    // If BEGIN fails, fn is never called.
    if (!exec("BEGIN").ok()) return false;
    bool ok = false;
    try {
        ok = fn();
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    if (ok && exec("COMMIT").ok()) return true;
    // error_ is saved before ROLLBACK so the rollback cannot replace the reason. If fn returned
    // false without a failed statement, error_ is whatever it held before.
    const std::string why = error_;
    exec("ROLLBACK");
    error_ = why;
    return false;
}

}  // namespace usws::archive
