// The libretro core through the tests' own front end (libretro_front_end.h): its frames are the
// offline run's retraces, picture for picture and sample for sample; a state saved and loaded
// runs on as the first time; the RetroPad's buttons and the keys act on the frame they go down;
// the core options (the crt look among them), no content and a reset.
#include "captions/captions.h"
#include "export/chapters.h"
#include "export/offline_render.h"
#include "picture/picture_stage.h"
#include "show/scene_clock.h"

#include "tests/content_fixture.h"
#include "tests/libretro/libretro_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace show {
namespace {

using testing::LibretroFrontEnd;

const std::string kCore = SHOW_LIBRETRO_CORE;

uint64_t digest(const std::vector<uint32_t>& picture)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (uint32_t p : picture) {
        h ^= p;
        h *= 0x100000001b3u;
    }
    return h;
}

std::vector<uint32_t> xrgb(std::span<const uint8_t> indices, const platform::RgbPalette& colours)
{
    std::vector<uint32_t> out(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const auto& c = colours[indices[i]];
        out[i] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    }
    return out;
}

// The offline run of the whole show: every retrace's picture (its digest), its showTick, and
// how much sound was mixed before it.
struct Reference {
    std::vector<uint64_t> pictures;
    std::vector<uint32_t> ticks;
    std::vector<std::size_t> soundBefore; // interleaved samples mixed before each retrace
    std::vector<int16_t> sound;
    std::map<std::size_t, std::vector<uint32_t>> kept;       // whole pictures of some retraces
    std::map<std::size_t, exporting::CapturedFrame> screens; // and what was on screen there

    // The sound of the core's frame after retrace i - 1 up to retrace i.
    std::vector<int16_t> soundOf(std::size_t i) const
    {
        const std::size_t from = i == 0 ? 0 : soundBefore[i - 1];
        return {sound.begin() + from, sound.begin() + soundBefore[i]};
    }
    std::size_t firstLoopRetrace = 0; // the first after the show loop's first picture
    // Where a seek to `tick` lands: the first retrace of the show loop at which the show has
    // reached it.
    std::size_t landing(uint32_t tick) const
    {
        const auto first = ticks.begin() + static_cast<std::ptrdiff_t>(firstLoopRetrace);
        return std::lower_bound(first, ticks.end(), tick) - ticks.begin();
    }
};

// The first `ticks` ticks of the show (the frames the tests reach, and some).
Reference offlineReference(DisplayRate rate, uint32_t ticks, std::vector<std::size_t> keep = {})
{
    Options options = fixture::contentOptions();
    options.displayRate = rate;
    options.endTick = ticks;
    exporting::OfflineRun run(options);
    Reference r;
    run.onAudio = [&](const int16_t* stereo, std::size_t count) {
        r.sound.insert(r.sound.end(), stereo, stereo + count * 2);
    };
    run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        EXPECT_EQ(retrace, r.pictures.size());
        auto picture = xrgb(indices, colours);
        r.pictures.push_back(digest(picture));
        r.ticks.push_back(run.show->state.clock.showTick.get());
        r.soundBefore.push_back(r.sound.size());
        if (std::find(keep.begin(), keep.end(), r.pictures.size() - 1) != keep.end()) {
            r.kept[r.pictures.size() - 1] = std::move(picture);
            exporting::CapturedFrame& screen = r.screens[r.pictures.size() - 1];
            screen.retrace = retrace;
            screen.indices.assign(indices.begin(), indices.end());
            screen.colours = colours;
        }
    };
    bool drawn = false;
    run.show->onFrameDrawn = [&](const FrameTrace&) {
        if (!drawn)
            r.firstLoopRetrace = r.pictures.size();
        drawn = true;
    };
    run.run();
    return r;
}

// The first caption's page is on screen around this retrace (checked in the test that uses it).
std::size_t captionedRetrace()
{
    const auto clock = captions::offlineShowClock(fixture::contentOptions());
    const auto timed = captions::timedCaptions(clock, captions::englishCaptions());
    return timed.front().firstFrame + 20;
}

