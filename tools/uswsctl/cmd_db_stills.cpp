// uswsctl db stills DB ITEM [--out DIR]: the stills filed with one examination, listed or written
// out as the 记录 page's 导出图片 writes them (0600, byte for byte as stored, and a copy with the
// marks drawn in beside each marked still).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "capture/Annotations.h"
#include "records/ExamDatabase.h"
#include "records/Schema.h"
#include "records/Stills.h"

namespace {

using namespace usws::records;

// Shown by usage() below and registered with the command.
const char* const stillsUsage =
    "  uswsctl db stills DB ITEM [--out DIR]        列出项目索引为 ITEM 的检查所存的图片；--out 把它们原样\n"
    "                                               写入文件夹 DIR（文件权限0600，DIR不存在时新建）；有标注的\n"
    "                                               图片另写一份画上标注的副本（文件名带“-标注”）";

// All argument errors share exit code 2.
int usage() {
    std::fprintf(stderr, "用法:\n%s\n", stillsUsage);
    return 2;
}

// The folder exists (made 0700 when missing) and is a folder.
bool folderReady(const std::string& dir) {
    // An existing path passes only if it is a directory; a file of that name is refused, not
    // replaced.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        std::fprintf(stderr, "uswsctl db stills: %s：不是文件夹\n", dir.c_str());
        return false;
    }
    // Folders made here hold patient pictures: only their owner may look in.
    std::error_code ec;
    // errno still holds the stat failure; only a missing path is created, while any other cause,
    // such as a permission error, goes to the error message.
    if (errno == ENOENT) {
        // With umask 077 every directory create_directories makes, intermediate ones included,
        // gets mode 0700; the old mask is put back right after.
        const auto old = ::umask(077);
        const bool made = std::filesystem::create_directories(dir, ec);
        ::umask(old);
        if (made && !ec) return true;
    }
    std::fprintf(stderr, "uswsctl db stills: %s：无法创建文件夹\n", dir.c_str());
    return false;
}

int runStills(const uswsctl::Args& args) {
    // Only "DB ITEM" or "DB ITEM --out DIR" are accepted, with --out in third place and a
    // non-empty DIR.
    if (args.size() != 2 && args.size() != 4) return usage();
    std::string out;
    if (args.size() == 4) {
        if (args[2] != "--out" || args[3].empty()) return usage();
        out = args[3];
    }
    const std::string dbPath = withDefaultExtension(args[0]);
    const std::string& itemText = args[1];
    char* end = nullptr;
    // Cleared first so an ERANGE seen below comes from this strtoll call.
    errno = 0;
    const long long item = std::strtoll(itemText.c_str(), &end, 10);
    // strtoll itself accepts a sign and stops at the first non-digit, so these tests add the rest:
    // "12x" leaves end at 'x', "+3" and "-1" are refused by their first character, and anything
    // above INT_MAX is refused so the cast to int below fits.
    if (itemText.empty() || *end != '\0' || itemText[0] == '-' || itemText[0] == '+' || errno == ERANGE ||
        item > std::numeric_limits<int>::max()) {
        std::fprintf(stderr, "uswsctl db stills: 项目索引必须是非负整数：%s\n", itemText.c_str());
        return 2;
    }
    RecordStore store;
    // Opened read-only; an open failure exits 1 here.
    if (!uswsctl::openOrSay(store, dbPath, "db stills", true, RecordStore::Access::ReadOnly)) return 1;
    ExamDatabase& db = *store.exam();
    const auto row = db.row(static_cast<int>(item), false);
    // Read errors are tested before the empty row, so damage is not reported as a missing item.
    if (!db.readError().empty()) return uswsctl::sayUnreadable(db, dbPath, "db stills");
    if (!row) {
        std::fprintf(stderr, "uswsctl db stills: 没有项目索引为 %lld 的记录\n", item);
        return 1;
    }
    // Folder rows (a month or a year) have no stills of their own.
    if (!row->isExamination()) {
        std::fprintf(stderr, "uswsctl db stills: 项目索引 %lld 是文件夹“%s”，不是检查记录\n", item, row->itemName.c_str());
        return 1;
    }
    // The stills functions take the row's rowid, not its position in the tree.
    const long long rowid = db.rowidOf(row->index);
    if (out.empty()) {
        bool ok = true;
        // ok turns false on a read failure; an examination with no stills prints nothing and exits
        // 0.
        const auto stills = stillsOf(db, rowid, false, &ok);
        if (!ok) return uswsctl::sayUnreadable(db, dbPath, "db stills");
        for (const Still& s : stills)
            std::printf("%s\t%dx%d\t%s%s\n", stillFileName(s).c_str(), s.width, s.height, s.taken.c_str(),
                        s.overlay.empty() ? "" : "\t有标注");
        return 0;
    }
    if (!folderReady(out)) return 1;
    std::string why;
    // The callback draws a still's overlay text onto its pixels; exportStills uses it for the
    // marked copy written beside a marked still.
    const auto files = exportStills(db, rowid, out, &why, [](const QImage& pixels, const std::string& overlay) {
        return usws::capture::burnIn(pixels, usws::capture::overlayFromText(overlay));
    });
    // Files already written are listed even when a later write failed, so a partial export is
    // visible before the error.
    for (const auto& f : files) std::printf("%s\n", f.c_str());
    if (!why.empty()) {
        std::fprintf(stderr, "uswsctl db stills: 无法写入 %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

USWSCTL_COMMAND(dbStills, "db stills", stillsUsage, runStills)
