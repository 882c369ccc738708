/*
 * Holds the command-line options as rows of one constant table, each with its names, argument,
 * section, help text and a small function that stores the value. findOption picks a row by name,
 * and its function returns an empty string when it accepts the text, or else the message to show.
 * The help text and the man page are built from the same rows, each filtering the table once per
 * section, so a new row appears in both without further work. The table is never written to: the
 * functions change only the OptionTarget they are given.
 */
#include "app/option_table.h"

#include "export/frame_writers.h"
#include "export/output_formats.h"
#include "picture/picture_stage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace show {

namespace {

// Reads a comma-separated list and adds its numbers to `out`, which is not cleared first. On a bad
// item it returns false at once, and the numbers before it stay in `out`. For "100,2500" the first
// round takes "100" and moves pos to 4, and the second finds no comma, takes "2500" and stops.
bool parseTicks(const std::string& text, std::vector<uint32_t>& out)
{
    std::size_t pos = 0;
    // The test is <= so that a comma at the very end still gets a round: in "100," pos becomes 4,
    // the text's size, and the empty item there is refused. An empty text is refused the same way.
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // from_chars stops at the first character it can't use, so only an end pointer at the
        // item's end proves that the whole item was a number: "12x" fails here. It takes no
        // leading space or sign for an unsigned value, and a number too large for 32 bits comes
        // back as an error.
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            return false;
        out.push_back(value);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return !out.empty();
}

using Section = OptionSection;
using Target = OptionTarget;
using Text = const std::string&;
// Bits that a row joins with |, so that one option can belong to several ways of running; --start,
// for one, carries all three.
constexpr unsigned kWindow = applies::Window;
constexpr unsigned kExport = applies::Export;
constexpr unsigned kPage = applies::Page;

// In the order --help and the man page list them, section by section.
constexpr std::array kOptions = std::to_array<OptionRow>({
    {"--data", "", "FILE", Section::Viewing, kWindow | kExport,
     "the pictures file (default: data)",
     [](Target& t, Text v) {
         // A path is stored as typed. When main looks for installed content it leaves a path with
         // a folder in it alone, and may replace a bare name such as the default.
         t.options.dataPath = v;
         return std::string();
     }},
    {"--module", "", "FILE", Section::Viewing, kWindow | kExport,
     "the music module (default: eek2.mod)",
     [](Target& t, Text v) {
         t.options.modulePath = v;
         return std::string();
     }},
    {"--start", "", "T", Section::Viewing, kWindow | kExport | kPage,
     "begin at tick T, at the start of scene N with sN (s14), or at a time of the show "
     "(1:02.5, 90s, 1:00), in exactly the state the show has there",
     [](Target& t, Text v) {
         // The text itself is kept, and parseStart serves here only as the check, its result being
         // dropped. --end differs: it stores the tick.
         t.options.start = v;
         return parseStart(v) ? std::string()
                              : std::string("--start takes a tick 0..11000, sN for scene N "
                                            "(0..48) or a time such as 1:02.5 or 90s (up to "
                                            "2:57.6)");
     }},
    {"--paused", "", "", Section::Viewing, kWindow | kPage,
     "open paused at the start tick, with its picture on screen",
     [](Target& t, Text) {
         t.options.startPaused = true;
         return std::string();
     }},
    {"--loop", "", "", Section::Viewing, kWindow | kPage,
     "start the show again after its last tick instead of ending",
     [](Target& t, Text) {
         t.options.loop = true;
         return std::string();
     }},
    {"--captions", "", "", Section::Viewing, kWindow | kPage,
     "show the English captions of the Finnish text pages (C toggles)",
     [](Target& t, Text) {
         t.options.captions = true;
         return std::string();
     }},
    {"--fullscreen", "", "", Section::Viewing, kWindow, "play full screen",
     [](Target& t, Text) {
         t.options.fullscreen = true;
         return std::string();
     }},
    {"--scale", "", "N", Section::Viewing, kWindow | kExport | kPage,
     "window size N x 320x240 (default 3); with --render, --frames and --storyboard, the "
     "pictures N times 320x240 (a storyboard's cells N times 80x60) in the look asked for "
     "(default 4 for .mp4, .mkv and for --look crt, 1 for the others)",
     [](Target& t, Text v) {
         uint32_t n = 0;
         // Zero has to stay refused: main reads a scale of 0 as "not given" and then picks 3 for
         // the window, or a default that depends on the look and the kind of output.
         if (!parseNumber(v, n) || n < 1 || n > 16)
             return std::string("--scale takes a whole number 1..16");
         t.options.scale = static_cast<int>(n);
         return std::string();
     }},
    {"--look", "", "L", Section::Viewing, kWindow | kExport | kPage,
     "how the picture is drawn at its size, live and offline: sharp (the default: square "
     "pixels, whole multiples where one fills nine tenths of the window, else scaled as "
     "smooth), smooth (fills any size: nearest neighbour up to a whole multiple, then a linear "
     "filter down) or crt (a colour tube's lines, beam, aperture grille and glow; from 3x, "
     "smooth below; V cycles them in the window)",
     [](Target& t, Text v) {
         const auto look = picture::parseLook(v);
         if (!look)
             return "--look takes " + std::string(picture::kLookNames);
         t.options.look = *look;
         return std::string();
     }},
    {"--smooth", "", "", Section::Viewing, kWindow | kExport, "the same as --look smooth",
     [](Target& t, Text) {
         // Writes the same field as --look, so whichever of the two is applied last decides the
         // look.
         t.options.look = picture::Look::Smooth;
         return std::string();
     }},
    {"--whole-multiples", "", "", Section::Viewing, kWindow,
     "the window's picture at whole multiples only (W toggles)",
     [](Target& t, Text) {
         t.options.wholeMultiples = true;
         return std::string();
     }},
    {"--crt-curvature", "", "", Section::Viewing, kWindow | kExport,
     "with --look crt: the tube's bulging face and darker corners",
     [](Target& t, Text) {
         // Sets both effects together but leaves the look as it is, so on its own this option does
         // not switch to crt.
         t.options.crt = {.curvature = true, .vignette = true};
         return std::string();
     }},
    {"--gl", "", "W", Section::Viewing, kWindow | kPage,
     "where smooth and crt are drawn live: gpu (OpenGL, or WebGL2 on the page, where a GPU runs "
     "it; the default), any (also a GL the CPU emulates) or off (the CPU only, as where there "
     "is no GL)",
     [](Target& t, Text v) {
         // The words are compared exactly, so "GPU" is refused, and a refused word leaves the
         // earlier setting in place.
         if (v == "gpu")
             t.options.gl = Options::Gl::Gpu;
         else if (v == "any")
             t.options.gl = Options::Gl::Any;
         else if (v == "off")
             t.options.gl = Options::Gl::Off;
         else
             return std::string("--gl takes gpu, any or off");
         return std::string();
     }},
    {"--volume", "", "N", Section::Viewing, kWindow | kPage, "play the sound at N% (0..100)",
     [](Target& t, Text v) {
         uint32_t n = 0;
         // Unlike --scale, zero is a value of its own here and passes: it asks for no sound level
         // at all, not for a default.
         if (!parseNumber(v, n) || n > 100)
             return std::string("--volume takes a percentage 0..100");
         t.options.volume = static_cast<int>(n);
         return std::string();
     }},
    {"--silent", "", "", Section::Viewing, kWindow | kExport | kPage,
     "no sound card: the show runs silent",
     [](Target& t, Text) {
         t.options.silent = true;
         return std::string();
     }},
    {"--display-rate", "", "R", Section::Viewing, kWindow | kExport | kPage,
     "what clocks the display's retrace: screen (the default live: the screen's refresh where "
     "it is a whole multiple of a rate within 1% of the registers' 59.71 Hz, such as 60, 59.94, "
     "120 or 240 Hz, else the registers' rate), vga (always the registers' rate; the default "
     "offline), or a rate in Hz such as 60 (with --render: a video of exactly 60 frames a "
     "second)",
     [](Target& t, Text v) {
         const auto rate = parseDisplayRate(v);
         if (!rate)
             return std::string("--display-rate takes vga, screen or a rate in Hz like 60 or "
                                "59.94 (10..500, at most two decimals)");
         t.options.displayRate = *rate;
         // Assigned on each use, not just set to true, so a later "--display-rate vga" also
         // withdraws an earlier "screen".
         t.screenAsked = rate->kind == DisplayRate::Kind::Screen;
         return std::string();
     }},
    {"--desktop", "", "", Section::Viewing, kWindow,
     "as the desktop menu starts it: play the content installed with the program whatever the "
     "current directory holds, and show an error that stops the show in a message box as well",
     [](Target& t, Text) {
         t.options.desktop = true;
         return std::string();
     }},
    {"--render", "", "FILE", Section::Exporting, kExport,
     "render the whole show to a video file instead of playing it: .y4m is written directly "
     "(4:4:4, and - is standard output), other extensions through ffmpeg, with the sound: .mp4 "
     "and .mkv as H.264, 4:2:0 (High profile, plays everywhere) at even scales and 4:4:4 at odd "
     "ones; .webm as lossless VP9; the English captions go in as a subtitle stream",
     [](Target& t, Text v) {
         t.options.renderPath = v;
         return std::string();
     }},
    {"--audio", "", "FILE", Section::Exporting, kExport,
     "write the show's sound to a file (renders offline): .wav, or through ffmpeg .mp3, .flac, "
     ".ogg or .opus",
     [](Target& t, Text v) {
         t.options.audioPath = v;
         // The path is already stored when its extension is checked, here and for --subtitles and
         // --storyboard. A caller must therefore go by the returned message and not by whether the
         // field is filled; main stops on any such message.
         if (!exporting::outputFormatOf(v, exporting::OutputKind::Sound))
             return "--audio writes " + exporting::extensionsOf(exporting::OutputKind::Sound) +
                    " files";
         return std::string();
     }},
    {"--subtitles", "", "FILE", Section::Exporting, kExport,
     "write the English captions of the text pages as FILE.srt or FILE.vtt, timed to the show "
     "(and to --start and --end)",
     [](Target& t, Text v) {
         t.options.subtitlesPath = v;
         if (!exporting::outputFormatOf(v, exporting::OutputKind::Subtitles))
             return std::string("--subtitles takes a FILE.srt or FILE.vtt");
         return std::string();
     }},
    {"--chapters", "", "FILE", Section::Exporting, kExport,
     "write the show's chapters, one a line (start time, title), timed to the show (and to "
     "--start and --end); --render puts them into .mp4, .mkv and .webm files",
     [](Target& t, Text v) {
         t.options.chaptersPath = v;
         return std::string();
     }},
    {"--storyboard", "", "FILE", Section::Exporting, kExport,
     "write FILE.png: a small picture of each chapter of the whole show in a grid, each with "
     "its time",
     [](Target& t, Text v) {
         // main writes the storyboard before the other exports, and ends there when none of them
         // is asked for.
         t.options.storyboardPath = v;
         if (!exporting::outputFormatOf(v, exporting::OutputKind::Picture))
             return std::string("--storyboard writes a FILE.png");
         return std::string();
     }},
    {"--frames", "", "DIR", Section::Exporting, kExport,
     "write PNG pictures DIR/tick-NNNNN.png of the ticks given by --at",
     [](Target& t, Text v) {
         t.options.framesDir = v;
         return std::string();
     }},
    {"--at", "", "T1,T2,...", Section::Exporting, kExport,
     "the ticks (0..11000) to picture with --frames: each picture is the one on screen at the "
     "first retrace at or after that tick",
     [](Target& t, Text v) {
         // Ticks are added to the list, so a second --at extends the first one's and does not
         // replace them.
         if (!parseTicks(v, t.options.atTicks))
             return std::string("--at takes ticks separated by commas, like 100,2500");
         return std::string();
     }},
    {"--end", "", "T", Section::Exporting, kExport,
     "with --render, --audio, --frames, --subtitles or --chapters: stop at T (a tick, sN or a "
     "time, as --start takes)",
     [](Target& t, Text v) {
         // A tick past the last is still an end (the whole show).
         uint32_t n = 0;
         // The order of the two attempts matters. parseStart understands sN, times and ticks
         // within the show; only what it turns down is tried as a plain number. So "s14" is
         // settled here, while 12000, beyond the 11000 that --start allows, falls through to
         // parseNumber and is stored as it stands.
         if (const auto end = parseStart(v))
             t.options.endTick = *end;
         else if (parseNumber(v, n))
             t.options.endTick = n;
         else
             return std::string("--end takes a tick, sN or a time such as 1:02.5 or 90s");
         return std::string();
     }},
    {"--stats", "", "", Section::Diagnostics, kWindow,
     "at the end of a live show, print the time to the first frame, the frames shown, CPU "
     "time, peak memory, the times of the seeks and of the previews over the timeline bar, the "
     "display clock and how evenly the pictures reached the screen, and the sound's underruns "
     "and its distance from the picture; while it plays, \"show: paused at tick N\" each time "
     "it stands still",
     [](Target& t, Text) {
         t.options.stats = true;
         return std::string();
     }},
    {"--trace", "", "FILE", Section::Diagnostics, kWindow | kExport,
     "write one line per drawn frame: frame, tick, scene, animFrame and the angles",
     [](Target& t, Text v) {
         t.options.tracePath = v;
         return std::string();
     }},
    {"--music-trace", "", "FILE", Section::Diagnostics, kWindow | kExport,
     "write one line per module tick of the music player",
     [](Target& t, Text v) {
         t.options.musicTracePath = v;
         return std::string();
     }},
    {"--help", "-h", "", Section::Diagnostics, kWindow | kExport,
     "show this help: the options and the keys",
     [](Target& t, Text) {
         // main looks at this flag before --version and before it opens any file, so help works
         // without the show's data and wins if both are given.
         t.options.help = true;
         return std::string();
     }},
    {"--version", "-V", "", Section::Diagnostics, kWindow | kExport,
     "print the version and the licence",
     [](Target& t, Text) {
         t.options.version = true;
         return std::string();
     }},
});

// With the help column at 21, this leaves 59 columns for the help text on each line.
constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kHelpColumn = 21; // two spaces, the names, at least one space

// The titles go into the man page without passing through roff(), so they must hold no backslash,
// and a hyphen in one would not become a minus sign.
const char* sectionTitle(Section section)
{
    switch (section) {
    case Section::Viewing:
        return "Viewing";
    case Section::Exporting:
        return "Exporting (runs offline into files, no window)";
    case Section::Diagnostics:
        return "Diagnostics";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new section has no title.
    return "";
}

// "--version, -V" or "--start T".
std::string namesOf(const OptionRow& row)
{
    std::string names = row.name;
    // Rows mark a missing short name or argument with "", never with a null pointer, since the
    // first character is read here without a check.
    if (*row.shortName)
        names += std::string(", ") + row.shortName;
    if (*row.argument)
        names += std::string(" ") + row.argument;
    return names;
}

// `text` in lines of at most `width` columns, each after `indent` spaces but the first.
std::string wrapped(const std::string& text, std::size_t firstColumn, std::size_t indent)
{
    std::string out;
    std::size_t column = firstColumn;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // True while the current line has no word yet, when neither a space nor a break belongs
        // before the next one. A word too long for any line is therefore written whole and never
        // leaves an empty line above it.
        const bool first = column == firstColumn || column == indent;
        // The 1 is the space before the word. From column 74 a word of 5 letters ends at exactly
        // 80 and stays; one of 6 would reach 81 and moves to the next line.
        if (!first && column + 1 + word.size() > kLineWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        // Steps over the space. After the last word this passes the text's size and ends the loop,
        // and a space that closes the text is dropped.
        pos = end + 1;
    }
    return out;
}

// Roff text: its hyphens as minus signs (option names are typed as such), its backslashes kept.
std::string roff(const std::string& text)
{
    // Works on plain text only: "--start" becomes "\-\-start". Font marks have to be added around
    // the result, because a backslash already in the text is turned into one to print.
    std::string out;
    for (const char c : text) {
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    // A line that starts with a full stop or an apostrophe would be a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    // Only the start of the text is guarded against being read as a request, which is enough while
    // the texts in the table hold no line breaks.
    return out;
}

} // namespace

// The span points into the constant table, so it stays valid for the whole run and its rows can be
// kept by address.
std::span<const OptionRow> optionTable()
{
    return kOptions;
}

// Gives the row whose long or short name equals `name`, or null when there is none. The match is
// exact, so a value joined on, as in "--start=90s", has to be split off before the call.
const OptionRow* findOption(const std::string& name)
{
    // The short name counts only when there is one. Without that test an empty `name` would equal
    // the "" of the first row and return --data.
    for (const OptionRow& row : kOptions)
        if (name == row.name || (*row.shortName && name == row.shortName))
            return &row;
    return nullptr;
}

std::string optionsHelp()
{
    std::string out;
    // A section prints only if it is in this list and in the same one in manPageOptions; a new one
    // also needs a title in sectionTitle.
    for (const Section section : {Section::Viewing, Section::Exporting, Section::Diagnostics}) {
        out += std::string(out.empty() ? "" : "\n") + sectionTitle(section) + ":\n";
        for (const OptionRow& row : kOptions) {
            if (row.section != section)
                continue;
            const std::string names = "  " + namesOf(row);
            out += names;
            std::size_t column = names.size();
            // Checks that at least one space fits between the names and the help. "  --music-trace
            // FILE" is 20 columns wide and just fits; at 21 the names would get a line of their
            // own, and the column set back to 0 makes the padding below a full 21 spaces.
            if (column + 1 > kHelpColumn) {
                out += "\n";
                column = 0;
            }
            out += std::string(kHelpColumn - column, ' ');
            // The text begins at the column where its later lines are indented, so the help forms
            // one straight block.
            out += wrapped(row.help, kHelpColumn, kHelpColumn) + "\n";
        }
    }
    return out;
}

std::string manPageOptions()
{
    std::string out;
    for (const Section section : {Section::Viewing, Section::Exporting, Section::Diagnostics}) {
        out += std::string(".SS ") + sectionTitle(section) + "\n";
        for (const OptionRow& row : kOptions) {
            if (row.section != section)
                continue;
            // Each name is escaped before the font marks are put around it; escaping the finished
            // string would print the marks as text. The leading mark also keeps the line from
            // being taken for a request.
            std::string names = std::string("\\fB") + roff(row.name) + "\\fR";
            if (*row.shortName)
                names += std::string(", \\fB") + roff(row.shortName) + "\\fR";
            if (*row.argument)
                names += std::string(" \\fI") + roff(row.argument) + "\\fR";
            // .TP takes the next line as the tag and what follows as its indented text. The help
            // goes out as one long line, since the man page reader fills lines to its own width.
            out += ".TP\n" + names + "\n" + roff(row.help) + "\n";
        }
    }
    return out;
}

} // namespace show
