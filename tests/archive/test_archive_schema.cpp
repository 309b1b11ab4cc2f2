// The archive's schema and the connection rules: migrations applied once and in order, an archive of
// another version or a room of an unknown format refused with a message, and connection strings that
// would put a password in the clear or skip the server's certificate refused before connecting.
#include <map>

#include "archive/ArchiveFixture.h"
#include "archive/ArchiveSettings.h"
#include "archive/Outbox.h"
#include "archive/Push.h"

using namespace usws;
using archive::param;

TEST(ArchiveConnectionString, RefusesPasswordsAndUncheckedTlsToOtherMachines) {
    struct Case {
        const char* conninfo;
        bool accepted;
        const char* sslmode;  // as it will be used
    } cases[] = {
        {"host=db.hospital.example dbname=archive user=room1", true, "verify-full"},
        {"host=db1.example,db2.example dbname=archive", true, "verify-full"},
        {"postgresql://room1@db.example/archive", true, "verify-full"},
        {"host=db.example dbname=archive password=secret", false, ""},
        {"postgresql://room1:secret@db.example/archive", false, ""},
        {"host=db.example sslmode=require", false, ""},
        {"host=db.example sslmode=disable", false, ""},
        {"host=127.0.0.1,db.example sslmode=prefer", false, ""},
        {"host=127.0.0.1 sslmode=disable", true, "disable"},
        {"host=/var/run/postgresql sslmode=disable", true, "disable"},
        {"host=localhost sslmode=verify-ca", true, "verify-ca"},
        {"this is not a connection string", false, ""},
    };
    for (const auto& c : cases) {
        archive::ConnSpec spec;
        std::string why;
        EXPECT_EQ(archive::checkConnectionString(c.conninfo, spec, why), c.accepted) << c.conninfo << " " << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.conninfo;
            EXPECT_EQ(why.find("secret"), std::string::npos) << why;
            continue;
        }
        std::string sslmode, target;
        for (std::size_t i = 0; i < spec.keys.size(); ++i) {
            if (spec.keys[i] == "sslmode") sslmode = spec.values[i];
            if (spec.keys[i] == "target_session_attrs") target = spec.values[i];
        }
        EXPECT_EQ(sslmode, c.sslmode) << c.conninfo;
        EXPECT_EQ(target, "read-write") << c.conninfo;
    }
}

class ArchiveSchemaTest : public test::ArchiveTest {};

TEST_F(ArchiveSchemaTest, InitAppliesEachMigrationOnceAndRefusesANewerArchive) {
    EXPECT_EQ(archive::archiveSchemaVersion(pg_), archive::kArchiveSchemaVersion);
    EXPECT_EQ(count("SELECT count(*) FROM archive_migrations"), archive::kArchiveSchemaVersion);
    const auto again = archive::initArchive(pg_);
    EXPECT_TRUE(again.ok) << again.why;
    EXPECT_EQ(again.from, archive::kArchiveSchemaVersion);
    EXPECT_EQ(again.to, archive::kArchiveSchemaVersion);
    EXPECT_EQ(archive::checkArchive(pg_, archive::kRoomFormat), "");

    // A later program's migration: this one must not write into a schema it does not know.
    ASSERT_TRUE(pg_.exec("INSERT INTO archive_migrations (version, what) VALUES ($1, 'later')",
                         {param(archive::kArchiveSchemaVersion + 1)}).ok());
    EXPECT_NE(archive::checkArchive(pg_, archive::kRoomFormat).find("请升级本程序"), std::string::npos);
    EXPECT_FALSE(archive::initArchive(pg_).ok);
}

TEST_F(ArchiveSchemaTest, AnEmptyDatabaseIsNotAnArchiveUntilInit) {
    const std::string other = test::PgServer::instance().createDatabase();
    archive::PgConnection c;
    ASSERT_TRUE(c.open(other)) << c.error();
    EXPECT_EQ(archive::archiveSchemaVersion(c), 0);
    EXPECT_NE(archive::checkArchive(c, archive::kRoomFormat).find("uswsctl archive init"), std::string::npos);
}

TEST_F(ArchiveSchemaTest, ARoomOfAnUnknownFormatIsRefusedAndWritesNothing) {
    auto room = this->room("一室", 5, 1);
    ASSERT_TRUE(archive::ensureOutbox(room->db().table()));
    ASSERT_TRUE(archive::setOutboxState(room->db().table(), "format", "99"));
    const auto r = archive::pushOutbox(room->db(), pg_, {"一室", 50});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.why.find("版本 99"), std::string::npos) << r.why;
    EXPECT_FALSE(r.connectionLost);
    EXPECT_EQ(count("SELECT count(*) FROM examinations"), 0);
    const auto st = archive::outboxStatus(room->db().table());
    EXPECT_EQ(st.queued, 5);
    EXPECT_EQ(st.lastError, r.why);
}

TEST(ArchiveConnectionString, SettingsAreQuotedSoATypedValueAddsNoKeyword) {
    archive::ArchiveSettings s;
    s.hosts = "db.example' password='x' sslmode='disable";
    s.user = "room\\1";
    s.rootCert = "/etc/usws/ca root.crt";
    const std::string conninfo = archive::connectionString(s);
    archive::ConnSpec spec;
    std::string why;
    ASSERT_TRUE(archive::checkConnectionString(conninfo, spec, why)) << why;
    std::map<std::string, std::string> got;
    for (std::size_t i = 0; i < spec.keys.size(); ++i) got[spec.keys[i]] = spec.values[i];
    EXPECT_EQ(got["host"], s.hosts);
    EXPECT_EQ(got["user"], s.user);
    EXPECT_EQ(got["sslrootcert"], s.rootCert);
    EXPECT_EQ(got["sslmode"], "verify-full");
    EXPECT_EQ(got.count("password"), 0u);
    EXPECT_EQ(archive::connectionString(archive::ArchiveSettings{}), "");  // no host: no link
    // Relaxed TLS goes through only towards this machine.
    s.noVerify = true;
    EXPECT_FALSE(archive::checkConnectionString(archive::connectionString(s), spec, why));
    s.hosts = "127.0.0.1";
    EXPECT_TRUE(archive::checkConnectionString(archive::connectionString(s), spec, why)) << why;
}
