// libretro/libretro_api.cpp - the libretro entry points of show_libretro: what a libretro front
// end (RetroArch, Kodi's game add-on) loads and calls.
// Owns: the one core of the loaded library (libretro's API has no handle: a front end loads a
// core's library once per core it runs, and every entry point is a plain function), its front
// end's callbacks, and the session of the game loaded. Content is the show's "data" file (its
// module "eek2.mod" beside it); without content the core plays the content installed with it.
#include "captions/captions.h"
#include "core/build_version.h"
#include "libretro/bindings.h"
#include "libretro/core_session.h"
#include "picture/picture_stage.h"
#include "show/show.h"

#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

namespace fs = std::filesystem;
using show::libretro::CoreSession;

constexpr const char* kCaptionsKey = "show_captions";
constexpr const char* kClockKey = "show_display_clock";
constexpr const char* kClock60 = "60 Hz";
constexpr const char* kLookKey = "show_look";

struct Core {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;
    retro_log_printf_t log = nullptr;
    show::Options options; // of the game loaded (for a reset)
    std::unique_ptr<CoreSession> session;
    bool shutdownAsked = false;
    bool keyframeFailureLogged = false; // the session's, said once
};

// The one core this library is (see the file's head), made by the front end's first call.
std::unique_ptr<Core> theCore;

void logLine(retro_log_level level, const std::string& line)
{
    if (theCore && theCore->log)
        theCore->log(level, "[show] %s\n", line.c_str());
    else
        std::fprintf(stderr, "[show] %s\n", line.c_str());
}

const char* variable(const char* key)
{
    retro_variable v{key, nullptr};
    if (theCore->environment && theCore->environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v))
        return v.value;
    return nullptr;
}

bool captionsAsked()
{
    const char* value = variable(kCaptionsKey);
    return value && std::strcmp(value, "on") == 0;
}

// Sharp or crt: a front end scales the frames itself, so a smooth picture of a fixed size would
// only be scaled again.
show::picture::Look lookAsked()
{
    const char* value = variable(kLookKey);
    return value && show::picture::parseLook(value) == show::picture::Look::Crt
               ? show::picture::Look::Crt
               : show::picture::Look::Sharp;
}

show::DisplayRate clockAsked()
{
    const char* value = variable(kClockKey);
    if (value && std::strcmp(value, kClock60) == 0)
        return {show::DisplayRate::Kind::Fixed, 6000};
    return {show::DisplayRate::Kind::Registers, 0};
}

// This library's own file, for the content installed beside it.
fs::path libraryPath()
{
#ifdef _WIN32
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&libraryPath), &self))
        return {};
    std::wstring name(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(self, name.data(), static_cast<DWORD>(name.size()));
    name.resize(n);
    return fs::path(name);
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryPath), &info) == 0 || !info.dli_fname)
        return {};
    return fs::path(info.dli_fname);
#endif
}

// Without content: the show's files beside the library (the Windows archive's folder), in a
// content/ folder beside it (a build tree), in a show/ folder of the front end's system folder
// (where a user puts them for a front end's own cores folder), or where the programs' content
// is installed.
bool useInstalledContent(show::Options& options)
{
    const fs::path dir = libraryPath().parent_path();
    std::vector<fs::path> places = {dir, dir / "content"};
    const char* system = nullptr;
    if (theCore->environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system) && system && *system)
        places.push_back(fs::path(system) / "show");
#ifdef SHOW_LIBRETRO_CONTENT_DIR
    places.emplace_back(SHOW_LIBRETRO_CONTENT_DIR);
#endif
    for (const fs::path& place : places) {
        std::error_code error;
        if (!fs::is_regular_file(place / show::Show::DataFileName, error))
            continue;
        options.dataPath = (place / show::Show::DataFileName).string();
        options.modulePath = (place / "eek2.mod").string();
        return true;
    }
    return false;
}

bool startSession()
{
    Core& core = *theCore;
    core.options.displayRate = clockAsked();
    try {
        core.session = std::make_unique<CoreSession>(core.options);
        core.keyframeFailureLogged = false;
    } catch (const std::exception& e) {
        logLine(RETRO_LOG_ERROR, e.what());
        return false;
    }
    core.session->setCaptions(captionsAsked());
    core.session->setLook(lookAsked());
    return true;
}

unsigned heldControls()
{
    Core& core = *theCore;
    unsigned mask = 0;
    for (const auto& b : show::libretro::kBindings) {
        const bool pad = b.padButton >= 0 && core.inputState(0, RETRO_DEVICE_JOYPAD, 0,
                                                             static_cast<unsigned>(b.padButton));
        const bool key = b.key >= 0 &&
                         core.inputState(0, RETRO_DEVICE_KEYBOARD, 0, static_cast<unsigned>(b.key));
        if (pad || key)
            mask |= show::libretro::bit(b.control);
    }
    return mask;
}

void describeInput()
{
    std::vector<retro_input_descriptor> descriptors;
    for (const auto& b : show::libretro::kBindings)
        if (b.padButton >= 0)
            descriptors.push_back(
                {0, RETRO_DEVICE_JOYPAD, 0, static_cast<unsigned>(b.padButton), b.description});
    descriptors.push_back({0, 0, 0, 0, nullptr});
    theCore->environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors.data());
}

} // namespace

