// Broken and unusual input files through the real executable. A broken file
// must end the run with status 1 and one clear message on the right stream,
// leave the folder as it was and an earlier report untouched. An unusual but
// valid file (CRLF, byte-order mark, hexadecimal, long names, a pipe) must
// give exactly the report of the plain file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "formats/load_data.h"
#include "tests/app/input_files.h"
#include "tests/support/report_rows.h"
#include "tests/support/run_program.h"

namespace {

using input_files::parameters;

// Written to report.txt before each failing run and compared with what is there afterwards, so a
// run that opens the report for writing before it has accepted its input is caught.
const std::string earlier_report = "an earlier report that must survive the failed run\n";

// What stands at a path before the run. For absent nothing is created; endless_device is a
// symbolic link to /dev/zero.
enum class entry { file, directory, absent, endless_device };

// One broken run. A case names just the members it changes, so the defaults must describe a plain
// setup of two regular files. With `out` set, standard output must equal it and standard error
// must be empty; without it, the pieces in `err` must all be found in one line on standard error
// and standard output must be empty.
struct bad_case {
    std::string name = {};
    std::string data = {}; // contents of data.txt
    // The stream test compares this with the same call to leave out the cases that are about the
    // parameter file.
    std::string params = parameters("data.txt", "report.txt");
    entry data_kind = entry::file;
    entry param_kind = entry::file;
    std::string out = {};              // the exact standard output, for the messages that go there
    std::vector<std::string> err = {}; // pieces the one line on standard error must hold
    // The size of a file bounds its table before anything is read; a stream
    // of unknown size meets the same fault later, with these pieces instead.
    std::vector<std::string> stream_err = {};
    // A case with an entry here is left out of the stream test, which calls load_data directly.
    std::map<std::string, std::string> env = {}; // the run's environment beside the usual one
};

// Enough trailing blank lines that the size of the file cannot tell it is
// short: the reader must find the missing tokens itself.
const std::string padding(400, '\n');

// G = 3, S = 4 with two samples in each class.
const std::string head = "a caption 1 2 3\n3 4\nlabels 0 0 1 1\n";
const std::string records = "g1 1 2 3 4\ng2 5 6 7 8\ng3 9 10 11 12\n";

// Puts a NUL between neighbouring pieces and none at the ends: the pieces g and 2 give three
// bytes, g, NUL, 2.
std::string bytes(std::initializer_list<const char *> parts_with_nul)
{
    // Literal pieces joined by NUL bytes, since a literal cannot hold one
    // in the middle of a std::string without this.
    std::string s;
    // A flag rather than a test for an empty string, so that an empty first piece would still be
    // followed by its NUL.
    bool first = true;
    for (const char *p : parts_with_nul) {
        if (!first) s += '\0';
        s += p;
        first = false;
    }
    return s;
}

// A xorshift generator: the same seed gives the same bytes in each run, so a failure can be
// repeated. The seed must not be 0, since shifts and exclusive-ors of 0 stay 0 and the text would
// be NUL bytes alone.
std::string garbage(uint32_t seed, size_t length)
{
    std::string s;
    for (size_t i = 0; i < length; i++) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        s += static_cast<char>(seed >> 24);
    }
    return s;
}

