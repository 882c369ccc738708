// Snapshots of a whole show and seeking through keyframes: a restored snapshot plays on as the
// uninterrupted run, and a seek lands in the state that --start reaches.
#include "export/frame_writers.h"
#include "export/offline_render.h"
#include "state/keyframes.h"
#include "state/shared_bytes.h"
#include "state/snapshot.h"

#include "tests/content_fixture.h"
#include "tests/start_state_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace show {
namespace {

TEST(SharedBytes, CopiesBackAndSharesOnlyTheChunksThatDidNotChange)
{
    constexpr std::size_t n = 3 * platform::SharedBytes::kChunkBytes + 100; // a short last chunk
    std::vector<uint8_t> bytes(n, 0);
    for (std::size_t i = platform::SharedBytes::kChunkBytes; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const platform::SharedBytes first(bytes, nullptr);
    std::vector<uint8_t> back(n, 0xEE);
    first.restore(back);
    EXPECT_EQ(back, bytes);

    const auto chunks = [](const platform::SharedBytes& b) {
        std::vector<const void*> held;
        b.forEachChunk([&](const void* chunk, std::size_t) { held.push_back(chunk); });
        return held;
    };
    // The first chunk is all zeros: not held at all.
    ASSERT_EQ(chunks(first).size(), 3u);

    bytes[n - 1] ^= 1; // only in the short last chunk
    const platform::SharedBytes second(bytes, &first);
    EXPECT_FALSE(second == first);
    const auto a = chunks(first);
    const auto b = chunks(second);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);
    second.restore(back);
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(platform::SharedBytes(bytes, nullptr) == second);
}

using fixture::contentOptions;

void mix(uint64_t& h, const uint8_t* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
}

uint64_t pictureDigest(std::span<const uint8_t> indices, const platform::RgbPalette& colours)
{
    uint64_t h = 14695981039346656037ull;
    mix(h, indices.data(), indices.size());
    mix(h, &colours[0][0], sizeof colours);
    return h;
}

// What one run showed and played from its first shown retrace on.
struct Recording {
    uint64_t firstAudioFrame = 0;
    std::map<uint64_t, uint64_t> pictures; // retrace -> digest
    std::vector<int16_t> sound;
};

// The uninterrupted run, as the offline renderer gives it.
Recording recordWholeShow(std::size_t audioFrames)
{
    Recording r;
    exporting::OfflineRun run(contentOptions());
    run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        if (r.pictures.empty())
            r.firstAudioFrame = run.host.audioFramesRendered();
        r.pictures[retrace] = pictureDigest(indices, colours);
    };
    run.onAudio = [&](const int16_t* stereo, std::size_t frames) {
        const std::size_t room = audioFrames * 2 - std::min(r.sound.size(), audioFrames * 2);
        r.sound.insert(r.sound.end(), stereo, stereo + std::min(room, frames * 2));
    };
    EXPECT_EQ(run.run(), 0);
    return r;
}

// Plays a restored show on: the picture on screen at the retrace it stands at, then that of
// each following retrace, and the sound, until it has enough of both.
class Recorder : public platform::FrameSink, public platform::AudioSink {
public:
    Recorder(OfflineShow& run, std::size_t pictures, std::size_t audioFrames)
        : pictureCount(pictures), audioFrames(audioFrames)
    {
        r.firstAudioFrame = run.host.audioFramesRendered();
        take(run.machine, run.host.framesShown() - 1);
        run.playOn(*this, *this);
    }
    void retrace(platform::Machine& m, uint64_t frame, uint64_t) override
    {
        if (!m.vga.textMode())
            take(m, frame);
    }
    void audio(const int16_t* stereo, std::size_t frames) override
    {
        const std::size_t room = audioFrames * 2 - std::min(r.sound.size(), audioFrames * 2);
        r.sound.insert(r.sound.end(), stereo, stereo + std::min(room, frames * 2));
    }
    Recording r;

private:
    void take(platform::Machine& m, uint64_t frame)
    {
        if (r.pictures.size() < pictureCount) {
            const auto& g = m.vga.geometry();
            indices.resize(static_cast<std::size_t>(g.width) * g.height);
            m.vga.scanOut(indices);
            r.pictures[frame] = pictureDigest(indices, platform::dacColours(m.vga));
        }
        if (r.pictures.size() >= pictureCount && r.sound.size() >= 2 * audioFrames)
            m.keyboard.press(platform::Keyboard::EscapeScanCode);
    }
    std::size_t pictureCount;
    std::size_t audioFrames;
    std::vector<uint8_t> indices;
};

// The moments of the seeking test of the whole program.
struct Moment {
    const char* name;
    const char* start;
};
constexpr Moment kMoments[] = {
    {"inside an animation (scene 20)", "7300"},       {"in scene 1's flicker", "500"},
    {"in a ribbon scene's trail (scene 28)", "3750"}, {"in an object scene (scene 14)", "3200"},
    {"after scene 30 cleared WorkBuffer", "s31"},     {"in the middle of the song", "6000"},
};

uint32_t tickOf(const Moment& m)
{
    return *parseStart(m.start);
}

