/*
 * Turns the command line into Options and pieces together the text of --help. parseOptions finds
 * the table row of each argument and lets the row's take write into the Options; the combinations
 * that no single row can judge are checked after the last argument. A failure is not thrown but
 * comes back as the error text beside the options, and the first one found is the one reported.
 */
#include "app/options.h"

#include "app/option_table.h"
#include "export/output_formats.h"
#include "frontends/viewer.h"

namespace show {

std::string usageText()
{
    return "Usage: show [OPTION]...\n"
           "Plays the show in a window, from \"data\" and \"eek2.mod\" in the current directory\n"
           "(where it has none, the ones installed with the program). Escape, or closing the\n"
           "window, ends it. The volume, mute, captions and full screen are kept for the\n"
           "next run (in $XDG_CONFIG_HOME/show/viewer.conf); the options below win over\n"
           "them.\n\n" +
           optionsHelp() + "\n" + keysHelp() + formatsHelp();
}

std::string formatsHelp()
{
    using exporting::OutputKind;
    const std::pair<OutputKind, const char*> kinds[] = {
        {OutputKind::Video, "videos (--render)"},
        {OutputKind::Sound, "sound (--audio)"},
        {OutputKind::Subtitles, "subtitles"},
        {OutputKind::Picture, "pictures"},
    };
    std::string text = "\nFiles are told by their extension, in any case:\n";
    for (const auto& [kind, name] : kinds) {
        std::string line = "  " + std::string(name);
        // Pads the name to a column of 21, so the extensions line up: "  videos (--render)" is 19
        // characters and gets two spaces. A name over 19 characters would be cut here.
        line.resize(21, ' ');
        text += line + exporting::extensionsOf(kind) + "\n";
    }
    return text + "  (other video extensions go to ffmpeg, which may know them)\n";
}

std::string keysHelp()
{
    return "Keys while the show plays:\n" + frontends::bindingsHelp() +
           // The looks' keys, until the binding table has them.
           "  V                  the next look: sharp, smooth, crt\n"
           "  W                  whole multiples only, on and off (the window)\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    Options& o = parsed.options;
    OptionTarget target{o};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const OptionRow* row = findOption(a);
        if (!row) {
            parsed.error = "unknown option " + a;
            return parsed;
        }
        std::string value;
        // A flag has an empty argument name and is handed an empty value. Other options take the
        // next argument whatever it looks like: in "--start --end 900", --start is handed "--end".
        if (*row->argument) {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        parsed.error = row->take(target, value);
        if (!parsed.error.empty())
            return parsed;
    }
    // The storyboard is of the whole show: --end cuts the others only.
    const bool cuttable = !o.renderPath.empty() || !o.audioPath.empty() || !o.framesDir.empty() ||
                          !o.subtitlesPath.empty() || !o.chaptersPath.empty();
    // These wait for the whole command line, so the options they compare may come in either order.
    // An end equal to the start is refused too: a start at tick 100 needs an end of 101 or more.
    if (o.endTick && !cuttable)
        parsed.error = "--end needs --render, --audio, --frames, --subtitles or --chapters";
    else if (o.endTick && *o.endTick <= o.startTick())
        parsed.error = "--end must come after --start";
    else if (!o.framesDir.empty() && o.atTicks.empty())
        parsed.error = "--frames needs --at with the ticks to picture";
    else if (o.framesDir.empty() && !o.atTicks.empty())
        parsed.error = "--at needs --frames DIR";
    else if (target.screenAsked && o.offline())
        parsed.error = "--display-rate screen needs the live window; offline, give vga or a rate "
                       "in Hz";
    return parsed;
}

} // namespace show
