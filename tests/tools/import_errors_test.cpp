// What the import refuses: each case is a set of input files, the command
// line and the phrases its one-line message must contain. A refused import
// exits with status 1, prints nothing on standard output, and leaves the
// folder as it was: an existing output file keeps its contents and no
// temporary file remains.
#include <gtest/gtest.h>

#include "tests/tools/tools_fixtures.h"

namespace {

// Holds one refused import from start to finish: the test writes the files into a fresh folder,
// runs the import with the arguments and looks for the phrases in the message. The rows in
// error_cases() fill the members by position, so a new member belongs at the end with a default,
// or every row has to change. The trailing members may be left out. A row that sets the memory
// members must first spell out the output flag, as in "false, 200LL << 20, memory_limit".
struct error_case {
    const char *name;
    // Written in this order before the run. The order matters only when nul_bytes is set, because
    // the bytes go to the first file; that is why the label file case lists l.txt ahead of t.tsv.
    // A file named data.txt would be replaced by the test's own "old contents".
    std::vector<file_text> files;
    // The test appends "-o data.txt" after these unless "-o" is among them, so a row names an
    // output only when the output is what it tests.
    std::vector<std::string> args; // after "import"
    std::vector<std::string> phrases;
    // Needed where the appended option would spoil the case: when the missing output is itself the
    // error, and when the last argument is an option lacking its value. After a final
    // "--positive", an added "-o" would stand where the value belongs.
    bool without_output = false; // leave out the "-o data.txt" every other case gets
    // Memory that runs out mid-line: the first file gets this many NUL
    // bytes more, and the run this address space at most.
    long long nul_bytes = 0, address_space = 0;
};

// 60 MiB, against the 200 MiB of NUL bytes that the memory cases append, so the last line cannot
// fit whatever else the program holds. A changed limit has to stay well below the padding, yet
// leave enough for the program to start and read the ordinary lines before it.
const long long memory_limit = 60LL << 20;

const char tsv[] = "gene\ts1\ts2\ts3\ts4\n"
                   "g1\t1\t2\t3\t4\n"
                   "g2\t5\t6\t7\t8\n"
                   "g3\t9\t10\t11\t12\n";
const char labels[] = "a\na\nb\nb\n";
const char gct[] = "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\n"
                   "g1\td\t1\t2\t3\t4\n"
                   "g2\td\t5\t6\t7\t8\n"
                   "g3\td\t9\t10\t11\t12\n";
// The same labelling as the plain label file: 4 samples, 2 classes, and class numbers that index
// the names on the # line, so 0 0 1 1 reads a a b b. The faulty CLS rows each vary one of these
// three lines.
const char cls[] = "4 2 1\n# a b\n0 0 1 1\n";

// The list is built on the first call and lives until the program ends, so the reference handed
// out stays valid for the whole loop. To add a refusal, add a row; the test itself needs no change
// unless the case needs a new kind of setup.
const std::vector<error_case> &error_cases()
{
    // Apart from the fault under test, a row should be acceptable input, or another check may
    // answer first with a different message. Phrases pin down counts as well as places: four NA
    // cells in g1 and one NaN in g2 make "5 cells", of which the message places three and ends in
    // "; ...". Similar faults can have different wordings: six cells in the first data row are
    // compared with the header, six in a later row with the width already set.
    static const std::vector<error_case> cases = {
        {"blank cells are counted and placed",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t\t3\t4\ng2\t5\t6\t7\t\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}},
         {"t.tsv", "l.txt"},
         {"2 cells are blank or NA", "line 2, column 3 (gene \"g1\", sample \"s2\")", "line 3, column 5", "impute"}},
        {"NA cells beyond the first three are counted",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\tNA\tNA\tNA\tNA\ng2\t5\tNaN\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}},
         {"t.tsv", "l.txt"},
         {"5 cells are blank or NA", "line 2, column 2", "line 2, column 4", "; ..."}},
        {"NA cells in a GCT file",
         {{"t.gct", "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\tNA\t4\ng2\td\t5\t6\t7\t8\ng3\td\t9\t10\t11\t12\n"}, {"t.cls", cls}},
         {"t.gct", "t.cls"},
         {"1 cell is blank or NA", "line 4, column 5 (gene \"g1\", sample \"s3\")"}},
        {"a value that is not a number",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\tsix\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}},
         {"t.tsv", "l.txt"},
         {"t.tsv: line 3, column 3", "\"six\" is not a number"}},
        {"an infinite value",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\tinf\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}},
         {"t.tsv", "l.txt"},
         {"line 3, column 3", "\"inf\" is not a finite number"}},
        {"one class", {{"t.tsv", tsv}, {"l.txt", "a\na\na\na\n"}}, {"t.tsv", "l.txt"}, {"l.txt", "every sample has the label \"a\"", "two classes"}},
        {"three classes", {{"t.tsv", tsv}, {"l.txt", "a\nb\nc\nc\n"}}, {"t.tsv", "l.txt"}, {"the labels name 3 classes (\"a\", \"b\", \"c\")", "exactly two"}},
        {"a class of one sample", {{"t.tsv", tsv}, {"l.txt", "a\nb\nb\nb\n"}}, {"t.tsv", "l.txt"}, {"the class \"a\" has 1 sample", "at least 2"}},
        {"too few labels", {{"t.tsv", tsv}, {"l.txt", "a\na\nb\n"}}, {"t.tsv", "l.txt"}, {"there are 3 labels but the table has 4 samples"}},
        {"one label too many suggests a header", {{"t.tsv", tsv}, {"l.txt", "class\na\na\nb\nb\n"}}, {"t.tsv", "l.txt"}, {"5 labels but the table has 4 samples", "header"}},
        {"a blank line among the labels", {{"t.tsv", tsv}, {"l.txt", "a\na\n\nb\nb\n"}}, {"t.tsv", "l.txt"}, {"l.txt: line 3", "every sample needs a label"}},
        {"a label file with two fields per line", {{"t.tsv", tsv}, {"l.txt", "s1\ta\ns2\ta\ns3\tb\ns4\tb\n"}}, {"t.tsv", "l.txt"}, {"line 1", "one label per line"}},
        {"a CLS file with fewer labels than it declares", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a b\n0 0 1\n"}}, {"t.gct", "t.cls"}, {"declares 4 samples but the file gives 3 labels"}},
        {"a CLS file that declares three classes", {{"t.gct", gct}, {"t.cls", "4 3 1\n# a b c\n0 1 2 2\n"}}, {"t.gct", "t.cls"}, {"declares 3 classes", "exactly two"}},
        {"a CLS file whose # line names too few classes", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a\n0 0 1 1\n"}}, {"t.gct", "t.cls"}, {"t.cls: line 2", "names 1"}},
        {"a CLS label that is neither number nor name", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a b\na a b x\n"}}, {"t.gct", "t.cls"}, {"line 3", "sample 4", "\"x\"", "neither a class number"}},
        {"a continuous CLS file", {{"t.gct", gct}, {"t.cls", "#numeric\n#age\n1 2 3 4\n"}}, {"t.gct", "t.cls"}, {"t.cls"}},
        {"a CLS file with a class of one sample", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a b\n0 1 1 1\n"}}, {"t.gct", "t.cls"}, {"the class \"a\" has 1 sample"}},
        {"duplicate sample names", {{"t.tsv", "gene\ts1\ts2\ts3\ts2\ng1\t1\t2\t3\t4\ng2\t5\t6\t7\t8\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"t.tsv: line 1", "samples 2 and 4 are both named \"s2\"", "unique"}},
        {"a sample without a name", {{"t.tsv", "gene\ts1\t\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\t6\t7\t8\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"line 1, column 3", "sample 2 has no name"}},
        {"whitespace in gene names",
         {{"t.gct", "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\nmy gene\td\t1\t2\t3\t4\ng2\td\t5\t6\t7\t8\nother  gene\td\t9\t10\t11\t12\n"}, {"t.cls", cls}},
         {"t.gct", "t.cls"},
         {"2 gene names contain whitespace", "line 4 \"my gene\"", "line 6 \"other  gene\"", "--rename"}},
        {"a gene without a name", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\n\t5\t6\t7\t8\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"t.tsv: line 3", "no name"}},
        {"a GCT file with fewer rows than declared", {{"t.gct", "#1.2\n4\t4\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\t3\t4\ng2\td\t5\t6\t7\t8\n"}, {"t.cls", cls}}, {"t.gct", "t.cls"}, {"t.gct: line 2", "declares 4 rows but 2 follow"}},
        {"a GCT row with a cell missing", {{"t.gct", "#1.2\n2\t4\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\t3\ng2\td\t5\t6\t7\t8\n"}, {"t.cls", cls}}, {"t.gct", "t.cls"}, {"t.gct: line 4", "has 5 cells", "makes it 6"}},
        {"a GCT header with a sample too many", {{"t.gct", "#1.2\n2\t3\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\t3\n"}, {"t.cls", cls}}, {"t.gct", "t.cls"}, {"t.gct: line 3", "the header has 6 cells"}},
        {"a GCT 1.3 file without its annotation counts", {{"t.gct", "#1.3\n2\t4\nid\ts1\ts2\ts3\ts4\n"}, {"t.cls", cls}}, {"t.gct", "t.cls"}, {"t.gct: line 2", "row-annotations"}},
        {"a GCT version this import does not know", {{"t.gct", "#1.4\n2\t4\n"}, {"t.cls", cls}}, {"t.gct", "t.cls", "--format", "gct"}, {"t.gct: line 1", "#1.2"}},
        {"a row with a cell too many", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\t6\t7\t8\t9\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"t.tsv: line 3", "has 6 cells", "makes it 5"}},
        {"a quote left open", {{"t.csv", "gene,s1,s2,s3,s4\n\"g1,1,2,3,4\ng2,5,6,7,8\n"}, {"l.txt", labels}}, {"t.csv", "l.txt"}, {"t.csv: line 2, column 1", "not closed"}},
        {"no row of the --label-row name", {{"t.tsv", tsv}}, {"t.tsv", "--label-row", "class"}, {"no row is named \"class\""}},
        {"two rows of the --label-row name", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\nclass\ta\ta\tb\tb\ng1\t1\t2\t3\t4\nclass\ta\ta\tb\tb\n"}}, {"t.tsv", "--label-row", "class"}, {"line 4", "second row is named \"class\""}},
        {"a label row with a blank label", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\nclass\ta\t\tb\tb\ng1\t1\t2\t3\t4\n"}}, {"t.tsv", "--label-row", "class"}, {"line 2", "sample 2 (\"s2\") has no label"}},
        {"an unknown --positive class", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--positive", "c"}, {"--positive", "no class \"c\"", "\"a\", \"b\""}},
        {"a missing table", {{"l.txt", labels}}, {"missing.tsv", "l.txt"}, {"missing.tsv", "cannot open it"}},
        {"a missing label file", {{"t.tsv", tsv}}, {"t.tsv", "missing.txt"}, {"missing.txt", "cannot open it"}},
        {"a folder as the table", {{"l.txt", labels}}, {".", "l.txt", "--format", "tsv"}, {"is a folder"}},
        {"an endless device as the table", {{"l.txt", labels}}, {"/dev/zero", "l.txt", "--format", "tsv"}, {"/dev/zero: is a device, not a file"}},
        {"an endless device as the label file", {{"t.tsv", tsv}}, {"t.tsv", "/dev/zero"}, {"/dev/zero: is a device, not a file"}},
        {"an empty table", {{"t.tsv", ""}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"holds no table"}},
        {"a table of a header only", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"holds no genes"}},
        {"an output folder that does not exist", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "-o", "no/such/folder/data.txt"}, {"no/such/folder", "cannot create"}},
        {"no output file", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"no output file given"}, true},
        {"an unknown option", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--impute"}, {"unknown option \"--impute\"", "--help"}},
        {"a CLS line naming one class twice", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a a\n0 0 1 1\n"}}, {"t.gct", "t.cls"}, {"t.cls: line 2", "the class name \"a\" is given twice"}},
        {"a first row with one value too many", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\t5\ng2\t5\t6\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"}, {"t.tsv: line 2", "6 cells, one more than the header (5)"}},
        {"the output is the table", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "-o", "t.tsv"}, {"import: the output t.tsv is the input file t.tsv"}},
        {"the output is the label file through ./", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "-o", "./l.txt"}, {"the output ./l.txt is the input file l.txt"}},
        {"an endless device as the table", {{"l.txt", labels}}, {"/dev/zero", "l.txt"}, {"genesel-tools: /dev/zero: is a device, not a file"}},
        {"no labels", {{"t.tsv", tsv}}, {"t.tsv"}, {"no labels given"}},
        {"a label file and --label-row", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--label-row", "x"}, {"not both"}},
        {"an unknown --format", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--format", "xls"}, {"--format must be gct, tsv or csv"}},
        {"an option given twice", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--rename", "--rename"}, {"--rename is given twice"}},
        {"an option without its value", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--positive"}, {"--positive needs a value"}, true},
        {"three arguments", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "extra"}, {"too many arguments"}},
        // The side files are outputs too: none may be an input or another output.
        {"a parameter file named as the table", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--parameter", "t.tsv"},
         {"import: the parameter file t.tsv is the input file t.tsv"}},
        {"a parameter file named as the label file through ./", {{"t.tsv", tsv}, {"l.txt", labels}},
         {"t.tsv", "l.txt", "--parameter", "./l.txt"}, {"the parameter file ./l.txt is the input file l.txt"}},
        {"a parameter file named as the data file", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--parameter", "data.txt"},
         {"the parameter file data.txt is also the data file data.txt"}},
        {"a parameter file named as the sample file", {{"t.tsv", tsv}, {"l.txt", labels}},
         {"t.tsv", "l.txt", "--parameter", "data.txt.samples"}, {"the parameter file data.txt.samples is also the sample file data.txt.samples"}},
        {"a sample sheet named as the data file's sample file",
         {{"t.tsv", tsv}, {"data.txt.samples", "sample\tclass\ns1\ta\ns2\ta\ns3\tb\ns4\tb\n"}}, {"t.tsv", "--samples", "data.txt.samples"},
         {"the sample file data.txt.samples is the input file data.txt.samples"}},
        {"a table named as the data file's sample file", {{"data.txt.samples", tsv}, {"l.txt", labels}}, {"data.txt.samples", "l.txt", "--format", "tsv"},
         {"the sample file data.txt.samples is the input file data.txt.samples"}},
        // What genesel itself would refuse is refused here, in its words.
        {"a value genesel would refuse as too large",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\t-1e145\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", labels}},
         {"t.tsv", "l.txt"},
         {"t.tsv: line 3, column 3", "\"-1e145\" is larger in magnitude than 2^480 (about 3.1e144); sums of its square would overflow"}},
        {"a class NA in a sample sheet", {{"t.tsv", tsv}, {"sheet.tsv", "sample\tclass\ns1\ta\ns2\tNA\ns3\tb\ns4\tb\n"}},
         {"t.tsv", "--samples", "sheet.tsv"}, {"sheet.tsv", "sample 2 (\"s2\") has the label \"NA\", which marks a missing value"}},
        {"a label NA in a label file", {{"t.tsv", tsv}, {"l.txt", "a\nn/a\nb\nb\n"}}, {"t.tsv", "l.txt"},
         {"l.txt", "sample 2 (\"s2\") has the label \"n/a\", which marks a missing value"}},
        // Messages that name what is really wrong.
        {"a table split at another separator",
         {{"t.tsv", "gene;s1;s2;s3;s4\ng1;1;2;3;4\ng2;5;6;7;8\n"}, {"l.txt", labels}}, {"t.tsv", "l.txt"},
         {"t.tsv: line 1: the header names no samples: the whole line is one cell when split at tabs; give the separator with --sep"}},
        {"--skip-columns with nothing to skip", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--skip-columns", ""},
         {"--skip-columns \"\": give a number of columns or their names"}},
        {"--skip-columns of commas only", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt", "--skip-columns", ",,"},
         {"--skip-columns \",,\": give a number of columns or their names"}},
        // A line longer than the memory is an error, never the end of the file.
        {"a table that ends in a line longer than the memory", {{"t.tsv", tsv}, {"l.txt", labels}}, {"t.tsv", "l.txt"},
         {"t.tsv: line 5: out of memory while reading the line"}, false, 200LL << 20, memory_limit},
        {"a label file that ends in a line longer than the memory", {{"l.txt", labels}, {"t.tsv", tsv}}, {"t.tsv", "l.txt"},
         {"l.txt: line 5: out of memory while reading the line"}, false, 200LL << 20, memory_limit},
        {"a sample sheet that ends in a line longer than the memory",
         {{"sheet.tsv", "sample\tclass\ns1\ta\ns2\ta\ns3\tb\ns4\tb\n"}, {"t.tsv", tsv}}, {"t.tsv", "--samples", "sheet.tsv"},
         {"sheet.tsv: line 6: out of memory while reading the line"}, false, 200LL << 20, memory_limit},
    };
    return cases;
}

} // namespace

