// Record store timings on a large database made by `uswsctl db sample PATH --exams 200000`:
//   login   open exclusively + tree model built + shown in a tree view with the last month opened
//   search  keyword search of the records page vs. a plain SQLite LIKE scan of the same 14 columns,
//           both on the same file in this run (best of 3 each)
//   delete  deleting a month in the middle (one transaction, with the renumbering), on a copy
// Usage: bench_records PATH [--keyword K] [--no-delete]
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchFloor.h"
#include "records/DbCheck.h"
#include "records/ExamDatabase.h"
#include "records/RecordTreeModel.h"

using namespace usws::records;
using bench::Clock;
using bench::likeScan;
using bench::ms;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_records PATH [--keyword K] [--no-delete]\n");
        return 2;
    }
    std::string path = argv[1], keyword = "肾结石";
    bool doDelete = true;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--keyword" && i + 1 < argc) keyword = argv[++i];
        if (a == "--no-delete") doDelete = false;
    }

    // --- login
    {
        auto t0 = Clock::now();
        RecordStore store;
        if (!store.openExam(path) || !store.exam()) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        RecordTreeModel model;
        model.rebuild(store.exam());
        QTreeView view;
        view.setModel(&model);
        view.resize(200, 500);
        view.show();
        QModelIndex lastYear = model.index(model.rowCount() - 1, 0);
        view.expand(lastYear);
        QModelIndex lastMonth = model.index(model.rowCount(lastYear) - 1, 0, lastYear);
        view.expand(lastMonth);
        view.scrollTo(model.index(model.rowCount(lastMonth) - 1, 0, lastMonth));
        app.processEvents();
        auto t1 = Clock::now();
        std::printf("rows %d, folders+last month loaded\n", store.exam()->rowCount());
        std::printf("login to usable tree: %.1f ms\n", ms(t0, t1));
    }

    // --- search vs LIKE, same file, same run
    {
        double ours = 1e18, like = 1e18;
        int oursHits = 0, likeHits = 0;
        for (int round = 0; round < 3; ++round) {
            like = std::min(like, likeScan(path, keyword, likeHits));
            RecordStore store;
            store.openExam(path);
            auto t0 = Clock::now();
            auto hits = store.exam()->search({"", "", "", keyword});
            auto t1 = Clock::now();
            ours = std::min(ours, ms(t0, t1));
            oursHits = int(hits.size());
        }
        std::printf("keyword \"%s\": search %.1f ms (%d hits), sqlite LIKE scan %.1f ms (%d hits), ratio %.2f\n",
                    keyword.c_str(), ours, oursHits, like, likeHits, ours / like);
    }

    // --- delete a month in the middle, on a copy
    if (doDelete) {
        std::string copy = path + ".bench-copy.edb";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        // The copy's data must be on disk before timing: the deletion's fsync would otherwise flush it.
        int fd = ::open(copy.c_str(), O_RDONLY);
        if (fd >= 0) ::fsync(fd), ::close(fd);
        RecordStore store;
        store.openExam(copy);
        ExamDatabase& db = *store.exam();
        auto years = db.children(-1);
        auto midYear = years[years.size() / 2];
        auto months = db.children(midYear.index);
        auto midMonth = months[months.size() / 2];
        int before = db.rowCount();
        Clock::time_point steps[3];
        ExamDatabase::setDeleteStepHook([&](int s) { steps[s] = Clock::now(); });
        auto t0 = Clock::now();
        bool ok = db.deleteSubtree(midMonth.index);
        auto t1 = Clock::now();
        std::printf("  delete %.1f ms, renumber %.1f ms, commit %.1f ms\n", ms(t0, steps[1]), ms(steps[1], steps[2]), ms(steps[2], t1));
        int after = db.rowCount();
        std::printf("delete month %s%s (index %d): %d rows removed, %d renumbered, %.1f ms, %s\n", midYear.name.c_str(),
                    midMonth.name.c_str(), midMonth.index, before - after, before - 1 - midMonth.index - (before - after) + 1,
                    ms(t0, t1), ok ? "ok" : "FAILED");
        auto check = checkDatabase(db);
        std::printf("check after delete: %s\n", check.ok ? "正常" : check.problem.c_str());
        store.closeAll();
        std::filesystem::remove(copy);
    }
    return 0;
}
