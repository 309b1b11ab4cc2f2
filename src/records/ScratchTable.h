#pragma once
// The scratch table: the empty examination table current from start-up until a login opens the
// database, removed at exit.
#include <string>

namespace usws::records {

// Writes it as RecordEngine::create does, without waiting for the disk: it lives for one run, and
// a crash leaves nothing that the next start does not make again.
bool createScratchTable(const std::string& path);

}  // namespace usws::records
