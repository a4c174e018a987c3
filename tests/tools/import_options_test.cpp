// The choices the import offers and the variations of the input it takes
// in its stride, each checked on the data file it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/tools_fixtures.h"

namespace {

using option_case = import_expectation;

// The first gene holds 1 2 3 4, the row of values that the cases below state for this table.
const char gct[] = "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\n"
                   "g1\td\t1\t2\t3\t4\n"
                   "g2\td\t5\t6\t7\t8\n"
                   "g3\td\t9\t10\t11\t12\n";
// The classes alternate, so a b a b gives 0 1 0 1 and a swap of the two classes gives 1 0 1 0.
// Labels taken in a wrong order would be noticed as well.
const char cls[] = "4 2 1\n# a b\n0 1 0 1\n";

// After files and arguments an entry states the labels, the gene names and the values of the first
// gene in the data file. An empty list of genes or values states nothing about them: the
// --positive entry leaves both empty although its table has three genes.
const std::vector<option_case> &option_cases()
{
    // Some entries traced. "# a b" with 1 0 1 0 expects 1 0 1 0, because b stays class 1 though it
    // appears first; going by appearance would give 0 1 0 1. The hexadecimal 0x1p-2 is 1 times 2
    // to the power -2, or 0.25. --rename puts one underscore for each blank, so two blanks give
    // "other__gene". In the quoted CSV cell a doubled quote stands for one, and the comma inside
    // is text.
    static const std::vector<option_case> cases = {
        {"the second CLS class is 1 by default", {{"t.gct", gct}, {"t.cls", cls}}, {"t.gct", "t.cls"}, {0, 1, 0, 1}, {"g1", "g2", "g3"}, {1, 2, 3, 4}},
        {"--positive makes the first CLS class 1", {{"t.gct", gct}, {"t.cls", cls}}, {"t.gct", "t.cls", "--positive", "a"}, {1, 0, 1, 0}, {}, {}},
        {"the CLS names decide, not the order of appearance", {{"t.gct", gct}, {"t.cls", "4 2 1\n# a b\n1 0 1 0\n"}}, {"t.gct", "t.cls"}, {1, 0, 1, 0}, {}, {}},
        {"a CLS file without a # line takes classes as they appear", {{"t.gct", gct}, {"t.cls", "4 2 1\nx y x y\n"}}, {"t.gct", "t.cls"}, {0, 1, 0, 1}, {}, {}},
        {"the second label to appear is 1 by default", {{"t.gct", gct}, {"l.txt", "AML\nAML\nALL\nALL\n"}}, {"t.gct", "l.txt"}, {0, 0, 1, 1}, {}, {}},
        {"--positive with a label file", {{"t.gct", gct}, {"l.txt", "AML\nAML\nALL\nALL\n"}}, {"t.gct", "l.txt", "--positive", "AML"}, {1, 1, 0, 0}, {}, {}},
        {"labels with blanks inside, one per line", {{"t.gct", gct}, {"l.txt", "no tumour\ntumour\n no tumour \ntumour\n\n\n"}}, {"t.gct", "l.txt"}, {0, 1, 0, 1}, {}, {}},
        {"--rename replaces whitespace in gene names",
         {{"t.gct", "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\nmy gene\td\t1\t2\t3\t4\ng2\td\t5\t6\t7\t8\nother  gene\td\t9\t10\t11\t12\n"}, {"t.cls", cls}},
         {"t.gct", "t.cls", "--rename"}, {0, 1, 0, 1}, {"my_gene", "g2", "other__gene"}, {}},
        {"names and cells keep no surrounding blanks", {{"t.tsv", "gene\t s1 \ts2\ts3\ts4\n g1 \t 1 \t2\t3\t4\ng2\t5\t6\t7\t8\n"}, {"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}},
        {"delimiters at the ends of lines",
         {{"t.gct", "#1.2\t\t\t\t\n2\t4\t\t\t\t\nName\tDescription\ts1\ts2\ts3\ts4\t\ng1\td\t1\t2\t3\t4\t\ng2\td\t5\t6\t7\t8\t\n\t\t\t\t\t\n"}, {"t.cls", cls}},
         {"t.gct", "t.cls"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}},
        {"numbers in every spelling a double has",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t+2.5\t-.5\t1E-3\t0x1p-2\ng2\t5\t6\t7\t8\n"}, {"l.txt", "a\tb\ta\tb\n"}},
         {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2"}, {2.5, -0.5, 1e-3, 0.25}},
        {"a quoted CSV cell with a comma and a quote",
         {{"t.csv", "\"gene\",\"s1\",\"s2\",\"s3\",\"s4\"\n\"g1, \"\"long\"\"\",1,2,3,4\ng2,5,6,7,8\n"}, {"l.csv", "\"a\",\"b\",\"a\",\"b\"\n"}},
         {"t.csv", "l.csv", "--rename"}, {0, 1, 0, 1}, {"g1,_\"long\"", "g2"}, {}},
        {"a GCT 1.3 label row among the column annotations",
         {{"t.gct", "#1.3\n2\t4\t1\t2\nid\tsymbol\ts1\ts2\ts3\ts4\nbatch\tna\t1\t1\t2\t2\ngroup\tna\tx\ty\ty\tx\ng1\tS1\t1\t2\t3\t4\ng2\tS2\t5\t6\t7\t8\n"}},
         {"t.gct", "--label-row", "group"}, {0, 1, 1, 0}, {"g1", "g2"}, {1, 2, 3, 4}},
        {"a label row among the genes of a GCT 1.2 file",
         {{"t.gct", "#1.2\n3\t4\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\t3\t4\nclass\t\tb\ta\ta\tb\ng2\td\t5\t6\t7\t8\n"}},
         {"t.gct", "--label-row", "class", "--positive", "a"}, {0, 1, 1, 0}, {"g1", "g2"}, {}},
        {"a tab at the end of every line", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\t\ng1\t1\t2\t3\t4\t\ng2\t5\t6\t7\t8\t\n"}, {"l.txt", "a\nb\na\nb\n"}}, {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}},
        {"an R header and a tab at the end of every line", {{"t.tsv", "s1\ts2\ts3\ts4\t\ng1\t1\t2\t3\t4\t\ng2\t5\t6\t7\t8\t\n"}, {"l.txt", "a\nb\na\nb\n"}}, {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}},
        {"Windows line ends", {{"t.tsv", "gene\ts1\ts2\ts3\ts4\r\ng1\t1\t2\t3\t4\r\ng2\t5\t6\t7\t8\r\n"}, {"l.txt", "a\r\nb\r\na\r\nb\r\n"}}, {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}},
    };
    return cases;
}

} // namespace

TEST(ImportOptions, DataFileAsChosen)
{
    for (const option_case &c : option_cases()) {
        // A folder for each case, since most of them write files of the same names.
        scratch_dir dir;
        expect_import(dir, c);
    }
}

// Runs the same import twice in one folder, first to a file and then to standard output, and uses
// the file of the first run to judge the second.
TEST(ImportOptions, StandardOutputAndCaption)
{
    scratch_dir dir;
    dir.write("t.gct", gct);
    dir.write("t.cls", cls);
    program_result to_file = run_tools({"import", "t.gct", "t.cls", "-o", "data.txt"}, dir.path);
    // Fatal, because the rest of the test reads the data.txt this run has to write.
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    // The labels 0 1 0 1 give two samples to each class.
    EXPECT_EQ(to_file.out, "wrote data.txt: 3 genes x 4 samples; 1 = b (2 samples), 0 = a (2 samples)\n");
    std::string data = dir.read("data.txt");
    // Without --caption the first line is made from the input names, the size and the meaning of
    // the labels.
    EXPECT_EQ(data.substr(0, data.find('\n')), "t.gct with t.cls, imported by genesel-tools: 3 genes x 4 samples, label 1 = b, 0 = a");

    // "-o -": the data file is all that standard output gets.
    program_result to_stdout = run_tools({"import", "t.gct", "t.cls", "-o", "-", "--caption", "my caption"}, dir.path);
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // The tail taken from data starts at the first line break itself, so only the caption is
    // exchanged. Full equality also proves that the "wrote ..." summary is not mixed into the
    // data.
    EXPECT_EQ(to_stdout.out, "my caption" + data.substr(data.find('\n')));
}
