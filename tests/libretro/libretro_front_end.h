// tests/libretro/libretro_front_end.h - the tests' own libretro front end: it loads a core's
// library (dlopen, or LoadLibrary in the Windows build), answers its environment calls (pixel
// format, core options, no-game support, geometry, shutdown), keeps the frames' pictures and sound,
// and holds down the buttons and keys a test asks for, one retro_run at a time.
#pragma once

#include <libretro.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace show::testing {

// Wraps one core from loading to unloading. The constructor resolves the core's functions, hands
// it the static callbacks and initialises it; a test then calls loadGame and run. While a call
// into the core is under way, the core calls back into environment, video, audioSample, audioBatch
// and inputState, which reach this object through current and read or fill its public fields. A
// test therefore sets variables, padHeld and keysHeld before run, and reads picture, frameSound
// and the counters after it.
class LibretroFrontEnd {
public:
    explicit LibretroFrontEnd(const std::string& corePath)
    {
#ifdef _WIN32
        library = LoadLibraryA(corePath.c_str());
        if (!library)
            throw std::runtime_error("LoadLibrary failed: " + corePath);
#else
        // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, not in the
        // middle of a frame. RTLD_LOCAL keeps the core's symbols from resolving those of libraries
        // loaded later.
        library = dlopen(corePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
#endif
        load(api.init, "retro_init");
        load(api.deinit, "retro_deinit");
        load(api.apiVersion, "retro_api_version");
        load(api.setEnvironment, "retro_set_environment");
        load(api.setVideo, "retro_set_video_refresh");
        load(api.setAudio, "retro_set_audio_sample");
        load(api.setAudioBatch, "retro_set_audio_sample_batch");
        load(api.setInputPoll, "retro_set_input_poll");
        load(api.setInputState, "retro_set_input_state");
        load(api.systemInfo, "retro_get_system_info");
        load(api.avInfo, "retro_get_system_av_info");
        load(api.loadGame, "retro_load_game");
        load(api.unloadGame, "retro_unload_game");
        load(api.run, "retro_run");
        load(api.reset, "retro_reset");
        load(api.serializeSize, "retro_serialize_size");
        load(api.serialize, "retro_serialize");
        load(api.unserialize, "retro_unserialize");
        // Must come before setEnvironment: a core may call the environment callback from inside
        // it, and environment dereferences current at once.
        current = this;
        api.setEnvironment(&environment);
        api.setVideo(&video);
        api.setAudio(&audioSample);
        api.setAudioBatch(&audioBatch);
        api.setInputPoll(&inputPoll);
        api.setInputState(&inputState);
        api.init();
    }
    // The order matters: the game goes before the core is deinitialised, current stays set through
    // both calls because the core may still call back, and the library is closed last, since the
    // pointers in api lead into it.
    ~LibretroFrontEnd()
    {
        if (loaded)
            api.unloadGame();
        api.deinit();
        current = nullptr;
#ifdef _WIN32
        FreeLibrary(library);
#else
        dlclose(library);
#endif
    }
    // A copy would deinitialise the core and close the library a second time.
    LibretroFrontEnd(const LibretroFrontEnd&) = delete;
    LibretroFrontEnd& operator=(const LibretroFrontEnd&) = delete;

    // An empty path loads no content (the core plays what is installed with it).
    bool loadGame(const std::string& path)
    {
        retro_game_info game{};
        game.path = path.c_str();
        // Only the path is passed; the data pointer and size stay zero, so the core has to open
        // the file itself. The result also decides whether the destructor calls unloadGame.
        loaded = api.loadGame(path.empty() ? nullptr : &game);
        return loaded;
    }
    retro_system_av_info avInfo() const
    {
        retro_system_av_info info{};
        api.avInfo(&info);
        return info;
    }
    retro_system_info systemInfo() const
    {
        // The strings in the result are pointers owned by the core, so copy them if they must
        // outlive this object.
        retro_system_info info{};
        api.systemInfo(&info);
        return info;
    }
    // One frame: the picture (0x00RRGGBB) and this frame's sound are kept.
    void run()
    {
        // Cleared before the call, because the audio callbacks append while the core runs. The
        // sound stays readable until the next run.
        frameSound.clear();
        api.run();
        ++framesRun;
    }
    std::vector<uint8_t> serialize() const
    {
        // The size is asked for on each call, so a state that changes size between frames still
        // gets a buffer that fits.
        std::vector<uint8_t> state(api.serializeSize());
        if (!api.serialize(state.data(), state.size()))
            throw std::runtime_error("retro_serialize failed");
        return state;
    }
    bool unserialize(const std::vector<uint8_t>& state)
    {
        // A refused state comes back as false, whereas serialize throws.
        return api.unserialize(state.data(), state.size());
    }
    std::size_t serializeSize() const
    {
        return api.serializeSize();
    }
    void reset()
    {
        api.reset();
    }

    // The core's entry points, public so that a test can call one directly. Once the constructor
    // has returned none is null, as load throws on a missing symbol.
    struct Api {
        void (*init)() = nullptr;
        void (*deinit)() = nullptr;
        unsigned (*apiVersion)() = nullptr;
        void (*setEnvironment)(retro_environment_t) = nullptr;
        void (*setVideo)(retro_video_refresh_t) = nullptr;
        void (*setAudio)(retro_audio_sample_t) = nullptr;
        void (*setAudioBatch)(retro_audio_sample_batch_t) = nullptr;
        void (*setInputPoll)(retro_input_poll_t) = nullptr;
        void (*setInputState)(retro_input_state_t) = nullptr;
        void (*systemInfo)(retro_system_info*) = nullptr;
        void (*avInfo)(retro_system_av_info*) = nullptr;
        bool (*loadGame)(const retro_game_info*) = nullptr;
        void (*unloadGame)() = nullptr;
        void (*run)() = nullptr;
        void (*reset)() = nullptr;
        size_t (*serializeSize)() = nullptr;
        bool (*serialize)(void*, size_t) = nullptr;
        bool (*unserialize)(const void*, size_t) = nullptr;
    } api;

    // What the core gave.
    std::vector<uint32_t> picture; // the last frame's, packed to its width
    unsigned width = 0, height = 0;
    std::vector<int16_t> frameSound; // this frame's, interleaved stereo
    uint64_t framesRun = 0;
    // Counts video callbacks, including duplicates that carry no pixels, while framesRun counts
    // calls of run.
    int pictures = 0;
    // Starts at libretro's default, which holds until the core sets another format.
    retro_pixel_format pixelFormat = RETRO_PIXEL_FORMAT_0RGB1555;
    bool shutdownAsked = false;
    std::optional<retro_system_av_info> announced;        // by SET_SYSTEM_AV_INFO
    std::optional<retro_game_geometry> geometry;          // by SET_GEOMETRY, the last
    std::map<std::string, std::string> declaredVariables; // key -> "Description; a|b"
    std::vector<retro_input_descriptor> descriptors;

    // What the test sets: core options' values, and what is held down now.
    std::map<std::string, std::string> variables;
    // A test sets this along with variables; the core's next update query reads it and clears it.
    bool variablesChanged = false;
    bool videoWanted = true;     // false: the frames are run, not shown (as run-ahead runs them)
    std::set<unsigned> padHeld;  // RETRO_DEVICE_ID_JOYPAD_*
    std::set<unsigned> keysHeld; // RETROK_*

private:
    // F is deduced from the Api member passed in, so the symbol takes exactly the type declared
    // there. Nothing checks that type against the core's own.
    template <typename F>
    void load(F& f, const char* name)
    {
#ifdef _WIN32
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
#else
        f = reinterpret_cast<F>(dlsym(library, name));
#endif
        if (!f)
            throw std::runtime_error(std::string("the core has no ") + name);
    }

    // libretro's callbacks carry no pointer of the caller's: they reach the front end that is
    // running the core, one at a time, through this.
    static inline LibretroFrontEnd* current = nullptr;

    static bool environment(unsigned cmd, void* data)
    {
        LibretroFrontEnd& f = *current;
        switch (cmd) {
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            f.pixelFormat = *static_cast<const retro_pixel_format*>(data);
            return true;
        // The list ends at a null key. Declaring a key again replaces its text.
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v)
                f.declaredVariables[v->key] = v->value;
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = f.variables.find(v->key);
            // The core gets a pointer into the string held in variables, which stays good until
            // the test changes or erases that entry.
            v->value = it == f.variables.end() ? nullptr : it->second.c_str();
            return it != f.variables.end();
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = f.variablesChanged;
            f.variablesChanged = false;
            return true;
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
            return true;
        // The list ends at a null description. Descriptors from a further call are added after the
        // earlier ones.
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d)
                f.descriptors.push_back(*d);
            return true;
        case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
            f.announced = *static_cast<const retro_system_av_info*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_GEOMETRY:
            f.geometry = *static_cast<const retro_game_geometry*>(data);
            return true;
        case RETRO_ENVIRONMENT_SHUTDOWN:
            f.shutdownAsked = true;
            return true;
        // Bit 0 asks for video and bit 1 for audio: 3 is both, 2 is sound alone.
        case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
            *static_cast<int*>(data) = f.videoWanted ? 3 : 2; // sound always
            return true;
        // False tells the core that the command is not supported, so it has to do without.
        default:
            return false;
        }
    }
    static void video(const void* data, unsigned w, unsigned h, size_t pitch)
    {
        LibretroFrontEnd& f = *current;
        ++f.pictures;
        // The duplicate has been counted already; picture, width and height keep the last real
        // frame.
        if (!data)
            return; // a duplicate frame
        f.width = w;
        f.height = h;
        f.picture.resize(static_cast<std::size_t>(w) * h);
        // Rows are copied one by one because pitch is in bytes and may exceed the row. With w 320
        // and pitch 1536, row 1 is read from byte 1536 and written at pixel 320. Each pixel is
        // taken as four bytes, whatever pixelFormat holds.
        for (unsigned y = 0; y < h; ++y)
            std::memcpy(&f.picture[static_cast<std::size_t>(y) * w],
                        static_cast<const uint8_t*>(data) + y * pitch, w * sizeof(uint32_t));
    }
    static void audioSample(int16_t left, int16_t right)
    {
        current->frameSound.push_back(left);
        current->frameSound.push_back(right);
    }
    static size_t audioBatch(const int16_t* data, size_t frames)
    {
        // A frame is two samples, left then right, so 800 frames add 1600 entries. Returning
        // frames tells the core that the whole batch was taken.
        current->frameSound.insert(current->frameSound.end(), data, data + frames * 2);
        return frames;
    }
    // Nothing to gather: inputState reads the held sets directly.
    static void inputPoll() {}
    // Only port 0 has anything plugged in. The unnamed parameter is the index, which buttons and
    // keys do not need.
    static int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id)
    {
        if (port != 0)
            return 0;
        if (device == RETRO_DEVICE_JOYPAD)
            return current->padHeld.count(id) ? 1 : 0;
        if (device == RETRO_DEVICE_KEYBOARD)
            return current->keysHeld.count(id) ? 1 : 0;
        return 0;
    }

#ifdef _WIN32
    HMODULE library = nullptr;
#else
    void* library = nullptr;
#endif
    bool loaded = false;
};

} // namespace show::testing
