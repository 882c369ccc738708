// vblank_grid.cpp - a 60 Hz vblank for WebKitGTK where the machine has none (for the figures
// only: engine_figures.mjs --vblank-grid preloads it into the engine).
// Without a DRM device WebKitGTK times its animation frames by a thread ("VBlankMonitor")
// that sleeps 1000 / 60 whole milliseconds, 16 ms, between them: 62 Hz, which no screen has.
// This puts each of that thread's 16 ms sleeps on a grid of exact 60 Hz refreshes, as a real
// vblank would come; every other sleep is the system's own.
#include <dlfcn.h>
#include <sys/prctl.h>
#include <time.h>

#include <cstring>

namespace {

constexpr long long kPeriodNs = 1000000000LL / 60;

bool isTheVBlankSleep(const timespec* request)
{
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    return request && request->tv_sec == 0 && request->tv_nsec == 16000000 &&
           std::strcmp(name, "VBlankMonitor") == 0;
}

} // namespace

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    using Sleep = int (*)(const timespec*, timespec*);
    static const Sleep real = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "nanosleep"));
    if (!isTheVBlankSleep(request))
        return real(request, remaining);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long t = now.tv_sec * 1000000000LL + now.tv_nsec;
    long long next = (t / kPeriodNs + 1) * kPeriodNs;
    if (next - t < kPeriodNs / 4) // a refresh handled too late for the next: the one after it
        next += kPeriodNs;
    const timespec at{static_cast<time_t>(next / 1000000000LL),
                      static_cast<long>(next % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    return 0;
}