std::vector<bad_case> bad_cases()
{
    std::vector<bad_case> cases;
    const std::string valid = head + records;
    const std::string no_names = "genesel: parameter.txt: expected the data file name and the report file name after line 1";
    // No line number follows here, unlike in the messages about a token that was found and
    // refused.
    const std::string ends = "genesel: data.txt: the file ends ";
    const std::string not_finite = " is not a finite number; impute such values or drop the gene";

    // The settings, refused before anything is read.
    for (const char *threads : {"0", "-1", "abc", "1025", "4 ", "+2", "99999999999999999999"})
        cases.push_back({.name = std::string("GENESEL_THREADS=") + threads, .data = valid,
                         .err = {std::string("genesel: GENESEL_THREADS: \"") + threads + "\" is not a whole number from 1 to 1024"},
                         .env = {{"GENESEL_THREADS", threads}}});
    // The literal path is 1 and the fast path 0; anything else would run
    // one while the user believes it is the other.
    for (const char *literal : {"yes", "true", "on", "2", " 1", ""})
        cases.push_back({.name = std::string("GENESEL_LITERAL=") + literal, .data = valid,
                         .err = {std::string("genesel: GENESEL_LITERAL: \"") + literal + "\" is not 1 (the literal path) or 0"},
                         .env = {{"GENESEL_LITERAL", literal}}});

    // The parameter file.
    cases.push_back({.name = "empty parameter.txt", .data = valid, .params = "", .err = {no_names}});
    cases.push_back({.name = "parameter.txt without a newline", .data = valid, .params = "data.txt report.txt", .err = {no_names}});
    cases.push_back({.name = "parameter.txt with only its caption", .data = valid, .params = "caption\n", .err = {no_names}});
    // The data file is there and valid, so the refusal can come from the missing report name
    // alone.
    cases.push_back({.name = "no second word", .data = valid, .params = "caption\ndata.txt\n", .err = {no_names}});
    // Taken as a C string the name would end at the NUL and become `data`, a different file; the
    // expected message refuses the line instead.
    cases.push_back({.name = "NUL byte in a file name", .data = valid, .params = bytes({"caption\ndata", ".txt report.txt\n"}),
                     .err = {"genesel: parameter.txt: line 2: a file name contains a NUL byte"}});
    // A file that cannot be used is announced on standard output, with standard error empty. The
    // expected text says `parameter`, without the extension.
    cases.push_back({.name = "parameter.txt missing", .data = valid, .param_kind = entry::absent,
                     .out = "can't find the file parameter for reading\n"});
    // On Linux opening a directory for reading with fopen succeeds and the first read fails, so
    // checking the open alone would not give this message.
    cases.push_back({.name = "parameter.txt a directory", .data = valid, .param_kind = entry::directory,
                     .out = "can't find the file parameter for reading\n"});
    // A device never ends line 1: reading it would never end.
    cases.push_back({.name = "parameter.txt is /dev/zero", .data = valid, .param_kind = entry::endless_device,
                     .out = "can't find the file parameter for reading\n"});
    // Here the message gives the data file's name as parameter.txt spells it.
    cases.push_back({.name = "data file is /dev/zero", .data = valid, .data_kind = entry::endless_device,
                     .out = "can't find the file data.txt for reading\n"});
    cases.push_back({.name = "data file missing", .data = valid, .data_kind = entry::absent,
                     .out = "can't find the file data.txt for reading\n"});
    cases.push_back({.name = "data file a directory", .data = valid, .data_kind = entry::directory,
                     .out = "can't find the file data.txt for reading\n"});
    // Longer than the 255 bytes that common Linux file systems allow for a name, so no such file
    // can exist. The message must still repeat all 300 characters.
    const std::string long_name(300, 'd');
    cases.push_back({.name = "a missing data file with a 300-character name", .data = valid,
                     .params = parameters(long_name, "report.txt"),
                     .out = "can't find the file " + long_name + " for reading\n"});

    // Line 1 and the counts.
    cases.push_back({.name = "empty data file", .data = "", .err = {ends + "before the gene count"}});
    cases.push_back({.name = "caption without a newline", .data = "3 4 labels 0 0 1 1", .err = {ends + "before the gene count"}});
    cases.push_back({.name = "old Mac line ends (CR only)", .data = "caption\r3 4\rlabels 0 0 1 1\r",
                     .err = {ends + "before the gene count"}});
    cases.push_back({.name = "caption only", .data = "caption\n", .err = {ends + "before the gene count"}});
    cases.push_back({.name = "no sample count", .data = "caption\n3\n", .err = {ends + "before the sample count"}});
    // The whole token must be a number: 3.0, 1e3, 0x3 and 3x begin with a digit that a partial
    // parse would accept, and a lone sign has no digit at all.
    for (const char *token : {"three", "3.0", "1e3", "0x3", "3x", "--3", "+", "-"}) {
        cases.push_back({.name = std::string("gene count ") + token, .data = "caption\n" + std::string(token) + " 4\n" + padding,
                         .err = {"genesel: data.txt: line 2: the gene count \"" + std::string(token) + "\" is not a whole number"}});
    }
    cases.push_back({.name = "sample count x", .data = "caption\n3 x\n" + padding,
                     .err = {"genesel: data.txt: line 2: the sample count \"x\" is not a whole number"}});
    // The last token does not fit 64 bits, yet it must be reported as below 1 and not as too
    // large.
    for (const char *token : {"0", "-3", "-0", "-99999999999999999999"}) {
        cases.push_back({.name = std::string("gene count ") + token, .data = "caption\n" + std::string(token) + " 4\n" + padding,
                         .err = {"genesel: data.txt: line 2: the gene count is \"" + std::string(token) + "\"; it must be at least 1"}});
        // The gene count 3 is good here, so the message has to name the second count.
        cases.push_back({.name = std::string("sample count ") + token, .data = "caption\n3 " + std::string(token) + "\n" + padding,
                         .err = {"genesel: data.txt: line 2: the sample count is \"" + std::string(token) + "\"; it must be at least 1"}});
    }
    // The first token is 2^31, one more than the largest 32-bit int. The second does not fit 64
    // bits either, so a reader that wraps could end up with a believable count.
    for (const char *token : {"2147483648", "99999999999999999999"}) {
        cases.push_back({.name = std::string("gene count ") + token, .data = "caption\n" + std::string(token) + " 4\n" + padding,
                         .err = {"genesel: data.txt: line 2: the gene count \"" + std::string(token) +
                                 "\" is too large; it must be at most 2147483647"}});
    }
    // Absurd counts in a tiny file fail before any allocation: the message
    // says so (an attempt to allocate would end in a different one).
    cases.push_back({.name = "2147483647 genes in a tiny file", .data = "caption\n2147483647 4\nlabels 0 0 1 1\n" + records,
                     .err = {"genesel: data.txt: line 2: the file is too short for 2147483647 genes by 4 samples"},
                     .stream_err = {ends + "after 3 of 2147483647 genes"}});
    cases.push_back({.name = "2147483647 samples in a tiny file", .data = "caption\n3 2147483647\nlabels 0 0 1 1\n" + records,
                     .err = {"genesel: data.txt: line 2: the file is too short for 3 genes by 2147483647 samples"},
                     .stream_err = {"genesel: data.txt: line 4: sample 5 has the label \"g1\""}});
    // The product is 2^32, which wraps to 0 in 32 bits: a size check in that width would find the
    // file long enough.
    cases.push_back({.name = "65536 x 65536 (the product overflows an int)", .data = "caption\n65536 65536\n" + padding,
                     .err = {"genesel: data.txt: line 2: the file is too short for 65536 genes by 65536 samples"},
                     .stream_err = {ends + "before the label row"}});

    // The labels.
    cases.push_back({.name = "no label row", .data = "caption\n3 4\n" + padding, .err = {ends + "before the label row"}});
    cases.push_back({.name = "fewer labels than samples", .data = "caption\n3 4\nlabels 0 0 1\n" + padding,
                     .err = {ends + "after 3 of 4 labels"}});
    cases.push_back({.name = "a label missing before the records", .data = "caption\n3 4\nlabels 0 1 1\n" + records,
                     .err = {"genesel: data.txt: line 4: sample 4 has the label \"g1\"; labels must be 0 or 1"}});
    // Labels are matched as text and not by value: 01, +1, 1.0, 1e0 and 0x1 all equal 1 and are
    // still refused. The token stands third in the row, hence sample 3 in the message.
    for (const char *token : {"2", "-1", "1.0", "x", "01", "+1", "-0", "1e0", "0x1", "true"}) {
        cases.push_back({.name = std::string("label ") + token,
                         .data = "caption\n3 4\nlabels 0 0 " + std::string(token) + " 1\n" + records,
                         .err = {"genesel: data.txt: line 3: sample 3 has the label \"" + std::string(token) +
                                 "\"; labels must be 0 or 1"}});
    }
    // With a single sample in a class, leaving it out would leave that class without any sample to
    // learn from.
    const std::string one_class = "; leave-one-out needs at least 2 samples in each class";
    cases.push_back({.name = "class 1 with one sample", .data = "caption\n3 4\nlabels 0 0 0 1\n" + records,
                     .err = {"genesel: data.txt: line 3: class 1 has 1 sample" + one_class}});
    cases.push_back({.name = "class 0 with one sample", .data = "caption\n3 4\nlabels 1 0 1 1\n" + records,
                     .err = {"genesel: data.txt: line 3: class 0 has 1 sample" + one_class}});
    // The wording follows the count: `0 samples`, but `1 sample` in the cases above.
    cases.push_back({.name = "a single class", .data = "caption\n3 4\nlabels 1 1 1 1\n" + records,
                     .err = {"genesel: data.txt: line 3: class 0 has 0 samples" + one_class}});
    // Both classes are short here, class 0 with no sample and class 1 with one; the expected
    // message names class 1.
    cases.push_back({.name = "one sample", .data = "caption\n3 1\nlabels 1\ng1 1\ng2 2\ng3 3\n" + padding,
                     .err = {"genesel: data.txt: line 3: class 1 has 1 sample" + one_class}});

    // The records.
    cases.push_back({.name = "no records", .data = head + padding, .err = {ends + "after 0 of 3 genes"}});
    cases.push_back({.name = "fewer records than genes", .data = "caption\n4 4\nlabels 0 0 1 1\n" + records + padding,
                     .err = {ends + "after 3 of 4 genes"}});
    // The third record stops after two values and only blank lines follow, so the end is met
    // inside gene 3.
    cases.push_back({.name = "fewer values than samples at the end", .data = head + "g1 1 2 3 4\ng2 5 6 7 8\ng3 9 10\n" + padding,
                     .err = {ends + "in gene 3 (g3) after 2 of 4 values"}});
    // Records are read token by token, not line by line. Gene 1 still wants a fourth value and
    // finds the name g2, so the message gives the line of that word together with the gene being
    // read.
    cases.push_back({.name = "a value missing inside the table", .data = head + "g1 1 2 3\ng2 5 6 7 8\ng3 9 10 11 12\n",
                     .err = {"genesel: data.txt: line 5: gene 1 (g1), sample 4: \"g2\" is not a number"}});
    cases.push_back({.name = "an extra word in a record", .data = head + "g1 1 2 extra 3 4\ng2 5 6 7 8\ng3 9 10 11 12\n",
                     .err = {"genesel: data.txt: line 4: gene 1 (g1), sample 3: \"extra\" is not a number"}});
    // The extra 5 is taken for the name of gene 2, so g2 becomes its first value. That is why the
    // message has 5 in brackets.
    cases.push_back({.name = "an extra number shifts the columns", .data = head + "g1 1 2 3 4 5\ng2 5 6 7 8\ng3 9 10 11 12\n",
                     .err = {"genesel: data.txt: line 5: gene 2 (5), sample 1: \"g2\" is not a number"}});
    // Several of these begin with a valid number, such as 1,5 and 1.5x, and must not be cut down
    // to it. The last is a byte-order mark before a 1, written as two literals because the
    // hexadecimal escape would otherwise take in the digit.
    for (const char *token : {"NA", "1,5", "1.2.3", "1e", "0x", "1.5x", "--1", "abc", "1_000", "\xef\xbb\xbf" "1"}) {
        // The message shows bytes outside printable ASCII as a backslash, x and two digits, so the
        // expected text is built the same way.
        std::string shown;
        // Unsigned, because a negative char would be widened before printing and the byte ef would
        // come out as ffffffef.
        for (unsigned char c : std::string(token)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        cases.push_back({.name = std::string("value ") + shown,
                         .data = head + "g1 1 2 3 4\ng2 5 6 " + token + " 8\ng3 9 10 11 12\n",
                         .err = {"genesel: data.txt: line 5: gene 2 (g2), sample 3: \"" + shown + "\" is not a number"}});
    }
    // These do parse as numbers, so they get a different message from the tokens above. 1e999 and
    // 0x1p99999 lie beyond the largest double and become infinite.
    for (const char *token : {"nan", "NaN", "-nan", "nan(123)", "inf", "-inf", "Infinity", "1e999", "-1e999", "0x1p99999"}) {
        cases.push_back({.name = std::string("value ") + token,
                         .data = head + "g1 1 2 3 4\ng2 5 6 " + token + " 8\ng3 9 10 11 12\n",
                         .err = {"genesel: data.txt: line 5: gene 2 (g2), sample 3: \"" + std::string(token) + "\"" + not_finite}});
    }

    // Squares of such values would overflow the sums of the passes.
    for (const char *token : {"1e145", "-1e145", "0x1.0000000000001p480", "1.7e308"}) {
        // The hexadecimal token is the next double above 2^480, so the limit is tested to the last
        // bit. 1e145 is about three times the limit, and 1.7e308 is near the largest double.
        cases.push_back({.name = std::string("value ") + token,
                         .data = head + "g1 1 2 3 4\ng2 5 6 " + token + " 8\ng3 9 10 11 12\n",
                         .err = {"genesel: data.txt: line 5: gene 2 (g2), sample 3: \"" + std::string(token) +
                                 "\" is larger in magnitude than 2^480 (about 3.1e144); sums of its square would overflow"}});
    }

    // NUL bytes and binary garbage: still one printable line.
    cases.push_back({.name = "NUL byte in a count", .data = bytes({"caption\n3", " 4\n"}) + padding,
                     .err = {"genesel: data.txt: line 2: the gene count \"3\\x00\" is not a whole number"}});
    // Compared as a C string this label would equal 0 and pass; the NUL has to count as part of
    // the token.
    cases.push_back({.name = "NUL byte in a label", .data = bytes({"caption\n3 4\nlabels 0", " 0 1 1\n"}) + records,
                     .err = {"genesel: data.txt: line 3: sample 1 has the label \"0\\x00\""}});
    // The message gives the gene by its number and leaves out the name it refuses.
    cases.push_back({.name = "NUL byte in a gene name", .data = head + bytes({"g1 1 2 3 4\ng", "2 5 6 7 8\n"}) + "g3 9 10 11 12\n",
                     .err = {"genesel: data.txt: line 5: the name of gene 2 contains a NUL byte"}});
    // A parse that ends at the NUL would take this value for 7. In the expected text the final 5
    // is the digit after the escaped NUL, not part of the escape.
    cases.push_back({.name = "NUL byte in a value", .data = head + bytes({"g1 1 2 3 4\ng2 5 6 7", "5 8\n"}) + "g3 9 10 11 12\n",
                     .err = {"genesel: data.txt: line 5: gene 2 (g2), sample 3: \"7\\x005\" is not a number"}});
    // A valid head and then only NUL bytes: refused at the first gene
    // without gathering the whole run of NULs as one name.
    cases.push_back({.name = "NUL bytes after the labels", .data = head + std::string(8 << 20, '\0'),
                     .err = {"genesel: data.txt: line 4: the name of gene 1 contains a NUL byte"}});
    cases.push_back({.name = "a file of NUL bytes", .data = std::string(5000, '\0'), .err = {ends + "before the gene count"}});
    // The NULs form one long token. The piece ends after three of them, leaving open how much of
    // the token the message quotes.
    cases.push_back({.name = "NUL bytes after line 1", .data = "caption\n" + std::string(5000, '\0'),
                     .err = {"genesel: data.txt: line 2: the gene count \"\\x00\\x00\\x00"}});
    // What is wrong first in such bytes depends on the seed, so the pieces fix just the beginning
    // of the message. The general checks of the test, one short printable line, do the rest.
    for (uint32_t seed : {1u, 2u, 3u}) {
        cases.push_back({.name = "binary garbage " + std::to_string(seed), .data = garbage(seed, 8192),
                         .err = {"genesel: data.txt: "}});
        // The noise starts where the second value of g1 is due, behind a good head, so the message
        // must also give a line.
        cases.push_back({.name = "binary garbage in the records " + std::to_string(seed),
                         .data = head + "g1 1 " + garbage(seed, 8192), .err = {"genesel: data.txt: line "}});
    }

    // Very long tokens are named, cut short, in the message.
    const std::string long_token(1 << 20, '7');
    // Two pieces, because the length quoted between them is not fixed. The token is all digits, so
    // it must be called too large and not unreadable.
    cases.push_back({.name = "a 1 MB gene count", .data = "caption\n" + long_token + " 4\n" + padding,
                     .err = {"genesel: data.txt: line 2: the gene count \"7777", "...\" is too large"}});
    cases.push_back({.name = "a 1 MB label", .data = "caption\n3 4\nlabels 0 " + long_token + " 1 1\n" + records,
                     .err = {"genesel: data.txt: line 3: sample 2 has the label \"7777", "...\"; labels must be 0 or 1"}});
    // The x after a million digits is what makes this no number; without it the token would be a
    // number beyond the largest double.
    cases.push_back({.name = "a 1 MB value", .data = head + "g1 1 " + long_token + "x 3 4\n" + records,
                     .err = {"genesel: data.txt: line 4: gene 1 (g1), sample 2: \"7777", "...\" is not a number"}});
    const std::string long_gene(100000, 'a');
    // The name is cut to 40 characters and dots, so that the value at fault still follows it in a
    // short line.
    cases.push_back({.name = "a bad value after a 100 kB gene name", .data = head + long_gene + " 1 2 x 4\n" + records,
                     .err = {"genesel: data.txt: line 4: gene 1 (" + std::string(40, 'a') + "...), sample 3: \"x\" is not a number"}});
    return cases;
}

// Creates the entry a case asks for; `contents` matters for a regular file alone. The ASSERT
// macros need a function returning void, and they leave just this function, so the calling test
// goes on after a failure here.
void make(const scratch_dir &dir, const std::string &name, entry kind, const std::string &contents)
{
    if (kind == entry::file) dir.write(name, contents);
    if (kind == entry::directory) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0) << name;
    }
    if (kind == entry::endless_device) {
        // Opening the link opens the device, and making a link needs no special rights, unlike
        // making a device node.
        ASSERT_EQ(symlink("/dev/zero", dir.file(name).c_str()), 0) << name;
    }
}

