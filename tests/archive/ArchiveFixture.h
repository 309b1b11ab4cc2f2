#pragma once
// Rooms (examination files of their own) and a fresh archive database on the tests' server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/Pg.h"
#include "archive/PgServer.h"
#include "records/ExamDatabase.h"
#include "records/RecordEngine.h"
#include "records/SampleData.h"

namespace usws::test {

struct Room {
    std::string path;
    records::RecordStore store;
    records::ExamDatabase& db() { return *store.exam(); }
};

class ArchiveTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        server_ = PgServer::instance().createDatabase();
        ASSERT_FALSE(server_.empty()) << PgServer::instance().log();
        ASSERT_TRUE(pg_.open(server_)) << pg_.error();
        const auto init = archive::initArchive(pg_);
        ASSERT_TRUE(init.ok) << init.why;
    }

    // A room file with `exams` sample examinations (seed makes the rooms differ).
    std::unique_ptr<Room> room(const std::string& name, int exams, unsigned seed) {
        auto r = std::make_unique<Room>();
        r->path = path(name + ".edb");
        EXPECT_TRUE(records::RecordEngine::create(r->path));
        EXPECT_TRUE(r->store.openExam(r->path));
        if (exams > 0) {
            records::SampleOptions o;
            o.examinations = exams;
            o.seed = seed;
            o.pictures = 3;
            EXPECT_EQ(records::fillSample(r->db(), o), exams);
        }
        return r;
    }

    long long count(const std::string& sql, const std::vector<archive::PgParam>& params = {}) {
        auto r = pg_.exec(sql, params);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.integer(0, 0, -1);
    }

    std::string server_;
    archive::PgConnection pg_;
};

// Every examination of the room is in the archive once, with the room's fields, picture, version and
// tree path; nothing else of that station is.
void expectArchiveHoldsRoom(archive::PgConnection& pg, Room& room, const char* stage);

}  // namespace usws::test
