#pragma once
#include <string>
#include <string_view>
#include <optional>

#include "common/Failure.h"

namespace usws {

// The one atomic writer: bytes to path through a temporary file in the same folder, flushed, checked
// for size, renamed over the old file and the rename flushed with the folder. KeepMode::Existing keeps
// an existing file's permission bits (a new one gets `mode`); KeepMode::Never always sets `mode` (files
// with patient data stay 0600 also over an older file of another mode). A failure leaves the old file
// and says the system's reason (a pipe, a device or a folder under that name is refused).
enum class KeepMode { Existing, Never };
Status writeAtomically(const std::string& path, std::string_view bytes, unsigned mode, KeepMode keep);

// Flushes a folder's entries (a rename or a new file in it is durable only then).
Status syncFolder(const std::string& folder);
// The same for the folder that holds path ("." for a bare name).
Status syncFolderOf(const std::string& path);

// Writes bytes to path through a temporary file in the same folder, flushed to disk and renamed over
// the old file, so a crash leaves either the old or the new file, never half of one. An existing
// file keeps its permission bits; a new one gets `mode`. Returns false (and leaves the old file) on
// any failure, and when path names something other than a regular file (a pipe, a device, a folder).
// The temporary file is "<path>.tmp-<pid>-XXXXXX"; those of writers that are no longer running are
// removed first.
bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// Removes the temporary files a killed writeFileAtomically of path left behind.
void removeStaleTemporaries(const std::string& path);

// The whole file, or nothing when it cannot be read or is not a regular file (a pipe or a device is
// never waited on).
std::optional<std::string> readWholeFile(const std::string& path);

bool fileExists(const std::string& path);
// Removes a file; a missing file is no error.
void removeFile(const std::string& path);

}  // namespace usws