// Makes text fit for a failure message: newlines and other bytes outside printable ASCII are
// escaped, and anything after the first 600 bytes becomes dots.
std::string printable(const std::string &s)
{
    std::string out;
    for (unsigned char c : s.substr(0, 600)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return s.size() > 600 ? out + "..." : out;
}

// The loader on the same bytes as a stream of unknown size (as from a
// pipe), in a child process so that a fault that ends the process is seen
// as such. Empty input comes from /dev/null: a memory stream cannot be empty.
struct stream_load {
    bool finished = false; // the child returned from the loader
    // Also false when the child could not open its stream; `error` is then empty.
    bool ok = false;
    std::string error;     // the loader's message, or what the child printed
};

// The child answers through a file: one character, 1 or 0, then the loader's message. If it dies
// inside the loader, that file is never written and the parent returns what went to standard error
// instead.
stream_load load_from_memory(const std::string &text)
{
    scratch_dir scratch;
    const std::string result_path = scratch.file("result"), err_path = scratch.file("stderr");
    // Text still in the stdio buffers would be copied into the child by fork and could be written
    // a second time if the loader ended it through exit.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        // fmemopen takes a non-const pointer, hence the cast; a stream opened for reading leaves
        // the text alone. The length is passed along, so NUL bytes inside the text count as data.
        std::FILE *f = text.empty() ? std::fopen("/dev/null", "r")
                                    : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        expression_data data;
        std::string error;
        bool ok = f && load_data("genesel", f, "data.txt", data, error);
        if (ok) release_data(data);
        std::FILE *out = std::fopen(result_path.c_str(), "w");
        std::fprintf(out, "%c", ok ? '1' : '0');
        std::fwrite(error.data(), 1, error.size(), out);
        std::fclose(out);
        // Leaves without the exit handlers, destructors and stdio buffers copied from the parent.
        // Buffered output would be lost here, so `out` has to be closed first.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    stream_load r;
    std::string result = read_file(result_path);
    // The status is not enough: a loader that called exit(0) would look well, but would have left
    // no result.
    r.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.empty();
    if (!r.finished) {
        r.error = read_file(err_path);
        return r;
    }
    // The result has at least one character here, so both reads are in range; without a message
    // the rest is empty.
    r.ok = result[0] == '1';
    r.error = result.substr(1);
    return r;
}

} // namespace

