#include "common/StartupTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace usws {

namespace {

double nowMs(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

void startupMark(const char* step) {
    static const bool on = std::getenv("USWS_STARTUP_TRACE") != nullptr;
    if (!on) return;
    static const double wall0 = nowMs(CLOCK_MONOTONIC), cpu0 = nowMs(CLOCK_PROCESS_CPUTIME_ID);
    static double wallLast = wall0, cpuLast = cpu0;
    const double wall = nowMs(CLOCK_MONOTONIC), cpu = nowMs(CLOCK_PROCESS_CPUTIME_ID);
    std::fprintf(stderr, "startup %-28s wall %7.2f cpu %7.2f   total wall %7.2f cpu %7.2f\n", step, wall - wallLast,
                 cpu - cpuLast, wall - wall0, cpu - cpu0);
    wallLast = wall;
    cpuLast = cpu;
}

}  // namespace usws