class Keyframes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        store = new KeyframeStore;
        KeyframeBuilder builder(contentOptions(), *store);
        // A little at a time, as the web build does, until all are built.
        int steps = 0;
        while (!builder.build(std::chrono::milliseconds(20)))
            ++steps;
        EXPECT_GT(steps, 0);
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }
    static KeyframeStore* store;
};
KeyframeStore* Keyframes::store = nullptr;

TEST_F(Keyframes, CoverTheWholeShowAtTheirInterval)
{
    ASSERT_TRUE(store->complete());
    ASSERT_GT(store->size(), kLastShowTick / store->interval());
    for (std::size_t i = 1; i < store->size(); ++i) {
        SCOPED_TRACE(i);
        const uint32_t tick = store->at(i)->showTick();
        // The first retrace at or after a multiple of the interval: at most two ticks later.
        EXPECT_LT(tick % store->interval(), 3u);
        EXPECT_GT(tick, store->at(i - 1)->showTick());
    }
    EXPECT_GT(store->latest()->showTick(), kLastShowTick - store->interval());
    EXPECT_EQ(store->atOrBefore(store->at(3)->showTick()), store->at(3));
    EXPECT_EQ(store->atOrBefore(store->at(3)->showTick() - 1), store->at(2));
    // Tick 0 is the show loop's first retrace, where the first keyframe stands.
    OfflineShow seeker(contentOptions());
    ASSERT_TRUE(seekTo(*store, seeker, 0));
    EXPECT_TRUE(seeker.save() == *store->at(0));
}

TEST_F(Keyframes, ARestoredSnapshotPlaysOnAsTheUninterruptedRun)
{
    const Recording whole = recordWholeShow(48000u * 200);
    // Beside a fresh machine for each moment, one that is restored into again and again, each
    // time from one retrace past the moment: what flips every frame (the overlay's flicker,
    // the page drawn into) then stands the other way, and its sound has run on.
    OfflineShow used(contentOptions());
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.name);
        OfflineShow seeker(contentOptions());
        ASSERT_TRUE(seekTo(*store, seeker, tickOf(m)));
        const ShowSnapshot snapshot = seeker.save();
        ASSERT_GE(snapshot.showTick(), tickOf(m));

        for (const bool fresh : {true, false}) {
            SCOPED_TRACE(fresh ? "into a fresh machine" : "into a machine that ran elsewhere");
            OfflineShow freshRun(contentOptions());
            OfflineShow& into = fresh ? freshRun : used;
            if (!fresh) {
                ASSERT_TRUE(seekTo(*store, used, snapshot.showTick() + 1));
            }
            into.restore(snapshot);
            const Recording part = Recorder(into, 62, 48000).r;
            ASSERT_EQ(part.pictures.size(), 62u);
            for (const auto& [retrace, digest] : part.pictures)
                ASSERT_EQ(digest, whole.pictures.at(retrace)) << "retrace " << retrace;
            ASSERT_EQ(part.sound.size(), 2u * 48000);
            const std::size_t from = 2 * (part.firstAudioFrame - whole.firstAudioFrame);
            ASSERT_LE(from + part.sound.size(), whole.sound.size());
            EXPECT_TRUE(std::equal(part.sound.begin(), part.sound.end(),
                                   whole.sound.begin() + static_cast<long>(from)))
                << "the next second of sound";
        }
    }
}

TEST_F(Keyframes, ASeekLandsInTheStateThatStartReaches)
{
    // One seeker for every moment, backwards and forwards: each seek restores into a machine
    // that has run elsewhere.
    OfflineShow seeker(contentOptions());
    std::vector<Moment> moments(std::begin(kMoments), std::end(kMoments));
    moments.push_back({"at the first keyframe", "1"});
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const ShowSnapshot atStart = fixture::stateAtStart(m.start);

        ASSERT_TRUE(seekTo(*store, seeker, tickOf(m)));
        const ShowSnapshot seeked = seeker.save();
        EXPECT_EQ(seeked.showTick(), atStart.showTick());
        EXPECT_EQ(stateDifferences(atStart, seeker.show, &seeker.card, &seeker.host),
                  std::vector<std::string>{});
        EXPECT_TRUE(seeked == atStart);
    }
}

TEST(KeyframeBuilder, BuildsOnAThreadOfItsOwnWhileSeeksReadTheStore)
{
    KeyframeStore store(512);
    KeyframeBuilder builder(contentOptions(), store);
    std::thread building([&] { builder.build(); });
    // Seeks as far as the keyframes built so far reach, until all are built.
    OfflineShow seeker(contentOptions());
    uint32_t target = 1;
    int seeks = 0;
    while (!store.complete() || seeks == 0) {
        const auto latest = store.latest();
        if (!latest)
            continue;
        ASSERT_TRUE(seekTo(store, seeker, target));
        ASSERT_GE(seeker.showTick(), target);
        ASSERT_LT(seeker.showTick(), target + 3);
        target = (target * 7 + 389) % (latest->showTick() + 1) + 1;
        ++seeks;
    }
    building.join();
    EXPECT_GT(store.size(), kLastShowTick / 512);
}

} // namespace
} // namespace show
