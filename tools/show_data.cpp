// tools/show_data.cpp - show-data: generates the kit's content, and lists, checks, extracts and
// rebuilds "data" files, the kit's or the show's own.
#include "content/content.h"
#include "content/data_layout.h"
#include "content/data_tool.h"
#include "core/version.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: show-data generate DIR        write DIR/data and DIR/eek2.mod\n"
    "       show-data info FILE           each image: offset, sizes, room left\n"
    "       show-data check FILE          exit 0, or 1 with the first problem\n"
    "       show-data extract FILE DIR    every image as PNG in the show's colours\n"
    "       show-data build DIR FILE      a data file from such PNGs\n"
    "       show-data --version           the version and the licence\n";

// Returns the process exit status: 0 for success, 1 when check finds a problem, 2 when no command
// form matches. Each branch tests the exact argument count, so "info" without a FILE falls through
// to the usage text.
int run(const std::vector<std::string>& args)
{
    using namespace show::tools;
    // Indexing an empty vector is undefined, hence the test first; an empty command matches no
    // branch below.
    const std::string command = args.empty() ? "" : args[0];
    if (command == "--version" && args.size() == 1) {
        std::fputs(show::versionText("show-data").c_str(), stdout);
        return 0;
    }
    if (command == "generate" && args.size() == 2) {
        writeContent(args[1]);
        return 0;
    }
    if (command == "info" && args.size() == 2) {
        DataTool tool;
        std::fputs(tool.info(readFile(args[1])).c_str(), stdout);
        return 0;
    }
    if (command == "check" && args.size() == 2) {
        // A result that tests true carries the problem text, which goes to stderr, so stdout stays
        // empty either way.
        if (auto problem = checkData(readFile(args[1]))) {
            std::fprintf(stderr, "%s: %s\n", args[1].c_str(), problem->c_str());
            return 1;
        }
        return 0;
    }
    if (command == "extract" && args.size() == 3) {
        DataTool tool;
        tool.extract(readFile(args[1]), args[2]);
        return 0;
    }
    if (command == "build" && args.size() == 3) {
        DataTool tool;
        // The argument is evaluated before the call, so if build throws, writeFile never starts.
        writeFile(args[2], tool.build(args[1]));
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // Skipping argv[0] makes args[0] the command: "info FILE" arrives as two elements.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // An exception shares status 1 with a failed check; only the message tells them apart.
        std::fprintf(stderr, "show-data: %s\n", e.what());
        return 1;
    }
}