// Runs every row of the list by the same steps, with the case name in the failure messages because
// the loop shares one test. The order inside the loop is fixed: write the files, list the folder,
// run, compare. Failed EXPECT checks let the remaining cases run.
TEST(ImportErrors, OneLineAndNothingWritten)
{
    for (const error_case &c : error_cases()) {
        // Where the limit has no effect, the import would not run out of memory as the case
        // expects, so the case is passed over without a failure. Rows with address_space 0 need no
        // limit and run everywhere.
        if (c.address_space && !address_space_limits_apply) continue;
        // Declared inside the loop so that each case has its own folder; a file from one case can
        // neither serve as input to the next nor count as left behind there.
        scratch_dir dir;
        write_files(dir, c.files);
        // Has to follow write_files, since the bytes extend a file that already has its text. NUL
        // is not a newline, so all of them form one unfinished last line, however many there are.
        if (c.nul_bytes) {
            // ASSERT rather than EXPECT: without the padding the file is ordinary valid input, and
            // the checks further down would fail for a reason unrelated to the import. A failure
            // here ends the whole test, later cases included.
            ASSERT_TRUE(append_nul_bytes(dir, c.files[0].name, c.nul_bytes)) << c.name;
        }
        // Stands in for the result of an earlier import at the path most cases write to. It is
        // written before the folder is listed, so the file belongs to the expected state.
        dir.write("data.txt", "old contents\n");
        // Taken after the last file the test writes and before the run, so that any difference
        // afterwards comes from the import.
        std::vector<std::string> before = dir.entries();
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        bool has_output = false;
        // Looks for the exact argument "-o". A row that names its own output must not get a second
        // one, which could bring up an error of its own in place of the expected message.
        for (const std::string &a : c.args) has_output = has_output || a == "-o";
        // For example, {"t.tsv", "l.txt"} is run as import t.tsv l.txt -o data.txt, while a row
        // ending in -o ./l.txt is run as it stands.
        if (!has_output && !c.without_output) args.insert(args.end(), {"-o", "data.txt"});
        // Runs in the scratch folder, so relative names such as ./l.txt or missing.tsv are
        // resolved there. The last argument carries the case's memory limit, 0 for the rows that
        // set none.
        program_result run = run_program(GENESEL_TOOLS_BINARY, args, dir.path, {}, c.address_space);
        // An assertion that fails inside this helper returns only from the helper, so the two
        // checks on the folder below still run and report.
        expect_one_line_error(run, c.name, c.phrases);
        // The list of entries alone would not notice an output opened and emptied before the error
        // was found, since the name would still be there; the contents show it.
        EXPECT_EQ(dir.read("data.txt"), "old contents\n") << c.name;
        // Equality works both ways: it catches a side file such as data.txt.samples or a temporary
        // file left over, and also an input that has disappeared.
        EXPECT_EQ(dir.entries(), before) << c.name << ": files were left behind";
    }
}
