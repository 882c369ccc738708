/*
 * Collects snapshots of a running show at regular ticks and uses them to reach any tick without
 * replaying from the start. The builder runs its own show from one retrace to the next due tick,
 * saves it against the previous snapshot and appends the result to the store. A seek takes the
 * nearest stored snapshot at or before its target, restores it if that helps, and runs the rest.
 * The store's mutex guards its list and end state, so seeking can go on while building does.
 */
#include "state/keyframes.h"

#include "show/timeline.h"

#include <algorithm>
#include <unordered_set>

namespace show {

void KeyframeStore::add(std::shared_ptr<const ShowSnapshot> keyframe)
{
    std::lock_guard lock(mutex);
    keyframes.push_back(std::move(keyframe));
}

void KeyframeStore::finish()
{
    std::lock_guard lock(mutex);
    done = true;
}

void KeyframeStore::fail(std::string why)
{
    std::lock_guard lock(mutex);
    done = true;
    // An empty reason is replaced because an empty failed string stands for success in
    // firstMissingTick and missingFor.
    failed = why.empty() ? "an unknown failure" : std::move(why);
}

bool KeyframeStore::complete() const
{
    std::lock_guard lock(mutex);
    return done;
}

std::string KeyframeStore::failure() const
{
    std::lock_guard lock(mutex);
    return failed;
}

uint32_t KeyframeStore::firstMissingTick() const
{
    std::lock_guard lock(mutex);
    // After a failure the count still decides: 3 keyframes at interval 128 give 384.
    if (done && failed.empty())
        return kLastShowTick + 1;
    // Keyframe i stands at the first retrace at or after tick i x interval.
    return static_cast<uint32_t>(keyframes.size()) * every;
}

std::string KeyframeStore::missingFor(uint32_t tick) const
{
    // No lock is held here, since both calls take the mutex themselves and it is not recursive.
    const std::string why = failure();
    const uint32_t from = firstMissingTick();
    if (why.empty() || tick < from)
        return {};
    return "keyframes from tick " + std::to_string(from) + " on could not be built (" + why + ")";
}

std::size_t KeyframeStore::size() const
{
    std::lock_guard lock(mutex);
    return keyframes.size();
}

std::shared_ptr<const ShowSnapshot> KeyframeStore::at(std::size_t i) const
{
    std::lock_guard lock(mutex);
    return i < keyframes.size() ? keyframes[i] : nullptr;
}

std::shared_ptr<const ShowSnapshot> KeyframeStore::latest() const
{
    std::lock_guard lock(mutex);
    return keyframes.empty() ? nullptr : keyframes.back();
}

std::shared_ptr<const ShowSnapshot> KeyframeStore::atOrBefore(uint32_t target) const
{
    std::lock_guard lock(mutex);
    // Finds the first keyframe past the target, so the one before it is the answer: with ticks 0,
    // 128 and 256, target 200 finds 256 and returns 128. This relies on add being called in tick
    // order.
    const auto after = std::upper_bound(
        keyframes.begin(), keyframes.end(), target,
        [](uint32_t t, const std::shared_ptr<const ShowSnapshot>& k) { return t < k->showTick(); });
    return after == keyframes.begin() ? nullptr : *std::prev(after);
}

std::size_t KeyframeStore::bytesHeld() const
{
    std::lock_guard lock(mutex);
    std::unordered_set<const void*> seen;
    std::size_t total = 0;
    for (const auto& k : keyframes)
        total += k->bytesHeld(seen);
    return total;
}

KeyframeBuilder::KeyframeBuilder(const Options& options, KeyframeStore& keyframes,
                                 KeyframeHook beforeEach)
    : run(options), store(keyframes), beforeEach(std::move(beforeEach))
{
}

bool KeyframeBuilder::build(std::chrono::nanoseconds budget)
{
    if (store.complete())
        return true;
    // Elapsed time is compared with the budget because adding the default maximum to the start
    // time would overflow.
    const auto start = std::chrono::steady_clock::now();
    if (!started) {
        run.startUp();
        started = true;
    }
    do {
        if (!run.runTo(nextTick)) {
            store.finish();
            return true;
        }
        // If the hook throws, nextTick has not moved, so another build call stays at this retrace
        // and calls the hook again.
        if (beforeEach)
            beforeEach(run.showTick());
        const auto previous = store.latest();
        store.add(std::make_shared<const ShowSnapshot>(run.save(previous.get())));
        // Rounds up from the tick really reached, so a late retrace does not shift later
        // keyframes: 130 at interval 128 gives 256.
        nextTick = (run.showTick() / store.interval() + 1) * store.interval();
        if (run.showTick() > kLastShowTick) {
            store.finish();
            return true;
        }
    } while (std::chrono::steady_clock::now() - start < budget);
    return false;
}

bool seekTo(const KeyframeStore& store, OfflineShow& into, uint32_t target)
{
    // The first keyframe is the first retrace of the show loop: the moment of any target up to
    // its own tick, 0 included.
    auto keyframe = store.atOrBefore(target);
    if (!keyframe)
        keyframe = store.at(0);
    if (!keyframe)
        return false;
    // With a keyframe at 256 and target 300, a show at 270 runs on, while one at 200 or 310 is
    // restored.
    const bool onTheWay = into.stoppedAtRetrace() && into.showTick() <= target &&
                          into.showTick() >= keyframe->showTick();
    if (!onTheWay)
        into.restore(*keyframe);
    return into.runTo(target);
}

} // namespace show
