// The record store of the running program: opening the examination database and bringing an old
// layout up to date.
#include "records/ExamDatabase.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

#include "common/AtomicFile.h"
#include "records/SearchIndex.h"
#include "records/SqlHelpers.h"

namespace usws::records {

namespace {
// Function-local static, so every RecordStore shares one hook; it is empty until setUpgradeHook is
// called. upgrade calls it only on the rebuild path, after the rows are copied into the new file
// and before the old file is closed.
std::function<void()>& upgradeHook() {
    static std::function<void()> h;
    return h;
}
}  // namespace

void RecordStore::setUpgradeHook(std::function<void()> hook) { upgradeHook() = std::move(hook); }

// Any open examination is closed first, and the file is opened exclusively under kExamAlias. A
// file with the old layout still returns success but leaves exam_ empty, so the caller has to
// check layout() and call upgrade() before using it. Indexes are built only for ReadWrite access.
Status RecordStore::open(const std::string& path, Access access) {
    closeExam();
    if (Status s = engine_.openFile(path, kExamAlias, true); !s) return s;
    if (!layout().needsUpgrade()) {
        exam_.emplace(*engine_.table(kExamAlias));
        if (access == Access::ReadWrite) exam_->ensureIndexes();
    }
    return {};
}

bool RecordStore::openExam(const std::string& path, OpenError* why, Access access) {
    const Status s = open(path, access);
    // On success *why is set to None, so a caller can read it without checking the result first.
    if (why) *why = s ? OpenError::None : openErrorOf(s.failure().code);
    return s.ok();
}

RecordStore::Layout RecordStore::layout() {
    Layout l;
    Table* t = engine_.table(kExamAlias);
    if (!t) return l;
    l.oldDepartment = t->fieldExists(kOldDepartmentField);
    l.oldAddress = t->fieldExists(kOldAddressField);
    l.lacksAddressKind = !t->fieldExists(fieldName(col::AddressKind));
    return l;
}

// Upgrades in two steps. Old field names are renamed inside one transaction, with the search index
// built there too when no field is missing. A missing 地址标识 field needs a rebuilt file instead.
Status RecordStore::upgrade() {
    Table* t = engine_.table(kExamAlias);
    if (!t) return Failure{FailureCode::Missing, {}, "no database open"};
    Layout l = layout();
    if (!l.needsUpgrade()) return {};
    exam_.reset();
    const std::string path = t->path();
    if (l.oldDepartment || l.oldAddress) {
        const Status s = t->atomically([&]() -> Status {
            if (l.oldDepartment && !t->renameField(kOldDepartmentField, fieldName(col::Department))) return sql::lastFailure(t->handle(), path);
            if (l.oldAddress && !t->renameField(kOldAddressField, fieldName(col::Address))) return sql::lastFailure(t->handle(), path);
            // With every field present the search index is built in the same transaction; a rebuilt
            // file (below) gets it from its creation.
            if (!l.lacksAddressKind && !buildSearchIndex(*t)) return sql::lastFailure(t->handle(), path);
            return {};
        });
        // load runs whether the transaction committed or rolled back, so the cached column list
        // always matches the file before any return.
        t->load();
        if (!s) return s;
    }
    if (l.lacksAddressKind) {
        // A leftover file or journal from an earlier interrupted upgrade is removed first, so
        // create starts from nothing.
        const std::string next = path + ".upgrade";
        std::remove(next.c_str());
        std::remove((next + "-journal").c_str());
        if (!RecordEngine::create(next)) return Failure::fromErrno(errno ? errno : EIO, next);
        if (Status s = engine_.openFile(next, next, true); !s) {
            std::remove(next.c_str());
            return s;
        }
        // appendFrom matches fields by name, so the new 地址标识 column stays blank in every copied
        // row.
        const bool ok = engine_.table(next)->appendFrom(*t);
        // The failure is read before close(next), while the handle that saw it is still open.
        const Failure copyFailure = ok ? Failure{} : sql::lastFailure(engine_.table(next)->handle(), next);
        engine_.close(next);
        if (!ok) {
            std::remove(next.c_str());
            // openFile made the temporary table current, so the examination table is made current
            // again before returning.
            engine_.setCurrent(kExamAlias);
            return copyFailure;
        }
        if (upgradeHook()) upgradeHook()();
        engine_.close(kExamAlias);
        // rename puts the new file in the old file's place. If it fails, the old file is reopened
        // as best it can be, and the rename's failure is the one returned.
        if (std::rename(next.c_str(), path.c_str()) != 0) {
            const Failure f = Failure::fromErrno(errno, path);
            std::remove(next.c_str());
            (void)engine_.open(path, kExamAlias, true);
            return f;
        }
        syncFolderOf(path);
        if (Status s = engine_.openFile(path, kExamAlias, true); !s) return s;
    }
    engine_.setCurrent(kExamAlias);
    // A second layout check catches a rebuild that still left an old field name.
    if (layout().needsUpgrade()) return Failure{FailureCode::OldLayout, path, "the layout is still the old one after the upgrade"};
    exam_.emplace(*engine_.table(kExamAlias));
    exam_->ensureIndexes();
    return {};
}

void RecordStore::closeExam() {
    exam_.reset();
    engine_.close(kExamAlias);
}

void RecordStore::closeAll() {
    exam_.reset();
    engine_.closeAll();
}

}  // namespace usws::records
