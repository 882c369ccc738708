// The music's cost: the player and the card's mixing rendering 48 kHz stereo, in seconds of
// audio per CPU second, on the ProTracker modules of Debian's tecnoballz-data package, beside
// libxmp and libopenmpt rendering the same modules at 48 kHz stereo with linear interpolation.
#include "music/music.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace show;

// The benchmarks take the arguments 0 to 13 as indexes into the sorted module list.
constexpr int kModuleCount = 14;
constexpr std::size_t kSecondFrames = platform::kAudioRateHz;

// BM_ShowMusic opens the module through its path, while the two libraries load it from bytes.
struct ModuleFile {
    std::string path;
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<ModuleFile> modules()
{
    std::vector<ModuleFile> found;
    std::error_code error;
    // With the error code, a directory that cannot be opened yields an empty list instead of an
    // exception, and pick then skips the benchmark.
    for (const auto& entry :
         std::filesystem::directory_iterator("/usr/share/games/tecnoballz/musics", error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        // The four-character tag sits at offset 1080. The size test must come first, as it keeps
        // the iterators within the file.
        if (bytes.size() > 1084 &&
            std::string(bytes.begin() + 1080, bytes.begin() + 1084) == "M.K.")
            found.push_back(
                {entry.path().string(), entry.path().filename().string(), std::move(bytes)});
    }
    // Directory order is unspecified; sorting by name makes an index mean the same module in all
    // three benchmarks.
    std::sort(found.begin(), found.end(),
              [](const ModuleFile& a, const ModuleFile& b) { return a.name < b.name; });
    return found;
}

// Loads the module that the benchmark's argument selects. On false the state is already marked as
// skipped, and the caller must return without entering its timing loop.
bool pick(benchmark::State& state, ModuleFile& out)
{
    auto all = modules();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= all.size()) {
        state.SkipWithError("tecnoballz-data is not installed");
        return false;
    }
    out = std::move(all[index]);
    state.SetLabel(out.name);
    return true;
}

void report(benchmark::State& state, std::size_t framesPerIteration)
{
    // Frames over the sample rate are seconds of audio, and kIsRate divides them by the CPU time:
    // 200 iterations of one second each in 0.5 CPU seconds show as 400.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * framesPerIteration) / platform::kAudioRateHz,
        benchmark::Counter::kIsRate);
}

// The show's way: the card's timer interrupt runs the player inside renderAudio.
void BM_ShowMusic(benchmark::State& state)
{
    ModuleFile module;
    if (!pick(state, module))
        return;
    platform::OfflineHost host;
    platform::Machine machine(host);
    platform::WavetableCard card(machine);
    // The card, its environment setting and the module's file name are all in place before the
    // detection and startMusic below.
    machine.attachCard(&card, &card);
    machine.environment = platform::Environment({"ULTRASND=220,1,1,11,5"});
    // The player's fixed file name is mapped to the chosen module, so the show's own loading path
    // is used.
    machine.dos.mapName(music::PatternPlayer::ModuleFileName, module.path);
    music::Music music(machine);
    music.glue.detectSoundCard();
    music.glue.cardTimerCount = 253;
    music.glue.startMusic();
    std::vector<int16_t> audio(kSecondFrames * 2);
    for (auto _ : state) {
        // The length is in stereo frames, so the buffer holds two samples for each.
        card.renderAudio(audio.data(), kSecondFrames);
        benchmark::DoNotOptimize(audio.data());
    }
    report(state, kSecondFrames);
}

void BM_Libxmp(benchmark::State& state)
{
    ModuleFile module;
    if (!pick(state, module))
        return;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.bytes.data(),
                                    static_cast<long>(module.bytes.size())) != 0) {
        state.SkipWithError("libxmp cannot load it");
        xmp_free_context(context);
        return;
    }
    xmp_start_player(context, platform::kAudioRateHz, 0);
    // Set after xmp_start_player because libxmp accepts this setting only while the player is
    // running.
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    std::vector<int16_t> audio(kSecondFrames * 2);
    for (auto _ : state) {
        // This size is in bytes, four for each stereo frame. The final 0 turns loop checking off,
        // so a short module keeps playing however many iterations run.
        xmp_play_buffer(context, audio.data(), static_cast<int>(audio.size() * sizeof(int16_t)), 0);
        benchmark::DoNotOptimize(audio.data());
    }
    // Teardown runs in reverse of the setup: player, module, then context.
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    report(state, kSecondFrames);
}

void BM_Libopenmpt(benchmark::State& state)
{
    ModuleFile module;
    if (!pick(state, module))
        return;
    openmpt_module* mod =
        openmpt_module_create_from_memory2(module.bytes.data(), module.bytes.size(), nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
        state.SkipWithError("libopenmpt cannot load it");
        return;
    }
    // Repeats for ever; otherwise a module that ended would leave later iterations with nothing to
    // render.
    openmpt_module_set_repeat_count(mod, -1);
    // A filter length of 2 is linear interpolation, matching the libxmp setting.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    std::vector<int16_t> audio(kSecondFrames * 2);
    for (auto _ : state) {
        openmpt_module_read_interleaved_stereo(mod, platform::kAudioRateHz, kSecondFrames,
                                               audio.data());
        benchmark::DoNotOptimize(audio.data());
    }
    openmpt_module_destroy(mod);
    report(state, kSecondFrames);
}

// DenseRange includes both ends, hence the - 1.
BENCHMARK(BM_ShowMusic)->DenseRange(0, kModuleCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxmp)->DenseRange(0, kModuleCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libopenmpt)->DenseRange(0, kModuleCount - 1)->Unit(benchmark::kMillisecond);

} // namespace
