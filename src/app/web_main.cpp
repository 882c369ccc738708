// app/web_main.cpp - the program on a web page: the page calls show_play with the options its
// URL parameters give, and the show plays on the web front end until it ends; show_is_module
// tells it whether the visitor's own module is one at all.
#include "app/module_check.h"
#include "app/options.h"
#include "captions/captions.h"
#include "frontends/viewer.h"
#include "frontends/web_front_end.h"
#include "live/live_run.h"
#include "music/module_loader.h"
#include "show/show.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// Plays the show on the page: `argsText` holds the native program's options, one a line, and
// `storedSettings` the viewer's settings as the page kept them. Returns its exit status once
// it has ended; a failure's one line goes to the page.
extern "C" EMSCRIPTEN_KEEPALIVE int show_play(const char* argsText, const char* storedSettings)
{
    using namespace show;
    std::vector<std::string> args;
    std::string text = argsText ? argsText : "";
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        args.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.error.empty()) {
        frontends::WebFrontEnd::showError("show: " + parsed.error);
        return 2;
    }
    frontends::WebFrontEnd::sendCaptionTexts(captions::englishCaptions());
    // What the visitor chose last time (the page's local storage), but what its URL asks for.
    const frontends::ViewerSettings settings =
        frontends::withAsked(frontends::parseViewerSettings(storedSettings ? storedSettings : ""),
                             {.volume = parsed.options.volume,
                              .captions = parsed.options.captions,
                              .fullScreen = false});
    frontends::WebFrontEnd frontEnd(settings);
    frontEnd.sendChapters();
    live::LiveCore core(frontEnd);
    if (const std::string warning = moduleWarningLine(parsed.options); !warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());
    int status = 1;
    try {
        status = live::runLive(
            core, parsed.options,
            [&](platform::Machine& machine, Show& theShow) {
                frontEnd.setShow(&machine, &theShow);
            },
            /*oneThread=*/true);
    } catch (const std::exception& e) {
        frontends::WebFrontEnd::showError(std::string("show: ") + e.what());
    }
    frontEnd.setShow(nullptr, nullptr);
    return status;
}

// The binding table, the kinds of input and the constants the page needs, handed over at once.
extern "C" EMSCRIPTEN_KEEPALIVE void show_describe()
{
    show::frontends::WebFrontEnd::sendViewerTable();
}

// The tick a start= of the page's URL names (a tick, sN or a time), or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int show_start_tick(const char* text)
{
    const std::optional<uint32_t> tick = show::parseStart(text ? text : "");
    return tick ? static_cast<int>(*tick) : -1;
}

// 1 when the file at `path` (in the page's file system) is a music module, else 0: the show
// plays any bytes, silent where they are no module, and the page says so. A module with a
// signature the player does not know counts as one: it plays it (as 15 samples) and says so.
extern "C" EMSCRIPTEN_KEEPALIVE int show_is_module(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        uint8_t chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return show::music::readingOf(bytes) != show::music::ModuleReading::NoModule ? 1 : 0;
}