// Each case runs in a folder of its own that already holds a report. The checks are EXPECT, so one
// failure hides neither the other checks nor the cases after it.
TEST(BadInput, FailsWithOneClearMessageAndWritesNothing)
{
    for (const bad_case &c : bad_cases()) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        make(dir, "parameter.txt", c.param_kind, c.params);
        make(dir, "data.txt", c.data_kind, c.data);
        dir.write("report.txt", earlier_report);
        // Taken after the last file is written and before the run, so that anything the program
        // leaves behind shows as a difference.
        std::vector<std::string> before = dir.entries();

        program_result run = run_genesel_in(dir.path, c.env);

        EXPECT_EQ(run.status, 1) << c.name << ": stdout: " << printable(run.out) << " stderr: " << printable(run.err);
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out) << c.name;
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_EQ(run.out, "") << c.name;
            // The first newline must be the last character, which rules out both a missing one and
            // a second line. Empty text is tested first: find would give npos and size() - 1 would
            // wrap to the same value, so the comparison alone would hold.
            bool one_line = !run.err.empty() && run.err.find('\n') == run.err.size() - 1;
            EXPECT_TRUE(one_line) << c.name << ": not one line on stderr: " << printable(run.err);
            // A search backwards from position 0 can match there and nowhere else, so this is a
            // test for the prefix.
            EXPECT_EQ(run.err.rfind("genesel: ", 0), 0u) << c.name << ": " << printable(run.err);
            // Messages quote pieces of the input, so control characters and raw bytes must have
            // been escaped on the way.
            bool is_printable = std::all_of(run.err.begin(), run.err.end(), [](char ch) {
                return ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7f);
            });
            EXPECT_TRUE(is_printable) << c.name << ": raw bytes in the message: " << printable(run.err);
            // Keeps the tokens of a megabyte and the long names from being quoted whole.
            EXPECT_LT(run.err.size(), 400u) << c.name << ": " << printable(run.err);
            for (const std::string &piece : c.err)
                EXPECT_TRUE(run.err.find(piece) != std::string::npos)
                    << c.name << ": expected \"" << printable(piece) << "\" in: " << printable(run.err);
        }
        EXPECT_EQ(dir.entries(), before) << c.name << ": the folder changed";
        EXPECT_EQ(dir.read("report.txt"), earlier_report) << c.name << ": the earlier report changed";
    }
}

