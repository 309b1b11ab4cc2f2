#include "DbOpen.h"

#include <cstdio>

#include "common/Failure.h"

namespace uswsctl {

using namespace usws::records;

void sayFailure(const char* cmd, const std::string& path, const usws::Failure& f, const char* doing) {
    std::fprintf(stderr, "uswsctl %s: %s：%s\n", cmd, path.c_str(), usws::reportFailure(f, doing).c_str());
}

bool openOrSay(RecordStore& store, const std::string& path, const char* cmd, bool needCurrentLayout,
               RecordStore::Access access) {
    if (const usws::Status s = store.open(path, access); !s) {
        sayFailure(cmd, path, s.failure(), "打开数据库");
        return false;
    }
    if (needCurrentLayout && !store.exam()) {
        sayFailure(cmd, path, usws::Failure{usws::FailureCode::OldLayout, path, "old layout, not upgraded"}, "打开数据库");
        return false;
    }
    return true;
}

int sayUnreadable(ExamDatabase& db, const std::string& path, const char* cmd) {
    std::fprintf(stderr, "uswsctl %s: %s：无法读出全部记录。%s\n", cmd, path.c_str(),
                 usws::reportFailure(db.readFailure(), "读取数据库").c_str());
    return 1;
}

}  // namespace uswsctl
