// uswsctl db delete: one examination, a whole month or a whole year, by item number, from a shell.
// The workstation asks before it deletes; here --yes is the answer, and without it nothing is deleted.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "DbOpen.h"
#include "common/Failure.h"
#include "records/Deletion.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws::records;

// Exit codes a script can rely on: only 0 means something was deleted.
enum Exit { Deleted = 0, NotThere = 1, BadCall = 2, NotConfirmed = 3 };

// The exit codes listed here are the values of Exit above, so a change to one must be made to the
// other.
const char* const deleteUsage =
    "  uswsctl db delete PATH ITEM [--yes]          删除项目索引为ITEM的检查记录，或整月、整年的全部记录\n"
    "      不加 --yes 时只说明将删除什么，不删除任何记录\n"
    "      退出码：0 已删除；1 没有该项目索引或删除失败；2 参数错误或无法打开数据库；3 未加 --yes";

// Every argument error ends here with BadCall (2), after the full usage text.
int usage() {
    std::fprintf(stderr, "用法:\n%s\n", deleteUsage);
    return BadCall;
}

int runDelete(const uswsctl::Args& args) {
    std::vector<std::string> positional;
    bool yes = false;
    for (const auto& a : args) {
        if (a == "--yes") {
            yes = true;
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            std::fprintf(stderr, "uswsctl db delete: 未知选项 %s\n", a.c_str());
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usage();
    const std::string path = withDefaultExtension(positional[0]);
    const std::string& itemText = positional[1];

    // Digits only: no sign, no blanks, nothing after the number.
    bool digits = !itemText.empty();
    // An empty string starts false and stays false; any character outside 0-9, including a sign or
    // a blank, clears the flag.
    for (char c : itemText) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        std::fprintf(stderr, "uswsctl db delete: 项目索引必须是不带符号的整数：%s\n", itemText.c_str());
        return BadCall;
    }
    long long item = -1;
    const auto [end, ec] = std::from_chars(itemText.data(), itemText.data() + itemText.size(), item);
    // The text is all digits here, so the only failure left is overflow: "99999999999999999999"
    // exceeds long long, gives result_out_of_range and is reported below as out of range, not as
    // bad input.
    const bool tooLarge = ec == std::errc::result_out_of_range || end != itemText.data() + itemText.size();

    RecordStore store;
    if (!uswsctl::openOrSay(store, path, "db delete")) return BadCall;
    ExamDatabase& db = *store.exam();
    const int rows = db.rowCount();
    // A negative count means the table could not be read.
    if (rows < 0) return uswsctl::sayUnreadable(db, path, "db delete");
    if (rows == 0) {
        std::fprintf(stderr, "uswsctl db delete: %s：数据库中没有记录\n", path.c_str());
        return NotThere;
    }
    // Checked before the cast below, so the value then fits in int; with 5 rows, item 5 fails here
    // and the message gives the range 0 to 4.
    if (tooLarge || item >= rows) {
        std::fprintf(stderr, "uswsctl db delete: 项目索引超出范围：%s（此数据库的项目索引为0到%d）\n",
                     itemText.c_str(), rows - 1);
        return NotThere;
    }
    const auto target = deletionTarget(db, static_cast<int>(item));
    // Read errors are tested before the empty result, so damage is not reported as a missing item.
    if (!db.readError().empty()) return uswsctl::sayUnreadable(db, path, "db delete");
    if (!target) {
        std::fprintf(stderr, "uswsctl db delete: 没有项目索引为%lld的记录\n", item);
        return NotThere;
    }
    // Without --yes the target and its index span are only described; exit 3 tells a script
    // nothing was deleted.
    if (!yes) {
        std::fprintf(stderr, "uswsctl db delete: 将删除%s（项目索引%d至%d），删除后无法恢复。确认删除请加 --yes\n",
                     target->what.c_str(), target->index, target->lastIndex);
        return NotConfirmed;
    }
    // The whole subtree starting at the target's first index is removed, which covers a month or
    // year when the target is a folder; a failure exits 1, as the usage text states.
    if (const usws::Status deleted = db.deleteSubtree(target->index); !deleted) {
        std::fprintf(stderr, "uswsctl db delete: %s：删除失败，数据库未改变，未删除任何记录。%s\n", path.c_str(),
                     usws::reportFailure(deleted.failure(), "删除记录").c_str());
        return NotThere;
    }
    std::printf("%s\n", deletionDone(*target).c_str());
    return Deleted;
}

}  // namespace

USWSCTL_COMMAND(dbDelete, "db delete", deleteUsage, runDelete)
