#pragma once
// The room's link to the department archive as set.dll keeps it, and the libpq connection string
// made of it (values quoted, so a typed value can never add a keyword of its own).
#include <string>

namespace usws::archive {

struct ArchiveSettings {
    bool enabled = false;
    std::string hosts;  // "db1.example,db2.example": a failover pair, the writable one is taken
    int port = 5432;
    std::string database = "usws_archive", user, room;
    std::string rootCert, clientCert, clientKey;
    bool noVerify = false;  // tests against a server on this machine only
};

ArchiveSettings readArchiveSettings(const std::string& settingsFile);
bool writeArchiveSettings(const std::string& settingsFile, const ArchiveSettings& s);

// key='value' pairs with ' and \ escaped; empty when no host is set.
std::string connectionString(const ArchiveSettings& s);

}  // namespace usws::archive
