// state/keyframes.h - keyframes of a whole show, and seeking to any moment through them.
// Owns: KeyframeStore holds snapshots taken at regular moments of the show (append-only, read
// from any thread); KeyframeBuilder runs a show of its own on the offline back end from tick 0,
// with nothing presented or mixed, and adds a snapshot every interval ticks, all at once on a
// background thread or a little at a time (the single-threaded web build); seekTo restores a
// keyframe into an OfflineShow and runs it on to the target. The live core seeks with these;
// tests and benchmarks too.
#pragma once

#include "state/offline_show.h"
#include "state/snapshot.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace show {

// Ticks between keyframes: with it a seek restores and runs on at most this far (see
// bench/keyframes_bench.cpp for the figures it was chosen by).
constexpr uint32_t kKeyframeInterval = 128;

class KeyframeStore {
public:
    explicit KeyframeStore(uint32_t intervalTicks = kKeyframeInterval) : every(intervalTicks) {}
    KeyframeStore(const KeyframeStore&) = delete;
    KeyframeStore& operator=(const KeyframeStore&) = delete;

    uint32_t interval() const { return every; }
    // Keyframes come in the order of their showTick.
    void add(std::shared_ptr<const ShowSnapshot> keyframe);
    void finish();
    // No more keyframes will come, for the reason given (what the builder threw).
    void fail(std::string why);
    // No more keyframes will come: all are built, or building failed.
    bool complete() const;
    // Why building stopped before the end of the show; empty when it did not.
    std::string failure() const;
    // The first tick whose keyframe is not stored (for a complete store: past the show).
    uint32_t firstMissingTick() const;
    // Why the keyframe a seek to `tick` needs could not be built ("keyframes from tick N on could
    // not be built (what the builder threw)"); empty when it was built, or is still to come.
    std::string missingFor(uint32_t tick) const;
    std::size_t size() const;
    std::shared_ptr<const ShowSnapshot> at(std::size_t i) const;
    std::shared_ptr<const ShowSnapshot> latest() const;
    // The last keyframe whose showTick is target or less; null when there is none yet.
    std::shared_ptr<const ShowSnapshot> atOrBefore(uint32_t target) const;
    // The memory all keyframes really hold, each shared chunk counted once.
    std::size_t bytesHeld() const;

private:
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<const ShowSnapshot>> keyframes;
    bool done = false;
    std::string failed;
    const uint32_t every;
};

// Called with each keyframe's tick before it is stored; what it throws, build throws.
using KeyframeHook = std::function<void(uint32_t showTick)>;

class KeyframeBuilder {
public:
    // Only the options' files and --silent matter: the keyframes are of the whole show.
    KeyframeBuilder(const Options& options, KeyframeStore& store,
                    KeyframeHook beforeEach = nullptr);

    // Adds keyframes until all are built, or for about budget of wall time (at least one);
    // returns true when the store is complete. Throws StartupError for a bad "data".
    bool build(std::chrono::nanoseconds budget = std::chrono::nanoseconds::max());

private:
    OfflineShow run;
    KeyframeStore& store;
    const KeyframeHook beforeEach;
    bool started = false;
    uint32_t nextTick = 0;
};

// Restores the last keyframe at or before target into `into` and runs on to the first retrace
// of the show loop at which showTick >= target: the moment and state that --start reaches (for
// tick 0, the loop's first retrace, where the first keyframe stands). When `into` already
// stands between that keyframe and the target (a short step forward), it simply runs on. False
// when no keyframe is stored yet or the show ends first.
bool seekTo(const KeyframeStore& store, OfflineShow& into, uint32_t target);

} // namespace show
