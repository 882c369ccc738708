// The table of options against what is made of it and what is written from it: --help, the man
// page, the README's list and the page's URL parameters. A document that differs fails here,
// and the test writes what it should say beside the test's files (TEST_TMPDIR) to be copied in.
#include "app/option_table.h"
#include "app/options.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace show {
namespace {

std::string readSource(const std::string& name)
{
    std::ifstream in(std::string(SHOW_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes what a document should hold where a developer finds it, and says where.
std::string expectedFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return "what it should say is in " + path;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(OptionTable, EachNameOnceAndEachRowComplete)
{
    std::set<std::string> names;
    for (const OptionRow& row : optionTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "a second row of this name";
        if (*row.shortName) {
            EXPECT_TRUE(names.insert(row.shortName).second) << row.shortName << " twice";
        }
        EXPECT_TRUE(std::regex_match(row.name, std::regex("--[a-z][a-z-]*")));
        EXPECT_NE(std::string(row.help), "");
        EXPECT_NE(row.where, 0u) << "applies nowhere";
        EXPECT_EQ(findOption(row.name), &row);
    }
    EXPECT_EQ(findOption("-V"), findOption("--version"));
    EXPECT_EQ(findOption("-h"), findOption("--help"));
    EXPECT_EQ(findOption("--bogus"), nullptr);
}

// Every row parses under each of its names, with a value where it takes one; a value-taking
// option without one is refused by name.
TEST(OptionTable, EveryRowParsesUnderEachName)
{
    // A value each argument accepts; the options some need beside them.
    const std::map<std::string, std::string> values = {
        {"FILE", "x.wav"}, {"T", "120"}, {"N", "2"},   {"R", "vga"},
        {"DIR", "d"},      {"L", "crt"}, {"W", "any"}, {"T1,T2,...", "5"},
    };
    const std::map<std::string, std::vector<std::string>> company = {
        {"--end", {"--audio", "a.wav"}},
        {"--frames", {"--at", "1"}},
        {"--at", {"--frames", "d"}},
    };
    for (const OptionRow& row : optionTable()) {
        for (const char* name : {row.name, row.shortName}) {
            if (!*name)
                continue;
            SCOPED_TRACE(name);
            std::vector<std::string> args = {name};
            if (*row.argument) {
                ASSERT_TRUE(values.count(row.argument)) << "no sample value for " << row.argument;
                const std::string value = std::string(row.name) == "--subtitles" ? "x.srt"
                                          : std::string(row.name) == "--storyboard"
                                              ? "x.png"
                                              : values.at(row.argument);
                args.push_back(value);
                EXPECT_EQ(parseOptions({name}).error, std::string(name) + " needs a value");
            }
            if (company.count(row.name))
                args.insert(args.end(), company.at(row.name).begin(), company.at(row.name).end());
            EXPECT_EQ(parseOptions(args).error, "");
        }
    }
    EXPECT_TRUE(parseOptions({"-V"}).options.version);
    EXPECT_TRUE(parseOptions({"--desktop"}).options.desktop);
}

// 80 columns, the sections in order (viewing first, diagnostics last), each option once under
// its own; and the program prints exactly that.
TEST(OptionDocuments, HelpFitsEightyColumnsWithViewersOptionsFirst)
{
    const std::string help = usageText();
    for (const std::string& line : linesOf(help))
        EXPECT_LE(line.size(), 80u) << line;
    const std::size_t viewing = help.find("\nViewing:\n");
    const std::size_t exporting = help.find("\nExporting");
    const std::size_t diagnostics = help.find("\nDiagnostics:\n");
    const std::size_t keys = help.find("\nKeys while the show plays:\n");
    ASSERT_LT(viewing, exporting);
    ASSERT_LT(exporting, diagnostics);
    ASSERT_LT(diagnostics, keys);
    for (const OptionRow& row : optionTable()) {
        SCOPED_TRACE(row.name);
        const std::regex start("\n  " + std::string(row.name) + "[ ,]");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(help, found, start));
        const auto at = static_cast<std::size_t>(found.position(0));
        const std::size_t from = row.section == OptionSection::Viewing     ? viewing
                                 : row.section == OptionSection::Exporting ? exporting
                                                                           : diagnostics;
        const std::size_t to = row.section == OptionSection::Viewing     ? exporting
                               : row.section == OptionSection::Exporting ? diagnostics
                                                                         : keys;
        EXPECT_TRUE(at > from && at < to) << "listed outside its section";
        const std::string rest = help.substr(at + 1);
        EXPECT_FALSE(std::regex_search(rest, start)) << "listed twice";
    }
    const tests::ProgramRun run = tests::runProgram({SHOW_BINARY_DIR "/show", "--help"});
    std::string printed;
    for (const char c : run.output) // standard output in text mode on Windows
        if (c != '\r')
            printed.push_back(c);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(printed, help);
}

TEST(OptionDocuments, ManPageListsTheTable)
{
    const std::string page = readSource("dist/show.6.in");
    const std::size_t begin = page.find(".SH OPTIONS\n");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t from = begin + std::string(".SH OPTIONS\n").size();
    const std::size_t to = page.find("\n.SH ", from);
    const std::string options = page.substr(from, to + 1 - from);
    EXPECT_EQ(options, manPageOptions()) << "dist/show.6.in's OPTIONS differ from the table; "
                                         << expectedFile("show.6-options", manPageOptions());
}

TEST(OptionDocuments, ReadmeListsTheTableAndTheKeys)
{
    const std::string readme = readSource("README.md");
    const std::size_t section = readme.find("\n## Options and keys\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t from = readme.find("```\n", section) + 4;
    const std::size_t to = readme.find("```\n", from);
    const std::string listed = readme.substr(from, to - from);
    const std::string expected = optionsHelp() + "\n" + keysHelp();
    EXPECT_EQ(listed, expected) << "the README's options differ from the table; "
                                << expectedFile("README-options", expected);
}

// web/params.mjs declares the URL parameters it reads, each with what its value is called: the
// options of the table that apply on the page, by the same names.
TEST(OptionDocuments, PageParametersAreTheTablesPageOptions)
{
    const std::string params = readSource("web/params.mjs");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(params, found,
                                  std::regex(R"(export const pageParameters = \{([^}]*)\})")));
    const std::string declared = found[1].str();
    std::map<std::string, std::string> onPage;
    const std::regex entry(R"('?([a-z-]+)'?: '([^']*)')");
    for (auto it = std::sregex_iterator(declared.begin(), declared.end(), entry);
         it != std::sregex_iterator(); ++it)
        onPage[(*it)[1].str()] = (*it)[2].str();
    std::map<std::string, std::string> table;
    for (const OptionRow& row : optionTable())
        if (row.where & applies::Page)
            table[std::string(row.name).substr(2)] = row.argument;
    EXPECT_EQ(onPage, table);
}

} // namespace
} // namespace show
