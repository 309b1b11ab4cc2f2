/*
 * Reads and writes the archive link's fields one key at a time through keys::read and keys::write
 * on the given settings file, and turns a set of fields into a libpq key=value connection string.
 * Flags are stored as "1" or "0", and any other stored text reads as false. Every value placed in
 * the connection string is quoted, so a space, quote or backslash typed into a field stays inside
 * that field's value.
 */
#include "archive/ArchiveSettings.h"

#include <cstdlib>

#include "settings/SettingsKeys.h"

namespace usws::archive {

ArchiveSettings readArchiveSettings(const std::string& f) {
    ArchiveSettings s;
    s.enabled = keys::read(f, keys::kArchiveEnabled) == "1";
    s.hosts = keys::read(f, keys::kArchiveHosts);
    const int port = std::atoi(keys::read(f, keys::kArchivePort).c_str());
    // atoi gives 0 for empty or non-numeric text, so "" and "abc" fall back to 5432, as does an
    // out-of-range "70000".
    s.port = port > 0 && port < 65536 ? port : 5432;
    s.database = keys::read(f, keys::kArchiveDatabase);
    s.user = keys::read(f, keys::kArchiveUser);
    s.room = keys::read(f, keys::kArchiveRoom);
    s.rootCert = keys::read(f, keys::kArchiveRootCert);
    s.clientCert = keys::read(f, keys::kArchiveClientCert);
    s.clientKey = keys::read(f, keys::kArchiveClientKey);
    s.noVerify = keys::read(f, keys::kArchiveNoVerify) == "1";
    return s;
}

bool writeArchiveSettings(const std::string& f, const ArchiveSettings& s) {
    // Each later write is called before `&& ok` is tested, so every key is still attempted after a
    // failure; the result is false if any write failed.
    bool ok = keys::write(f, keys::kArchiveEnabled, s.enabled ? "1" : "0");
    ok = keys::write(f, keys::kArchiveHosts, s.hosts) && ok;
    ok = keys::write(f, keys::kArchivePort, std::to_string(s.port)) && ok;
    ok = keys::write(f, keys::kArchiveDatabase, s.database) && ok;
    ok = keys::write(f, keys::kArchiveUser, s.user) && ok;
    ok = keys::write(f, keys::kArchiveRoom, s.room) && ok;
    ok = keys::write(f, keys::kArchiveRootCert, s.rootCert) && ok;
    ok = keys::write(f, keys::kArchiveClientCert, s.clientCert) && ok;
    ok = keys::write(f, keys::kArchiveClientKey, s.clientKey) && ok;
    ok = keys::write(f, keys::kArchiveNoVerify, s.noVerify ? "1" : "0") && ok;
    return ok;
}

namespace {

// Wraps in single quotes and backslash-escapes ' and \, e.g. O'Brien becomes 'O\'Brien'.
std::string quoted(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

std::string connectionString(const ArchiveSettings& s) {
    if (s.hosts.empty()) return {};
    std::string c = "host=" + quoted(s.hosts) + " port=" + quoted(std::to_string(s.port));
    auto add = [&](const char* key, const std::string& v) {
        if (!v.empty()) c += std::string(" ") + key + "=" + quoted(v);
    };
    add("dbname", s.database);
    add("user", s.user);
    add("sslrootcert", s.rootCert);
    add("sslcert", s.clientCert);
    add("sslkey", s.clientKey);
    // The value is never empty, so sslmode is always written; disable passes checkConnectionString
    // only when every host is local.
    add("sslmode", s.noVerify ? "disable" : "verify-full");
    add("application_name", "usws");
    return c;
}

}  // namespace usws::archive
