#include "ui/help/HelpFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "common/AtomicFile.h"
#include "ui/help/HelpHeldCopy.h"

namespace usws::help {

std::string helpFilePath(const std::string& runDirectory) { return runDirectory + "/" + kHelpFileName; }

std::string fileDigest(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Streamed: a junk file of any size is hashed without loading it whole.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

namespace {

bool isCopy(const std::string& path, std::string_view copy, std::string_view digest) {
    QFileInfo info(QString::fromStdString(path));
    // A file of another size cannot have the right digest; a folder of that name cannot be fixed here.
    return info.exists() && info.isFile() && static_cast<std::size_t>(info.size()) == copy.size() &&
           fileDigest(path) == digest;
}

}  // namespace

HelpFile::Outcome HelpFile::ensure(const std::string& runDirectory) {
    return ensureAt(helpFilePath(runDirectory), heldCopy(), heldDigest());
}

HelpFile::Outcome HelpFile::ensureAt(const std::string& path, std::string_view copy, std::string_view digest) {
    if (isCopy(path, copy, digest)) return Outcome::AlreadyRight;
    return writeFileAtomically(path, copy) ? Outcome::Written : Outcome::WriteFailed;
}

std::string HelpFile::fileToShow(const std::string& runDirectory, const std::string& installedDirectory) {
    if (!installedDirectory.empty()) {
        const std::string installed = helpFilePath(installedDirectory);
        if (isCopy(installed, heldCopy(), heldDigest())) return installed;
    }
    ensure(runDirectory);
    return helpFilePath(runDirectory);
}

}  // namespace usws::help
