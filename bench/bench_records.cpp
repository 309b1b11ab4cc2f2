// Record store timings on a large database made by `uswsctl db sample PATH --exams 200000`:
//   login   open exclusively + tree model built + shown in a tree view with the last month opened
//   search  keyword search of the records page vs. a plain SQLite LIKE scan of the same 14 columns,
//           both on the same file in this run (best of 3 each)
//   delete  deleting a month in the middle (one transaction, with the renumbering), on a copy
// Usage: bench_records PATH [--keyword K] [--no-delete]
#include <sqlite3.h>

#include <QApplication>
#include <QTreeView>

#include <chrono>
#include <cstdio>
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
        CheckResult check;
        const bench::MonthDeletion d = bench::deleteMiddleMonthOnCopy(path, [&](ExamDatabase& db) { check = checkDatabase(db); });
        std::printf("  delete %.1f ms, renumber %.1f ms, commit %.1f ms\n", d.remove, d.renumber, d.commit);
        std::printf("delete month %s%s (index %d): %d rows removed, %d renumbered, %.1f ms, %s\n", d.year.c_str(),
                    d.month.c_str(), d.index, d.before - d.after, d.before - 1 - d.index - (d.before - d.after) + 1,
                    d.total, d.ok ? "ok" : "FAILED");
        std::printf("check after delete: %s\n", check.ok ? "正常" : check.problem.c_str());
    }
    return 0;
}
