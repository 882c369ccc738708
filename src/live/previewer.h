// live/previewer.h - pictures of any moment of the show while it plays, for the previews over
// the timeline bar.
// Owns: an offline show of its own (machine, card and Show: state/offline_show.h), which it
// seeks in the keyframes of the whole show as the live core's seeks do, the tick asked for
// last and the newest preview made. The playing
// show is never touched: its machine, its sound and its pace are the live core's alone.
// Natively the previews are made on a thread of the previewer's own; on the web page's one
// thread a little at a time, in the show's spare time (work). runLive makes one beside the
// keyframes and hands it to the front end through the live core; the front end asks for the
// tick under the pointer (request) and takes what is made (take).
#pragma once

#include "live/live_core.h"
#include "picture/picture_stage.h"
#include "state/keyframes.h"
#include "state/offline_show.h"
#include "state/run_options.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace show::live {

// Previews are the show's picture reduced this many times in both directions (80x60), in the
// look asked for (which, that small, draws smooth's whole reduction: each block's mean).
constexpr int kPreviewReduction = 4;

struct Preview {
    uint32_t tick = 0;        // the tick asked for
    uint32_t showTick = 0;    // the picture's: the first retrace at which showTick >= tick
    uint64_t askedNs = 0;     // when the front end asked for it, on its wall clock
    std::vector<uint8_t> rgb; // packed RGB, kPictureWidth x kPictureHeight reduced
};

enum class PreviewWork {
    OnThread,    // a thread of the previewer's own makes them as they are asked for
    InSpareTime, // work() makes them, a little at a time
};

class Previewer {
public:
    // Only the options' files and --silent matter: the keyframes are of the whole show.
    Previewer(const Options& options, const KeyframeStore& keyframes, PreviewWork work);
    ~Previewer();
    Previewer(const Previewer&) = delete;
    Previewer& operator=(const Previewer&) = delete;

    // The picture of `tick` (0..kLastShowTick), as --frames takes it: the one on screen at the
    // first retrace at which showTick >= tick (for tick 0, which passes before the show loop
    // draws, its first picture: where a seek to 0 lands). It replaces any earlier request not
    // made yet.
    void request(uint32_t tick, uint64_t askedNs);
    // The preview of the latest request, once it is made (each is taken once).
    std::optional<Preview> take();
    // InSpareTime: works on the latest request for about `budget` of wall time. True while a
    // request is still to be made.
    bool work(std::chrono::nanoseconds budget);
    bool pending() const;

private:
    // Runs towards the latest request until it is made, a newer one comes or the deadline
    // passes; false when there is nothing it can do yet (no request, or no keyframe).
    bool makeSome(std::chrono::steady_clock::time_point deadline);
    void threadLoop();

    const KeyframeStore& keyframes;
    const Options options;
    // The previews' own show, used by one thread at a time; made with the first preview (a
    // virtual PC costs a few MiB, which a viewer who never points at the bar need not pay).
    std::unique_ptr<OfflineShow> run;
    picture::Stage stage; // the show's picture at the previews' size, used with run

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::optional<Preview> asked; // tick and askedNs of the request to make
    std::optional<Preview> made;
    bool stop = false;
    std::thread thread;
};

} // namespace show::live