// The same broken data files read by the loader as a stream whose size is
// unknown: the same message, except where only the size of a file could
// tell the counts are absurd.
TEST(BadInput, AStreamOfUnknownSizeFailsTheSameWay)
{
    for (const bad_case &c : bad_cases()) {
        // Keeps the cases whose fault lies in the bytes of data.txt; a setting, a parameter file
        // or a directory means nothing to a loader that is handed a stream.
        if (c.data_kind != entry::file || c.param_kind != entry::file || c.params != parameters("data.txt", "report.txt") ||
            !c.env.empty())
            continue;
        SCOPED_TRACE(c.name);
        stream_load load = load_from_memory(c.data);
        EXPECT_TRUE(load.finished) << c.name << ": the loader ended the process: " << printable(load.error);
        // Without an answer from the loader there is no message to compare, so the next case
        // follows.
        if (!load.finished) continue;
        EXPECT_FALSE(load.ok) << c.name << ": loaded";
        if (load.ok) continue;
        const std::string &error = load.error;
        // The loader's message has no line end; the program adds it, as the comparison with the
        // file run below expects.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << printable(error);
        // The pieces for a stream replace those for a file, they do not add to them.
        const std::vector<std::string> &pieces = c.stream_err.empty() ? c.err : c.stream_err;
        for (const std::string &piece : pieces)
            EXPECT_TRUE(error.find(piece) != std::string::npos) << c.name << ": expected \"" << printable(piece) << "\" in: " << printable(error);
        if (c.stream_err.empty()) {
            // Same bytes, same fault: the file run must have said the same.
            scratch_dir dir;
            dir.write("parameter.txt", c.params);
            dir.write("data.txt", c.data);
            program_result run = run_genesel_in(dir.path);
            // The whole line is compared here, which also covers the parts of long and random
            // tokens that no piece spells out.
            EXPECT_EQ(run.err, error + "\n") << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Unusual but valid files.

namespace {

struct good_run {
    int status;
    std::string out, err, report;
};

// Runs the program on one pair of files in a fresh folder and gathers the results before that
// folder goes out of scope. A missing report becomes a fixed text, so that a comparison fails with
// something readable.
good_run run_with(const std::string &params, const std::string &data_name, const std::string &data)
{
    scratch_dir dir;
    dir.write("parameter.txt", params);
    dir.write(data_name, data);
    program_result run = run_genesel_in(dir.path);
    return {run.status, run.out, run.err, dir.exists("report.txt") ? dir.read("report.txt") : "(no report)"};
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again; turning a newline into CR and newline would otherwise never end. `from` must not
// be empty, since an empty match is found at every step.
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// Every value token of the table rewritten by `f`.
input_files::table map_values(input_files::table t, std::string (*f)(const std::string &))
{
    // The table came in by value, so the caller's base table stays as it was for the next case.
    for (auto &row : t.values)
        for (std::string &v : row) v = f(v);
    return t;
}

// The separators after line 1 replaced by `blank`, keeping line 1.
std::string with_separators(const std::string &text, const std::string &blank)
{
    size_t first = text.find('\n') + 1;
    std::string rest = text.substr(first);
    std::string out;
    // Each separator becomes one full copy of `blank`, which must not be empty or neighbouring
    // tokens would run together.
    for (char c : rest) out += c == ' ' || c == '\n' ? blank : std::string(1, c);
    return text.substr(0, first) + out;
}

// One way of writing the small table that must give the report and screen output of the plain
// file, apart from `long_name`.
struct good_case {
    std::string name;
    std::string params;
    std::string data_name;
    std::string data;
    std::string long_name = {}; // replaces gene g07 in the expected report and output
};

std::vector<good_case> good_cases()
{
    const input_files::table base = input_files::small_table();
    const std::string text = base.text();
    const std::string params = parameters("data.txt", "report.txt");
    std::vector<good_case> cases;
    // A CR that stuck to the last word of a line would become part of the report's name, and no
    // report.txt would be found.
    cases.push_back({"CRLF line ends in both files", replace_all(params, "\n", "\r\n"), "data.txt", replace_all(text, "\n", "\r\n")});
    cases.push_back({"a byte-order mark on line 1 of both files", "\xef\xbb\xbf" + params, "data.txt", "\xef\xbb\xbf" + text});
    cases.push_back({"hexadecimal values", params, "data.txt", map_values(base, [](const std::string &v) {
                         char hex[64];
                         // This format writes a double exactly, so reading it back gives the same
                         // bits, where a rounded decimal print might not.
                         std::snprintf(hex, sizeof hex, "%a", std::strtod(v.c_str(), nullptr));
                         return std::string(hex);
                     }).text()});
    cases.push_back({"a + sign on every positive value", params, "data.txt", map_values(base, [](const std::string &v) {
                         // A value with a minus stays as it is, since a plus before it would make
                         // it no number.
                         return v[0] == '-' ? v : "+" + v;
                     }).text()});
    cases.push_back({"exponent notation", params, "data.txt", map_values(base, [](const std::string &v) {
                         // -1.234 as -1234e-3: the same decimal number, so the same double.
                         std::string digits = replace_all(v, ".", "");
                         // Dropping the point multiplies by 1000 when there are three decimals,
                         // hence the exponent. A table value with another number of decimals would
                         // be changed by this.
                         return digits + "e-3";
                     }).text()});
    // 1e-400 is below the smallest positive double and reads as 0. Unlike overflow it must be
    // accepted, and the comparison counts on this one value leaving the report as it was.
    cases.push_back({"underflow to zero", params, "data.txt", [&] {
                         input_files::table t = base;
                         t.values[5][1] = "1e-400";
                         return t.text();
                     }()});
    // A reader that guesses the base would take 012 for octal and get 10 genes. The pattern is
    // tied to a table of 12 genes and 6 samples; with other counts nothing would be replaced and
    // the case would test the plain file.
    cases.push_back({"counts with a sign and leading zeros", params, "data.txt", replace_all(text, "\n12 6\n", "\n+012 0006\n")});
    cases.push_back({"one token per line", params, "data.txt", with_separators(text, "\n")});
    cases.push_back({"everything after line 1 on one line", params, "data.txt", with_separators(text, " ")});
    // Four white-space characters stand between neighbours, so a run of them must count as one
    // separator.
    cases.push_back({"tabs, vertical tabs and form feeds", params, "data.txt", with_separators(text, "\t\v \f")});
    // The last value is ended by the end of the file and must still count.
    cases.push_back({"no newline at the end", params, "data.txt", text.substr(0, text.size() - 1)});
    cases.push_back({"trailing text after the last record", params, "data.txt", text + "notes: 1 2 3 x\n\x01\x02"});
    cases.push_back({"a 100 kB caption line", params, "data.txt", std::string(100000, 'c') + "\n" + text.substr(text.find('\n') + 1)});
    cases.push_back({"a 100 kB label caption", params, "data.txt", [&] {
                         input_files::table t = base;
                         t.label_caption = std::string(100000, 'L');
                         return t.text();
                     }()});
    cases.push_back({"more words after the file names", "caption\ndata.txt report.txt more words\n", "data.txt", text});
    // Within the 255 bytes Linux file systems commonly allow, so this file can be created, unlike
    // the 300-character name among the bad cases.
    const std::string long_file(200, 'f');
    cases.push_back({"a 200-character data file name", parameters(long_file, "report.txt"), long_file, text});
    // The ending shows that the name was kept whole; one cut at some buffer size would lose it.
    const std::string long_gene = std::string(100000, 'N') + "_end";
    cases.push_back({"a 100 kB gene name", params, "data.txt", replace_all(text, "g07", long_gene), long_gene});
    return cases;
}

} // namespace

TEST(UnusualInput, GivesTheReportOfThePlainFile)
{
    const std::string params = parameters("data.txt", "report.txt");
    // The reference for all cases. If this run fails there is nothing to compare with, so the test
    // ends at once.
    good_run plain = run_with(params, "data.txt", input_files::small_table().text());
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const good_case &c : good_cases()) {
        SCOPED_TRACE(c.name);
        good_run run = run_with(c.params, c.data_name, c.data);
        std::string want_report = plain.report, want_out = plain.out;
        if (!c.long_name.empty()) {
            // Names are expected in full in both places, so putting the long name into the plain
            // text gives the wanted result.
            want_report = replace_all(want_report, "g07", c.long_name);
            want_out = replace_all(want_out, "g07", c.long_name);
        }
        EXPECT_EQ(run.status, 0) << c.name << ": " << printable(run.err);
        EXPECT_EQ(run.err, "") << c.name;
        // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both texts whole on
        // a failure, 100 kB names included.
        EXPECT_TRUE(run.report == want_report) << c.name << ": report\n" << printable(run.report) << "\nexpected\n" << printable(want_report);
        EXPECT_TRUE(run.out == want_out) << c.name << ": stdout\n" << printable(run.out) << "\nexpected\n" << printable(want_out);
    }
}

// The plain run itself, checked against what the method fixes without
// computing anything: the set sizes, nesting, the full set in file order.
TEST(UnusualInput, ThePlainRunHasTheShapeOfAReport)
{
    input_files::table t = input_files::small_table();
    good_run run = run_with(parameters("data.txt", "report.txt"), "data.txt", t.text());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string closing = "the program has sucessfully excuted\n Press any key to continue\n";
    EXPECT_TRUE(run.out.size() >= closing.size() && run.out.compare(run.out.size() - closing.size(), closing.size(), closing) == 0)
        << run.out;

    std::vector<int> sizes = input_files::size_schedule(12);
    // The report goes from the smallest set up to the full one, the reverse of the schedule.
    std::reverse(sizes.begin(), sizes.end());
    EXPECT_EQ(report_header(run.report), " No of genes    error   Gene names");
    const std::vector<report_row> rows = report_rows(run.report);
    std::vector<std::string> previous;
    for (size_t k = 0; k < sizes.size(); k++) {
        const int n = sizes[k];
        // Ends the test, because the next line would read past the last row.
        ASSERT_LT(k, rows.size()) << "no row for " << n << " genes";
        const report_row &row = rows[k];
        EXPECT_EQ(row.size, n) << row.line;
        // The table has six samples and each is left out once, so there are 0 to 6 errors.
        EXPECT_TRUE(row.errors >= 0 && row.errors <= 6) << row.line;
        EXPECT_EQ(row.genes.size(), static_cast<size_t>(n)) << row.line;
        // Elimination only takes genes away, so each gene of the smaller set must be in the next
        // larger one.
        for (const std::string &p : previous)
            EXPECT_TRUE(std::find(row.genes.begin(), row.genes.end(), p) != row.genes.end()) << "set of " << n << " lost " << p;
        previous = row.genes;
        // Each row is echoed on standard output.
        EXPECT_TRUE(run.out.find(row.line + "\n") != std::string::npos) << "not echoed on stdout: " << row.line;
    }
    // After the last round `previous` holds the largest set, which must be all genes in the order
    // of the file.
    EXPECT_EQ(previous, t.names) << "the full set, in file order";
    EXPECT_LE(rows.size(), sizes.size()) << "an extra row: " << rows.back().line;
}

// With one gene there is nothing to eliminate: the schedule is the single size 1 and the report
// one row. The four samples are two in each class, the fewest the loader accepts.
TEST(UnusualInput, OneGeneIsAValidTable)
{
    good_run run = run_with(parameters("data.txt", "report.txt"), "data.txt",
                            "caption\n1 4\nlabels 0 0 1 1\nonly 1.0 2.0 3.5 4.0\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(report_header(run.report), " No of genes    error   Gene names");
    const std::vector<report_row> rows = report_rows(run.report);
    ASSERT_EQ(rows.size(), 1u) << "one row: " << run.report;
    EXPECT_EQ(rows[0].size, 1);
    EXPECT_EQ(rows[0].genes, std::vector<std::string>{"only"});
}

// ---------------------------------------------------------------------------
// A data file that is a pipe: no size to bound the counts with.

namespace {

// Writes `contents` into the FIFO at `path` once the program opens it for
// reading; gives up after a while if it never does.
void feed_fifo(const std::string &path, const std::string &contents)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd = -1;
    // While no reader has the FIFO open, this open fails with ENXIO, so it is tried each
    // millisecond. A blocking open would hang this thread, and the join that waits for it, if the
    // program never opened the file.
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        usleep(1000);
    if (fd < 0) return;
    // Back to blocking writes: with a full pipe, write would otherwise fail with EAGAIN and the
    // loop below would take that for a reader that has gone.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) break; // the reader has gone: what it read was enough
        // A write may take part of the bytes, so the next one starts behind them.
        done += static_cast<size_t>(n);
    }
    // The reader meets the end of its input once this writing end is closed.
    close(fd);
}

program_result run_with_fifo(const scratch_dir &dir, const std::string &contents)
{
    // A program that gives up early leaves a pipe without a reader, and writing to it raises
    // SIGPIPE, which would end the test process. Ignored, the signal turns into a failed write
    // that feed_fifo handles.
    signal(SIGPIPE, SIG_IGN);
    dir.write("parameter.txt", parameters("data.fifo", "report.txt"));
    EXPECT_EQ(mkfifo(dir.file("data.fifo").c_str(), 0644), 0);
    // A pipe holds a limited amount, so the text has to be written while the program reads. The
    // thread works on its own copies of the path and the text.
    std::thread feeder(feed_fifo, dir.file("data.fifo"), contents);
    program_result run = run_genesel_in(dir.path);
    feeder.join();
    return run;
}

} // namespace

TEST(PipeInput, LoadsLikeTheFile)
{
    std::string text = input_files::small_table().text();
    // An ordinary file under the FIFO's name, so the two runs differ in the kind of file and not
    // in a name that output might repeat.
    good_run plain = run_with(parameters("data.fifo", "report.txt"), "data.fifo", text);
    scratch_dir dir;
    program_result run = run_with_fifo(dir, text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(dir.read("report.txt"), plain.report);
}

TEST(PipeInput, AbsurdCountsFailAtTheEndOfWhatIsThere)
{
    struct pipe_case {
        const char *name;
        std::string data, message;
    };
    const pipe_case cases[] = {
        {"2147483647 genes", "caption\n2147483647 4\nlabels 0 0 1 1\n" + records,
         "genesel: data.fifo: the file ends after 3 of 2147483647 genes\n"},
        {"2147483647 samples", "caption\n3 2147483647\nlabels 0 0 1 1\n",
         "genesel: data.fifo: the file ends after 4 of 2147483647 labels\n"},
        {"2147483647 genes of 1000 samples", [] {
             // One complete gene of 1000 values. Room for all the promised ones would be
             // 2147483647 x 1000 doubles, about 17 TB.
             std::string t = "caption\n2147483647 1000\nlabels";
             // Alternating labels give 500 samples in each class, so the class rule is met and
             // reading goes on to the records.
             for (int j = 0; j < 1000; j++) t += j % 2 ? " 1" : " 0";
             t += "\ng1";
             for (int j = 0; j < 1000; j++) t += " 0.5";
             return t + "\n";
         }(),
         "genesel: data.fifo: the file ends after 1 of 2147483647 genes\n"},
    };
    for (const pipe_case &c : cases) {
        scratch_dir dir;
        dir.write("report.txt", earlier_report);
        auto start = std::chrono::steady_clock::now();
        // A tight address-space limit where the build allows one: the
        // load must not reserve memory for what the counts only promise.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        program_result run = run_with_fifo(dir, c.data);
#else
        // The steps of run_with_fifo with a limit of 2^30 bytes added. Even one 8-byte pointer for
        // each of 2147483647 genes would take 16 GiB, so reserving by the count cannot succeed.
        // Sanitizers map huge ranges of addresses for themselves and could not run within such a
        // limit.
        program_result run = [&] {
            signal(SIGPIPE, SIG_IGN);
            dir.write("parameter.txt", parameters("data.fifo", "report.txt"));
            EXPECT_EQ(mkfifo(dir.file("data.fifo").c_str(), 0644), 0);
            std::thread feeder(feed_fifo, dir.file("data.fifo"), c.data);
            program_result r = run_genesel_in(dir.path, {}, 1LL << 30);
            feeder.join();
            return r;
        }();
#endif
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        // The whole text is compared, line end included, so the number of genes or labels read has
        // to be exact.
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(dir.read("report.txt"), earlier_report) << c.name;
        // Catches a loader that keeps counting towards the promised number after the input has
        // ended. If the program never opened the FIFO, the feeder's 60 seconds would exceed this
        // as well.
        EXPECT_LT(seconds, 20.0) << c.name << " took " << seconds << " s";
    }
}