const DisplayRate kRegisters{DisplayRate::Kind::Registers, 0};
// The retraces the look's cases take the crt look at (besides the captioned one).
constexpr std::size_t kLookRetraces[] = {300, 600};

class LibretroCore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        captioned = captionedRetrace();
        reference = std::make_unique<Reference>(
            offlineReference(kRegisters, 2400, {captioned, kLookRetraces[0], kLookRetraces[1]}));
    }
    static void TearDownTestSuite() { reference.reset(); }

    void SetUp() override
    {
        restart();
        ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    }
    // The library has one core: one front end at a time runs it.
    void restart()
    {
        front.reset();
        front = std::make_unique<LibretroFrontEnd>(kCore);
    }

    // Runs `count` frames, each checked against the reference's retraces from `first` on.
    void expectRetraces(std::size_t first, std::size_t count, const char* what)
    {
        ASSERT_LE(first + count, ref().pictures.size()) << what << ": past the reference";
        for (std::size_t i = first; i < first + count; ++i) {
            front->run();
            ASSERT_EQ(digest(front->picture), ref().pictures[i]) << what << ": retrace " << i;
            ASSERT_EQ(front->frameSound, ref().soundOf(i)) << what << ": retrace " << i;
        }
    }
    static const Reference& ref() { return *reference; }

    static inline std::unique_ptr<Reference> reference;
    static inline std::size_t captioned = 0;
    std::unique_ptr<LibretroFrontEnd> front;
};

