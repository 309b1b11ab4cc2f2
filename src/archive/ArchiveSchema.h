#pragma once
// The department archive's schema, made and upgraded by numbered migrations (table
// archive_migrations holds the numbers applied). A program knows the migrations up to
// kArchiveSchemaVersion: it refuses an archive that is newer (a later program upgraded it) or not
// yet brought to its version (`uswsctl archive init` does that).
//
// The archive also keeps the room data formats it accepts (table archive_room_formats): a room whose
// outbox declares a format the archive does not list is refused before anything is written.
#include <functional>
#include <string>

#include "archive/Pg.h"

namespace usws::archive {

inline constexpr int kArchiveSchemaVersion = 2;
// The form in which a room sends its examinations (written into the room's outbox state).
inline constexpr int kRoomFormat = 1;

// The version the archive has now: 0 when it was never initialised, -1 when it cannot be read.
int archiveSchemaVersion(PgConnection& c);

struct InitResult {
    bool ok = false;
    int from = 0, to = 0;  // versions before and after
    std::string why;       // in Chinese when not ok
};
// Applies the migrations the archive lacks, each in its own transaction with its number. progress
// names each one applied.
InitResult initArchive(PgConnection& c, const std::function<void(int version, const std::string& what)>& progress = {});

// Empty when this program can work with the archive for a room of `roomFormat`, else why not (Chinese).
std::string checkArchive(PgConnection& c, int roomFormat);

}  // namespace usws::archive
