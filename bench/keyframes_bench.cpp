// Keyframes of the whole show: what they hold, how long they take to build, and how long a
// restore and a seek take. A timing program, not a Google Benchmark one: its figures are those
// of one whole store at each interval asked for.
// Usage: keyframes_bench DATA MODULE [INTERVAL...] (default: the shipped interval)
#include "show/timeline.h"
#include "state/keyframes.h"
#include "state/state_visitors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time can't distort a figure, and
// the fractional milliseconds keep restores well under one visible.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Picks one real sample by rounded rank, without interpolating. For 300 samples, 0.95 gives 0.95 *
// 299 + 0.5 = 284.55, so index 284 of the sorted values, and 0.5 gives index 150. The list is
// taken by value, so sorting leaves the caller's order alone. It must not be empty, because size()
// - 1 would wrap.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

double peakMiB()
{
    // Linux gives ru_maxrss in KiB, hence the division by 1024. It is a high-water mark that never
    // falls, so with several intervals a later figure includes the peaks of the earlier ones.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATA MODULE [INTERVAL...]\n", argv[0]);
        return 2;
    }
    show::Options options;
    options.dataPath = argv[1];
    options.modulePath = argv[2];
    std::vector<uint32_t> intervals;
    for (int i = 3; i < argc; ++i)
        intervals.push_back(static_cast<uint32_t>(std::atoi(argv[i])));
    if (intervals.empty())
        intervals.push_back(show::kKeyframeInterval);

    std::printf("peak memory before any keyframe: %.1f MiB\n", peakMiB());
    for (const uint32_t interval : intervals) {
        show::KeyframeStore store(interval);
        show::KeyframeBuilder builder(options, store);
        // The clock starts once the store and builder exist, so their construction is not part of
        // the build time.
        const auto buildStart = Clock::now();
        builder.build();
        const double buildMs = msSince(buildStart);
        const std::size_t held = store.bytesHeld();
        std::unordered_set<const void*> seen;
        const std::size_t first = store.at(0)->bytesHeld(seen);
        // The mean size of the keyframes after the first, in whole bytes. A store with a single
        // keyframe has none, and the test also avoids dividing by zero.
        const std::size_t later = store.size() > 1 ? (held - first) / (store.size() - 1) : 0;

        show::OfflineShow seeker(options);
        seeker.restore(*store.at(0));
        show::StateSize size;
        for (const show::StateSize part :
             {show::sizeState(seeker.machine), show::sizeState(seeker.card),
              show::sizeState(seeker.host), show::sizeState(seeker.show)}) {
            size.bytes += part.bytes;
            size.blocks += part.blocks;
            size.blockBytes += part.blockBytes;
        }
        // The fixed seed is set again for each interval, and the loops below draw in the same
        // order, so every interval is timed on the same seek targets.
        std::mt19937 random(12345);
        std::vector<double> restores;
        for (int i = 0; i < 300; ++i) {
            // The keyframe is fetched before the clock starts, so only the restore itself is
            // timed.
            const auto k = store.at(random() % store.size());
            const auto start = Clock::now();
            seeker.restore(*k);
            restores.push_back(msSince(start));
        }
        // A snapshot of a running show against the last keyframe, as a show that keeps
        // keyframes while it plays takes them.
        std::vector<double> saves;
        for (int i = 0; i < 100; ++i) {
            // This untimed restore moves the show to another moment, so that the saves are spread
            // over the store.
            seeker.restore(*store.at(random() % store.size()));
            const auto start = Clock::now();
            const show::ShowSnapshot s = seeker.save(store.latest().get());
            saves.push_back(msSince(start));
        }
        std::vector<double> seeks;
        std::uniform_int_distribution<uint32_t> targets(1, show::kLastShowTick);
        for (int i = 0; i < 1000; ++i) {
            // The seeker stays where the previous seek left it, so each seek starts from an
            // arbitrary moment, not from a fresh show.
            const uint32_t target = targets(random);
            const auto start = Clock::now();
            if (!show::seekTo(store, seeker, target))
                std::fprintf(stderr, "seek to %u failed\n", target);
            seeks.push_back(msSince(start));
        }
        std::printf("interval %u ticks: %zu keyframes, built in %.0f ms; held %.2f MiB "
                    "(first %.0f KiB, then %.0f KiB each)\n",
                    interval, store.size(), buildMs, held / 1048576.0, first / 1024.0,
                    later / 1024.0);
        std::printf("  one snapshot: %zu bytes of small members, %zu blocks of %.0f KiB in all\n",
                    size.bytes, size.blocks, size.blockBytes / 1024.0);
        std::printf("  restore: median %.3f ms, 95th percentile %.3f ms\n",
                    percentile(restores, 0.5), percentile(restores, 0.95));
        std::printf("  save against the last keyframe: median %.3f ms, 95th percentile %.3f ms\n",
                    percentile(saves, 0.5), percentile(saves, 0.95));
        std::printf("  seek to 1000 random ticks: median %.2f ms, 95th percentile %.2f ms, "
                    "slowest %.2f ms\n",
                    percentile(seeks, 0.5), percentile(seeks, 0.95),
                    *std::max_element(seeks.begin(), seeks.end()));
        std::printf("  peak memory of this process so far: %.1f MiB\n", peakMiB());
    }
    return 0;
}