TEST_F(LibretroCore, AnnouncesTheDisplayClockAndTheSoundOfTheRegisters)
{
    const retro_system_av_info av = front->avInfo();
    EXPECT_DOUBLE_EQ(av.timing.fps, 25175000.0 / 421600.0);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_EQ(front->pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_TRUE(front->systemInfo().need_fullpath);
    // Every pad binding is described for the front end's input menu.
    EXPECT_GE(front->descriptors.size(), 9u);
    EXPECT_EQ(front->declaredVariables.count("show_captions"), 1u);
    EXPECT_EQ(front->declaredVariables.count("show_display_clock"), 1u);
    EXPECT_EQ(front->declaredVariables.count("show_look"), 1u);
}

TEST_F(LibretroCore, TwoThousandFramesArePictureAndSoundTheOfflineRetraces)
{
    const auto start = std::chrono::steady_clock::now();
    expectRetraces(0, 2000, "played");
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        2000;
    EXPECT_EQ(front->width, 320u);
    EXPECT_EQ(front->height, 240u);
    EXPECT_EQ(front->pictures, 2000);
    std::printf("retro_run: %.1f us a frame (with the test's own checks)\n", us);
}

TEST_F(LibretroCore, AStateSavedAtFrame900RunsOnAsTheFirstTimeAfterFrame1500)
{
    expectRetraces(0, 900, "before the save");
    const std::size_t size = front->serializeSize();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t> state = front->serialize();
    const double saveMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(state.size(), size);
    expectRetraces(900, 600, "after the save");
    // The size a front end allocates for states holds all along.
    EXPECT_EQ(front->serializeSize(), size);

    const auto loadStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(front->unserialize(state));
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    expectRetraces(900, 600, "after the load");

    // A state is the whole machine: another session of the core, loaded anew, takes it too (a
    // save state on disk), and runs on the same.
    restart();
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    ASSERT_TRUE(front->unserialize(state));
    expectRetraces(900, 100, "in another session");

    std::size_t used = state.size();
    while (used > 0 && state[used - 1] == 0)
        --used;
    std::printf("retro_serialize: %zu bytes announced, %zu used; save %.2f ms, load %.2f ms\n",
                size, used, saveMs, loadMs);
}

TEST_F(LibretroCore, ADamagedOrForeignStateIsRefusedAndTheShowRunsOn)
{
    expectRetraces(0, 300, "before");
    std::vector<uint8_t> state = front->serialize();
    std::vector<uint8_t> damaged = state;
    damaged[0] ^= 0xff;
    EXPECT_FALSE(front->unserialize(damaged));
    EXPECT_FALSE(front->unserialize(std::vector<uint8_t>(16, 0)));

    // A state of the 60 Hz clock is no state of the registers' one.
    restart();
    front->variables["show_display_clock"] = "60 Hz";
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    for (int i = 0; i < 10; ++i)
        front->run();
    damaged = front->serialize();
    restart();
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    EXPECT_FALSE(front->unserialize(damaged));
    ASSERT_TRUE(front->unserialize(state));
    expectRetraces(300, 50, "after the refusals");
}

// A control held down for one frame, pressed after `at` frames.
struct InputCase {
    const char* name;
    bool pad; // a RetroPad button, else a key
    unsigned id;
    enum Kind { Pause, Seek, Chapter } kind;
    int amount; // seconds, or chapters
    std::size_t at;
};

void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibretroInput : public LibretroCore, public ::testing::WithParamInterface<InputCase> {};

void hold(LibretroFrontEnd& f, const InputCase& c, bool down)
{
    auto& held = c.pad ? f.padHeld : f.keysHeld;
    if (down)
        held.insert(c.id);
    else
        held.erase(c.id);
}

TEST_P(LibretroInput, ActsOnTheFrameItGoesDownTickForTick)
{
    const InputCase& c = GetParam();
    expectRetraces(0, c.at, "before the press");
    const uint32_t tick = ref().ticks[c.at - 1]; // where the show stands
    hold(*front, c, true);
    front->run();
    const std::vector<int16_t> silence(2 * 804, 0);
    switch (c.kind) {
    case InputCase::Pause: {
        // Held, the picture stands and the sound is silence a frame long, for as long as it
        // is paused; held down on, it acts only once.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(digest(front->picture), ref().pictures[c.at - 1]) << i;
            ASSERT_EQ(front->frameSound, silence) << i;
            front->run();
        }
        hold(*front, c, false);
        front->run();
        hold(*front, c, true);
        expectRetraces(c.at, 30, "resumed");
        return;
    }
    case InputCase::Seek: {
        const double ticks = c.amount * 1193182.0 / kShowTimerDivisor;
        const int64_t target = std::max<int64_t>(0, int64_t{tick} + std::llround(ticks));
        const std::size_t landing = ref().landing(static_cast<uint32_t>(target));
        ASSERT_LT(landing, ref().pictures.size());
        EXPECT_EQ(digest(front->picture), ref().pictures[landing]);
        EXPECT_EQ(front->frameSound, silence);
        hold(*front, c, false);
        expectRetraces(landing + 1, 30, "after the seek");
        return;
    }
    case InputCase::Chapter: {
        const auto chapters = exporting::showChapters(captions::englishCaptions());
        uint32_t target = 0;
        if (c.amount > 0) {
            target = std::find_if(chapters.begin(), chapters.end(), [&](const auto& ch) {
                         return ch.firstTick > tick;
                     })->firstTick;
        } else {
            for (const auto& ch : chapters)
                if (ch.firstTick + 62 < tick)
                    target = ch.firstTick;
        }
        const std::size_t landing = ref().landing(target);
        ASSERT_LT(landing, ref().pictures.size());
        EXPECT_EQ(digest(front->picture), ref().pictures[landing]);
        hold(*front, c, false);
        expectRetraces(landing + 1, 30, "after the chapter");
        return;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, LibretroInput,
    ::testing::Values(
        InputCase{"StartPauses", true, RETRO_DEVICE_ID_JOYPAD_START, InputCase::Pause, 0, 100},
        InputCase{"SpacePauses", false, RETROK_SPACE, InputCase::Pause, 0, 700},
        InputCase{"RightSeeks5sOn", true, RETRO_DEVICE_ID_JOYPAD_RIGHT, InputCase::Seek, 5, 300},
        InputCase{"LeftSeeks5sBack", true, RETRO_DEVICE_ID_JOYPAD_LEFT, InputCase::Seek, -5, 1000},
        InputCase{"LeftNearTheStartGoesToIt", true, RETRO_DEVICE_ID_JOYPAD_LEFT, InputCase::Seek,
                  -5, 40},
        InputCase{"UpSeeks30sOn", true, RETRO_DEVICE_ID_JOYPAD_UP, InputCase::Seek, 30, 200},
        InputCase{"KeyLeftSeeksBack", false, RETROK_LEFT, InputCase::Seek, -5, 800},
        InputCase{"RIsTheNextChapter", true, RETRO_DEVICE_ID_JOYPAD_R, InputCase::Chapter, 1, 50},
        InputCase{"LIsThePreviousChapter", true, RETRO_DEVICE_ID_JOYPAD_L, InputCase::Chapter, -1,
                  1200},
        InputCase{"PageDownIsTheNextChapter", false, RETROK_PAGEDOWN, InputCase::Chapter, 1, 600}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows of a picture that differ from another's: [first, last], or nothing.
std::optional<std::pair<int, int>> differingRows(const std::vector<uint32_t>& a,
                                                 const std::vector<uint32_t>& b, int width = 320)
{
    std::optional<std::pair<int, int>> rows;
    const int height = static_cast<int>(b.size()) / width;
    if (a.size() != b.size())
        return std::pair{0, height - 1};
    for (int y = 0; y < height; ++y)
        if (!std::equal(a.begin() + y * width, a.begin() + (y + 1) * width,
                        b.begin() + y * width)) {
            if (!rows)
                rows = {y, y};
            rows->second = y;
        }
    return rows;
}

TEST_F(LibretroCore, SelectDrawsTheCaptionOverTheFootOfThePictureAndTakesItAway)
{
    expectRetraces(0, captioned, "before the caption");
    front->padHeld.insert(RETRO_DEVICE_ID_JOYPAD_SELECT);
    front->run(); // retrace `captioned`, with its caption
    const auto rows = differingRows(front->picture, ref().kept.at(captioned));
    ASSERT_TRUE(rows.has_value());
    EXPECT_GT(rows->first, 120); // the lower half only, where subtitles stand
    EXPECT_LT(rows->second, 240);
    EXPECT_EQ(front->frameSound, ref().soundOf(captioned));
    front->padHeld.clear();
    front->run();
    EXPECT_NE(digest(front->picture), ref().pictures[captioned + 1]);
    front->keysHeld.insert(RETROK_c); // the key does the same
    expectRetraces(captioned + 2, 20, "captions off");
}

TEST_F(LibretroCore, TheCaptionsOptionTurnsThemOnAndOffAsItChanges)
{
    restart();
    front->variables["show_captions"] = "on";
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    for (std::size_t i = 0; i <= captioned; ++i)
        front->run();
    EXPECT_TRUE(differingRows(front->picture, ref().kept.at(captioned)).has_value());
    front->variables["show_captions"] = "off";
    front->variablesChanged = true;
    expectRetraces(captioned + 1, 20, "option off");
}

// The look option at crt: from the frame it is taken on, the frames are the offline crt picture of
// the same retrace (the picture stage on the offline run's screen, 4x: 1280x960, as `--look crt
// --scale 4` writes it), announced as the geometry; at sharp again they are the 320x240 retraces.
struct LookCase {
    const char* name;
    bool atLoad;    // asked before the game loads, else while it plays
    bool captions;  // on with the crt look: drawn over the tube's picture
    std::size_t at; // the retrace compared; 0 for the first caption's
};

void PrintTo(const LookCase& c, std::ostream* out)
{
    *out << c.name;
}

// The caption's glyphs as the sharp pixels of the captions' font, 4x4 blocks of white ink (at 4x),
// in the lower half of a 1280x960 picture: the crt look's own picture has none (its lines fall off
// from their middles).
int inkBlocks(const std::vector<uint32_t>& picture)
{
    int blocks = 0;
    for (int y = 480; y + 4 <= 960; y += 4)
        for (int x = 0; x + 4 <= 1280; x += 4) {
            bool ink = true;
            for (int dy = 0; dy < 4 && ink; ++dy)
                for (int dx = 0; dx < 4 && ink; ++dx)
                    ink = picture[static_cast<std::size_t>(y + dy) * 1280 + x + dx] == 0xffffff;
            blocks += ink;
        }
    return blocks;
}

class LibretroLook : public LibretroCore, public ::testing::WithParamInterface<LookCase> {
protected:
    // The offline crt picture of retrace `at`, packed as the core packs its frames.
    static std::vector<uint32_t> offlineCrt(std::size_t at)
    {
        picture::Stage stage(picture::Look::Crt, {320, 240}, {1280, 960});
        const std::vector<uint8_t> rgb = ref().screens.at(at).rgb(stage);
        std::vector<uint32_t> offline(rgb.size() / 3);
        for (std::size_t i = 0; i < offline.size(); ++i)
            offline[i] =
                uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
        return offline;
    }
};

TEST_P(LibretroLook, CrtFramesAreTheOfflineCrtPictureAndSharpComesBack)
{
    const LookCase& c = GetParam();
    const std::size_t at = c.at ? c.at : captioned;
    restart();
    if (c.atLoad)
        front->variables["show_look"] = "crt";
    if (c.captions)
        front->variables["show_captions"] = "on";
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    const retro_game_geometry loaded = front->avInfo().geometry;
    EXPECT_EQ(loaded.base_width, c.atLoad ? 1280u : 320u);
    EXPECT_EQ(loaded.base_height, c.atLoad ? 960u : 240u);
    // A look asked for later fits within what was announced.
    EXPECT_GE(loaded.max_width, 1280u);
    EXPECT_GE(loaded.max_height, 960u);
    EXPECT_FLOAT_EQ(loaded.aspect_ratio, 4.0f / 3.0f);
    for (std::size_t i = 0; i < at; ++i) {
        front->run();
        ASSERT_EQ(front->frameSound, ref().soundOf(i)) << i;
        ASSERT_EQ(front->width, c.atLoad ? 1280u : 320u) << i;
    }
    if (!c.atLoad) {
        front->variables["show_look"] = "crt";
        front->variablesChanged = true;
    }
    front->run();
    ASSERT_EQ(front->width, 1280u);
    ASSERT_EQ(front->height, 960u);
    EXPECT_EQ(front->frameSound, ref().soundOf(at));
    if (!c.atLoad) {
        ASSERT_TRUE(front->geometry.has_value());
        EXPECT_EQ(front->geometry->base_width, 1280u);
        EXPECT_EQ(front->geometry->base_height, 960u);
        EXPECT_FLOAT_EQ(front->geometry->aspect_ratio, 4.0f / 3.0f);
    }
    const std::vector<uint32_t> offline = offlineCrt(at);
    if (c.captions) {
        const auto rows = differingRows(front->picture, offline, 1280);
        ASSERT_TRUE(rows.has_value());
        EXPECT_GT(rows->first, 480); // the lower half only, as at sharp
        // Drawn after the look, as the window draws it over its picture.
        EXPECT_GT(inkBlocks(front->picture), 100);
        EXPECT_EQ(inkBlocks(offline), 0);
    } else {
        EXPECT_EQ(digest(front->picture), digest(offline));
    }

    front->variables["show_look"] = "sharp";
    front->variables["show_captions"] = "off";
    front->variablesChanged = true;
    expectRetraces(at + 1, 20, "sharp again");
    EXPECT_EQ(front->width, 320u);
    EXPECT_EQ(front->height, 240u);
    ASSERT_TRUE(front->geometry.has_value());
    EXPECT_EQ(front->geometry->base_width, 320u);
    EXPECT_EQ(front->geometry->base_height, 240u);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, LibretroLook,
    ::testing::Values(LookCase{"AskedBeforeTheGameLoads", true, false, kLookRetraces[0]},
                      LookCase{"AskedWhileItPlays", false, false, kLookRetraces[1]},
                      LookCase{"WithTheCaptionOverTheTubesPicture", false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames the front end runs without showing them (as run-ahead runs them) are handed over as
// duplicates, and the sound plays on; the first frame shown again is its own crt picture.
TEST_F(LibretroLook, FramesRunUnseenGetNoPictureAndTheNextShownIsItsOwn)
{
    restart();
    front->variables["show_look"] = "crt";
    ASSERT_TRUE(front->loadGame(fixture::contentOptions().dataPath));
    front->videoWanted = false;
    constexpr std::size_t kUnseen = kLookRetraces[0]; // a retrace the reference kept the screen of
    for (std::size_t i = 0; i < kUnseen; ++i) {
        front->run();
        ASSERT_EQ(front->frameSound, ref().soundOf(i)) << i;
    }
    EXPECT_EQ(front->pictures, static_cast<int>(kUnseen));
    EXPECT_TRUE(front->picture.empty()); // each a duplicate: no picture drawn
    front->videoWanted = true;
    front->run();
    ASSERT_EQ(front->width, 1280u);
    EXPECT_EQ(digest(front->picture), digest(offlineCrt(kUnseen)));
}

TEST_F(LibretroCore, EscapeEndsTheShowThroughTheFrontEnd)
{
    expectRetraces(0, 10, "before");
    EXPECT_FALSE(front->shutdownAsked);
    front->keysHeld.insert(RETROK_ESCAPE);
    front->run();
    EXPECT_TRUE(front->shutdownAsked);
}

TEST_F(LibretroCore, ResetStartsTheShowAgain)
{
    expectRetraces(0, 300, "before");
    front->reset();
    expectRetraces(0, 50, "after the reset");
}

TEST_F(LibretroCore, WithoutContentItPlaysTheContentBesideIt)
{
    // The build tree's core has the generated content in content/ beside it.
    restart();
    ASSERT_TRUE(front->loadGame(""));
    expectRetraces(0, 100, "no content");
    restart();
    EXPECT_FALSE(front->loadGame(std::string(SHOW_BINARY_DIR) + "/no-such-folder/data"));
}

TEST(LibretroClock, At60HzTheFramesAreTheOffline60HzRetraces)
{
    const Reference r = offlineReference({DisplayRate::Kind::Fixed, 6000}, 700);
    const auto expect60 = [&](LibretroFrontEnd& front, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            front.run();
            ASSERT_EQ(digest(front.picture), r.pictures[i]) << i;
            ASSERT_EQ(front.frameSound, r.soundOf(i)) << i;
        }
    };
    {
        LibretroFrontEnd front(kCore);
        front.variables["show_display_clock"] = "60 Hz";
        ASSERT_TRUE(front.loadGame(fixture::contentOptions().dataPath));
        EXPECT_DOUBLE_EQ(front.avInfo().timing.fps, 60.0);
        expect60(front, 600);
    }
    // Asked for while the show plays, the clock comes with a restart, which announces it.
    LibretroFrontEnd front(kCore);
    ASSERT_TRUE(front.loadGame(fixture::contentOptions().dataPath));
    for (int i = 0; i < 20; ++i)
        front.run();
    front.variables["show_display_clock"] = "60 Hz";
    front.variablesChanged = true;
    front.run();
    EXPECT_FALSE(front.announced.has_value());
    front.reset();
    ASSERT_TRUE(front.announced.has_value());
    EXPECT_DOUBLE_EQ(front.announced->timing.fps, 60.0);
    EXPECT_DOUBLE_EQ(front.avInfo().timing.fps, 60.0);
    expect60(front, 100);
}

} // namespace
} // namespace show