extern "C" {

RETRO_API unsigned retro_api_version(void)
{
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t environment)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    theCore->environment = environment;
    static const retro_variable variables[] = {
        {kCaptionsKey, "Captions of the text pages; off|on"},
        {kClockKey, "Display clock (from a restart); 59.71 Hz (the registers)|60 Hz"},
        {kLookKey, "Look (crt: a tube's picture, 1280x960); sharp|crt"},
        {nullptr, nullptr},
    };
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(variables));
    bool noGame = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    retro_log_callback log{};
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log))
        theCore->log = log.log;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t f)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    theCore->video = f;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t f)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    theCore->audioBatch = f;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t f)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    theCore->inputPoll = f;
}
RETRO_API void retro_set_input_state(retro_input_state_t f)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    theCore->inputState = f;
}

RETRO_API void retro_init(void)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
}

// The callbacks stay: a front end may set them before retro_init as well as after it.
RETRO_API void retro_deinit(void)
{
    if (theCore) {
        theCore->session.reset();
        theCore->shutdownAsked = false;
    }
}

RETRO_API void retro_get_system_info(retro_system_info* info)
{
    std::memset(info, 0, sizeof *info);
    info->library_name = "show";
    info->library_version = SHOW_VERSION;
    // The pictures file is named "data", with no extension.
    info->valid_extensions = "";
    info->need_fullpath = true;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info)
{
    std::memset(info, 0, sizeof *info);
    const CoreSession* session = theCore ? theCore->session.get() : nullptr;
    // The largest frame of any look, so that a look asked for later needs only SET_GEOMETRY.
    info->geometry.base_width = session ? session->pictureWidth() : show::libretro::kPictureWidth;
    info->geometry.base_height =
        session ? session->pictureHeight() : show::libretro::kPictureHeight;
    info->geometry.max_width = show::libretro::kPictureWidth * show::libretro::kCrtScale;
    info->geometry.max_height = show::libretro::kPictureHeight * show::libretro::kCrtScale;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = session ? session->framesPerSecond() : 25175000.0 / 421600.0;
    info->timing.sample_rate = session ? session->sampleRate() : 48000.0;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

// The show starts again, at the display clock the core option now asks for: a new clock is
// announced to the front end (RetroArch then paces itself and its sound to it).
RETRO_API void retro_reset(void)
{
    if (!theCore || !theCore->session)
        return;
    const double fps = theCore->session->framesPerSecond();
    theCore->session.reset();
    if (!startSession() || theCore->session->framesPerSecond() == fps)
        return;
    retro_system_av_info info{};
    retro_get_system_av_info(&info);
    theCore->environment(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &info);
}

RETRO_API bool retro_load_game(const retro_game_info* game)
{
    if (!theCore)
        theCore = std::make_unique<Core>();
    Core& core = *theCore;
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!core.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        logLine(RETRO_LOG_ERROR, "the front end cannot show XRGB8888 pictures");
        return false;
    }
    core.options = show::Options{};
    if (game && game->path && *game->path) {
        const fs::path data = game->path;
        core.options.dataPath = data.string();
        core.options.modulePath = (data.parent_path() / "eek2.mod").string();
    } else if (!useInstalledContent(core.options)) {
        logLine(RETRO_LOG_ERROR, "no content given and none installed with the core");
        return false;
    }
    describeInput();
    return startSession();
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t)
{
    return false;
}

RETRO_API void retro_unload_game(void)
{
    if (theCore)
        theCore->session.reset();
}

RETRO_API unsigned retro_get_region(void)
{
    return RETRO_REGION_NTSC;
}

RETRO_API void retro_run(void)
{
    Core& core = *theCore;
    core.inputPoll();
    bool updated = false;
    CoreSession& session = *core.session;
    if (core.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
        session.setCaptions(captionsAsked());
        if (const auto look = lookAsked(); look != session.look()) {
            session.setLook(look);
            retro_system_av_info info{};
            retro_get_system_av_info(&info);
            core.environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &info.geometry);
        }
    }
    session.runFrame(heldControls());
    if (!session.keyframeFailure().empty() && !core.keyframeFailureLogged) {
        core.keyframeFailureLogged = true;
        logLine(RETRO_LOG_WARN, session.keyframeFailure());
    }
    if (session.quitAsked() && !core.shutdownAsked) {
        core.shutdownAsked = true;
        core.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
    const auto width = static_cast<unsigned>(session.pictureWidth());
    const auto height = static_cast<unsigned>(session.pictureHeight());
    // Frames the front end runs without showing them (run-ahead's, fast-forward's) get no
    // picture: a look's is drawn only for a frame that is shown.
    int wanted = 3;
    if (core.environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &wanted) && !(wanted & 1))
        core.video(nullptr, width, height, width * sizeof(uint32_t));
    else
        core.video(session.picture().data(), width, height, width * sizeof(uint32_t));
    const auto sound = session.sound();
    // The front end may take less than it is given at a time.
    for (std::size_t done = 0; done < sound.size() / 2;) {
        const std::size_t taken = core.audioBatch(sound.data() + done * 2, sound.size() / 2 - done);
        if (taken == 0)
            break;
        done += taken;
    }
}

RETRO_API size_t retro_serialize_size(void)
{
    return theCore && theCore->session ? theCore->session->stateSize() : 0;
}

RETRO_API bool retro_serialize(void* data, size_t size)
{
    if (!theCore || !theCore->session)
        return false;
    return theCore->session->saveState({static_cast<uint8_t*>(data), size});
}

RETRO_API bool retro_unserialize(const void* data, size_t size)
{
    if (!theCore || !theCore->session)
        return false;
    return theCore->session->loadState({static_cast<const uint8_t*>(data), size});
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API void* retro_get_memory_data(unsigned)
{
    return nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned)
{
    return 0;
}

} // extern "C"
