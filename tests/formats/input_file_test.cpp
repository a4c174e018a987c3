// The one opener of input files, same_file, and the message builder the
// readers share: each case checked against what the file system says.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/message.h"
#include "formats/read_parameters.h"
#include "tests/support/run_program.h"

namespace {

// One row of the table below. The path is a function because each case gets its own folder, which
// does not exist until the test loop runs; calling it also creates whatever the case needs there.
struct open_case {
    const char *name;
    std::function<std::string(const scratch_dir &)> path; // made in the folder
    bool opens;
    // Compared only after a refusal, so the rows that open leave this empty and the number below
    // at 0.
    std::string problem; // the end of the message: after "SPEAKER: PATH: "
    int error_number;    // errno after a refusal
};

// Both devices would pass a plain open: reading /dev/zero never reaches an end, and /dev/null
// would look like the empty file that the second row accepts. The link row shows that the check
// looks at the target, not at the link itself.
const open_case open_cases[] = {
    {"a regular file", [](const scratch_dir &d) { d.write("a.txt", "text\n"); return d.file("a.txt"); }, true, "", 0},
    {"an empty file", [](const scratch_dir &d) { d.write("e.txt", ""); return d.file("e.txt"); }, true, "", 0},
    {"a missing file", [](const scratch_dir &d) { return d.file("missing.txt"); }, false,
     std::string("cannot open it: ") + std::strerror(ENOENT), ENOENT},
    {"a folder", [](const scratch_dir &d) { return d.path; }, false, "is a folder, not a file", EISDIR},
    {"an endless device", [](const scratch_dir &) { return std::string("/dev/zero"); }, false, "is a device, not a file", ENODEV},
    {"an empty device", [](const scratch_dir &) { return std::string("/dev/null"); }, false, "is a device, not a file", ENODEV},
    {"a link to a device",
     [](const scratch_dir &d) {
         // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and this
         // lambda must return a string.
         EXPECT_EQ(symlink("/dev/zero", d.file("zero").c_str()), 0);
         return d.file("zero");
     },
     false, "is a device, not a file", ENODEV},
};

} // namespace

TEST(OpenInput, TakesFilesAndRefusesFoldersAndDevicesWithOneLine)
{
    for (const open_case &c : open_cases) {
        scratch_dir dir;
        // Called once per case and kept: a second call would try to make the same symbolic link
        // again and fail.
        const std::string path = c.path(dir);
        // A marker that must survive a successful open, which shows that the error string is
        // written only on refusal.
        std::string error = "untouched";
        // Cleared first, so a value left by the setup cannot pass for one set by open_input.
        errno = 0;
        std::FILE *file = open_input("a-speaker", path, error);
        // Copied before any assertion, since formatting or printing a failure may change errno.
        int error_number = errno;
        EXPECT_EQ(file != nullptr, c.opens) << c.name << ": " << error;
        if (file) {
            EXPECT_EQ(error, "untouched") << c.name;
            std::fclose(file);
            continue;
        }
        // For the folder case this is "a-speaker: ", the folder's path, then ": is a folder, not a
        // file".
        EXPECT_EQ(error, "a-speaker: " + path + ": " + c.problem) << c.name;
        EXPECT_EQ(error_number, c.error_number) << c.name;
    }
}

TEST(OpenInput, ReadsWhatTheFileHolds)
{
    scratch_dir dir;
    dir.write("a.txt", "first line\nsecond\n");
    std::string error;
    std::FILE *file = open_input("genesel", dir.file("a.txt"), error);
    // ASSERT stops here on a null stream, which fread must not be given.
    ASSERT_NE(file, nullptr) << error;
    char text[64] = {};
    // At most 63 bytes are asked for and the file holds 18. Building the string from the count
    // returned makes missing or extra bytes show up.
    size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, got), "first line\nsecond\n");
}

// Identity is that of the file itself, so neither equal spelling nor equal text decides it.
TEST(SameFile, OneFileUnderEveryNameAndNoOther)
{
    scratch_dir dir;
    dir.write("a.txt", "same text\n");
    dir.write("b.txt", "same text\n");
    ASSERT_EQ(link(dir.file("a.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    // A relative link target is resolved from the folder that holds the link, so this works
    // whatever the working directory is.
    ASSERT_EQ(symlink("a.txt", dir.file("soft.txt").c_str()), 0);
    struct pair_case {
        const char *name;
        std::string a, b;
        bool same;
    };
    // The last three rows fix the rule for missing files: with no file on one side or both, the
    // answer is false, even when the two names are equal.
    const pair_case cases[] = {
        {"one name twice", dir.file("a.txt"), dir.file("a.txt"), true},
        {"another spelling", dir.file("a.txt"), dir.path + "/./a.txt", true},
        {"a hard link", dir.file("a.txt"), dir.file("hard.txt"), true},
        {"a symbolic link", dir.file("soft.txt"), dir.file("a.txt"), true},
        {"two files of the same text", dir.file("a.txt"), dir.file("b.txt"), false},
        {"a missing file first", dir.file("none.txt"), dir.file("a.txt"), false},
        {"a missing file second", dir.file("a.txt"), dir.file("none.txt"), false},
        {"two missing files of one name", dir.file("none.txt"), dir.file("none.txt"), false},
    };
    for (const pair_case &c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.name;
}

TEST(FileMessage, SpeakerFilePlaceAndWhat)
{
    EXPECT_EQ(file_message("genesel", "data.txt", "line 3", "bad"), "genesel: data.txt: line 3: bad");
    // An empty place drops out together with its separator, leaving no doubled colon.
    EXPECT_EQ(file_message("genesel-tools", "report.txt", "", "the report has no rows"),
              "genesel-tools: report.txt: the report has no rows");
    EXPECT_EQ(line_place(12), "line 12");
}

// The readers speak for whichever program calls them: the same fault gives
// the same message under either speaker's name.
TEST(FileMessage, ReadersSpeakForTheirCaller)
{
    scratch_dir dir;
    dir.write("data.txt", "caption\n2 4\nlabels 0 0 1 2\ng1 1 2 3 4\ng2 5 6 7 8\n");
    dir.write("parameter.txt", "caption only\n");
    for (const char *speaker : {"genesel", "genesel-tools"}) {
        // Opened directly, with the short name passed separately, so the expected message does not
        // depend on the scratch folder's path.
        std::FILE *file = std::fopen(dir.file("data.txt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        expression_data data;
        std::string error;
        EXPECT_FALSE(load_data(speaker, file, "data.txt", data, error));
        // A refusal leaves the stream open, so the caller closes it on this path too.
        std::fclose(file);
        EXPECT_EQ(error, std::string(speaker) + ": data.txt: line 3: sample 4 has the label \"2\"; labels must be 0 or 1");

        file = std::fopen(dir.file("parameter.txt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        std::string data_name, report_name;
        EXPECT_FALSE(read_parameters(speaker, file, "parameter.txt", data_name, report_name, error));
        std::fclose(file);
        EXPECT_EQ(error, std::string(speaker) +
                             ": parameter.txt: expected the data file name and the report file name after line 1");
    }
}
