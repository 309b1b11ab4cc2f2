#include "records/DbCheck.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "records/Audit.h"
#include "records/PatientIndex.h"
#include "records/SearchIndex.h"
#include "records/Stills.h"

namespace usws::records {

namespace {
// SQLite's own check of every page, index and constraint: "ok", or the first problem it lists.
std::string integrityProblem(sqlite3* handle, int* code = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA integrity_check(20)", -1, &st, nullptr);
    if (code) *code = rc;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return sqlite3_errstr(rc);
    }
    std::string first;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string line = p ? p : "";
        // SQLite heads its list with a line "*** in database main ***"; the problems follow.
        if (line.starts_with("***")) line = line.find('\n') == std::string::npos ? std::string() : line.substr(line.find('\n') + 1);
        if (line != "ok" && !line.empty() && first.empty()) first = line;
    }
    sqlite3_finalize(st);
    if (code) *code = rc == SQLITE_DONE ? SQLITE_OK : rc;
    if (rc != SQLITE_DONE && first.empty()) first = sqlite3_errstr(rc);
    return first;
}
}  // namespace

namespace {
// The record tree, the examination ids and the patient links, over every row (not SQLite's check).
void checkRows(ExamDatabase& db, CheckResult& res) {
    // kind per row index: 0 year, 1 month, 2 examination
    std::vector<int> kinds;
    std::vector<int> path;  // indexes of the folders on the path to the current row
    auto fail = [&](const ExamRecord& r, const std::string& what) {
        res.problem = "第" + std::to_string(res.rows) + "条记录（项目索引" + std::to_string(r.index) + "，" + r.itemName + "）：" + what;
        return false;
    };
    bool ok = true;
    const bool readAll = db.forEachRow([&](const ExamRecord& r) {
        ++res.rows;
        int expected = res.rows - 1;
        if (r.index != expected) return ok = fail(r, "项目索引应为" + std::to_string(expected));
        bool folder = r.image >= img::FolderClosed;
        if (folder && !((r.image == img::FolderClosed && r.selectedImage == img::FolderClosedSelected) ||
                        (r.image == img::FolderOpen && r.selectedImage == img::FolderOpenSelected)))
            return ok = fail(r, "文件夹的图片索引应为4/5或6/7");
        if (r.parent == -1) {
            if (!folder) return ok = fail(r, "顶层项目应为年份文件夹");
            path.assign(1, r.index);
            kinds.push_back(0);
            return true;
        }
        if (r.parent < 0 || r.parent >= r.index) return ok = fail(r, "父项索引" + std::to_string(r.parent) + "不在本行之前");
        while (!path.empty() && path.back() != r.parent) path.pop_back();
        if (path.empty()) return ok = fail(r, "父项索引" + std::to_string(r.parent) + "不在树的当前路径上（树序被破坏）");
        int parentKind = kinds[std::size_t(r.parent)];
        if (parentKind == 0) {
            if (!folder) return ok = fail(r, "年份文件夹下应为月份文件夹");
            kinds.push_back(1);
            path.push_back(r.index);
        } else if (parentKind == 1) {
            if (folder) return ok = fail(r, "月份文件夹下应为检查记录");
            int want = r.sex == 1 ? img::Male : img::Female;
            if (r.image != want || r.selectedImage != want + 1)
                return ok = fail(r, "检查记录的图片索引与性别不符");
            kinds.push_back(2);
            path.push_back(r.index);
        } else {
            return ok = fail(r, "父项是检查记录");
        }
        return true;
    }, false, false);
    if (ok && !readAll) {
        res.problem = "读到第" + std::to_string(res.rows) + "条记录后无法继续读取，文件已损坏（" + db.readError() + "）";
        res.code = db.readFailure().code;
        ok = false;
    }
    if (ok)
        if (std::string p = checkPatientIndex(db.table()); !p.empty()) res.problem = p, ok = false;
    if (ok)
        if (std::string p = checkStills(db.table()); !p.empty()) res.problem = p, ok = false;
    if (ok)
        if (std::string p = checkAuditChain(db.table()); !p.empty()) res.problem = p, ok = false;
    res.ok = ok;
}

std::string integrityFailure(const std::string& problem) { return "SQLite完整性检查发现文件损坏：" + problem; }

// A file name as the path of a file: URI.
std::string uriPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c >= 0x80 || std::strchr("/-._~", c)) out += char(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

bool lockingModeExclusive(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool exclusive = false;
    if (sqlite3_prepare_v2(db, "PRAGMA main.locking_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        exclusive = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "exclusive";
    sqlite3_finalize(st);
    return exclusive;
}

// SQLite's check on a connection of its own, so that it reads the file (pictures and all) while the
// calling thread checks the rows and the search index: neither needs the other. Otherwise (a
// connection that shares the file with others, a file that cannot be opened twice) SQLite's check
// runs on db's own connection afterwards. (The search words' check is an INSERT to SQLite: a
// connection that may write, taking no lock, would lose db's lock on the file when it closes.)
class SideCheck {
public:
    using Job = std::function<std::string(sqlite3*, int*)>;
    SideCheck(sqlite3* source, const std::atomic<bool>* cancel, Job job) : cancel_(cancel) {
        const char* file = sqlite3_db_filename(source, "main");
        if (!file || !*file) return;
        // Only beside a connection in exclusive locking mode: it keeps every writer out for as long as
        // the check runs, so this one reads without a lock of its own (it could not take one), and
        // the parts on db's connection never wait for this one's.
        if (!lockingModeExclusive(source)) return;
        const std::string uri = "file:" + uriPath(file) + "?nolock=1";
        if (sqlite3_open_v2(uri.c_str(), &conn_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(conn_);
            conn_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(conn_, 0);
        sqlite3_exec(conn_, "PRAGMA cache_size=-4096", nullptr, nullptr, nullptr);
        registerSearchFunctions(conn_);
        if (cancel_) sqlite3_progress_handler(conn_, 10000, onProgress, const_cast<std::atomic<bool>*>(cancel_));
        worker_ = std::thread([this, job = std::move(job)] { problem_ = job(conn_, &rc_); });
    }
    ~SideCheck() {
        if (worker_.joinable()) {
            sqlite3_interrupt(conn_);
            worker_.join();
        }
        sqlite3_close_v2(conn_);
    }
    // The problem found, or nothing when the part did not run or could not read the file (then ran()
    // is false and the caller runs it on its own connection).
    std::string result(bool& ran) {
        ran = false;
        if (!worker_.joinable()) return {};
        worker_.join();
        const int code = rc_ & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_READONLY)
            return {};
        ran = true;
        return problem_;
    }

private:
    static int onProgress(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }
    sqlite3* conn_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    std::thread worker_;
    std::string problem_;
    int rc_ = SQLITE_OK;
};
}  // namespace

CheckResult checkDatabase(ExamDatabase& db) {
    CheckResult res;
    if (std::string p = integrityProblem(db.table().handle()); !p.empty()) {
        res.problem = integrityFailure(p);
        return res;
    }
    checkRows(db, res);
    return res;
}

std::string FullCheck::problem() const {
    if (!tree.ok) {
        if (tree.problem.empty()) return "记录树检查未通过";
        return tree.problem.starts_with("SQLite") ? tree.problem : "记录树检查：" + tree.problem;
    }
    return indexProblem;
}

Status FullCheck::status(const std::string& path) const {
    if (ok()) return {};
    return Failure{tree.ok ? FailureCode::Damaged : tree.code, path, problem()};
}

FullCheck checkWholeDatabase(ExamDatabase& db, const std::atomic<bool>* cancel) {
    // Every page is read once: a small page cache that is reused costs less than filling the large
    // one a deletion wants, page by page. The connection gets its own size back afterwards.
    sqlite3* h = db.table().handle();
    long long cache = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA cache_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        cache = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_exec(h, "PRAGMA cache_size=-4096", nullptr, nullptr, nullptr);
    struct Restore {
        sqlite3* h;
        long long cache;
        ~Restore() {
            if (cache) sqlite3_exec(h, ("PRAGMA cache_size=" + std::to_string(cache)).c_str(), nullptr, nullptr, nullptr);
        }
    } restore{h, cache};
    FullCheck r;
    SideCheck integrity(h, cancel, [](sqlite3* c, int* code) { return integrityProblem(c, code); });
    checkRows(db, r.tree);
    std::string indexProblem;
    if (r.tree.ok) indexProblem = checkSearchIndex(db.table());
    bool ran = false;
    // A damaged file is reported as SQLite finds it, whatever the rows showed.
    std::string damage = integrity.result(ran);
    if (!ran) damage = integrityProblem(h);
    if (!damage.empty()) {
        r.tree = CheckResult{};
        r.tree.problem = integrityFailure(damage);
        return r;
    }
    if (!r.tree.ok) return r;
    if (searchIndexNotBuiltYet(indexProblem)) r.indexNote = indexProblem;
    else r.indexProblem = indexProblem;
    return r;
}

std::string treeText(ExamDatabase& db) {
    std::string out;
    std::vector<int> path;
    for (const auto& r : db.treeRows()) {
        if (r.parent == -1) path.clear();
        else
            while (!path.empty() && path.back() != r.parent) path.pop_back();
        out += std::string(path.size() * 2, ' ') + r.name + "\n";
        path.push_back(r.index);
    }
    return out;
}

}  // namespace usws::records
