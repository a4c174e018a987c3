// The program's front door: --help, --version, and mistakes in naming the
// subcommand.
#include <gtest/gtest.h>

#include "tests/tools/tools_fixtures.h"

namespace {

// One command line and what it must produce. An empty out_starts matches any standard output,
// while an empty err_phrase demands that standard error be empty.
struct front_door_case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out_starts;    // expected start of standard output
    std::string err_phrase;    // expected in standard error ("" for none at all)
};

const front_door_case front_door_cases[] = {
    {"overview", {"--help"}, 0, "usage: genesel-tools COMMAND", ""},
    {"version", {"--version"}, 0, "genesel-tools ", ""},
    {"import help", {"import", "--help"}, 0, "usage: genesel-tools import TABLE", ""},
    {"import help among other words", {"import", "x.gct", "-h"}, 0, "usage: genesel-tools import", ""},
    {"plot help", {"plot", "--help"}, 0, "usage: genesel-tools plot REPORT", ""},
    {"no command", {}, 1, "", "genesel-tools: no command given"},
    {"unknown command", {"cross-validate"}, 1, "", "genesel-tools: unknown command \"cross-validate\""},
};

} // namespace

TEST(CommandLine, HelpVersionAndMistakes)
{
    // Nothing is written to this directory, so the import case with x.gct and -h must print its
    // help without that file existing.
    scratch_dir dir;
    for (const front_door_case &c : front_door_cases) {
        program_result run = run_tools(c.args, dir.path);
        EXPECT_EQ(run.status, c.status) << c.name;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << c.name << ": " << run.out;
        if (c.err_phrase.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_NE(run.err.find(c.err_phrase), std::string::npos) << c.name << ": " << run.err;
            // The first newline must also be the last character, so a mistake is reported in one
            // complete line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": not one line: " << run.err;
        }
    }
    program_result overview = run_tools({"--help"}, dir.path);
    // The line break and two spaces before the name, and the space after it, tie the match to the
    // command's own indented entry, not a mention elsewhere in the text.
    for (const char *command : {"import", "plot"})
        EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << "the overview lists " << command;
    program_result version = run_tools({"--version"}, dir.path);
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
}
