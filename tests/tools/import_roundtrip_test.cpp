// The import writes the same data set in every input form: the data file it
// writes holds the very values and labels of the table, and genesel gives
// the same report on it as on the data file written directly.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/tools_fixtures.h"

namespace {

// Encodes one table in many input forms, imports each and demands the same data and the same
// genesel report every time. The first test takes a small table through roundtrip_cases, once as
// it is and once through windows_text, and lets expect_same_data compare the file read back with
// the table. The second rebuilds the bundled example as GCT and TSV and compares texts with the
// files kept in the source tree. In both, the import has to succeed before its data file is read,
// and the report is made from that file.
struct roundtrip_case {
    const char *name;
    std::vector<file_text> files;
    std::vector<std::string> args; // after "import"; the output is always data.txt
};

// Returned by value, since the texts are made from the table passed in. Entries without --positive
// rely on the default that the second class becomes 1. For plain label files that is the second
// label to appear, so the table has to start with a normal sample for tumour to come out as 1.
std::vector<roundtrip_case> roundtrip_cases(const sample_table &t)
{
    std::string cls_lines = as_cls(t, false);
    // A CLS file whose labels break over several lines.
    std::string cls_broken = cls_lines;
    // The last blank stands before the last label, so turning it into a line break moves that
    // label to a line of its own. The length stays the same and no label is lost.
    cls_broken[cls_broken.rfind(' ')] = '\n';
    return {
        {"gct 1.2 with cls names", {{"t.gct", as_gct12(t)}, {"t.cls", as_cls(t, false)}}, {"t.gct", "t.cls"}},
        {"gct 1.2 with cls numbers", {{"t.gct", as_gct12(t)}, {"t.cls", as_cls(t, true)}}, {"t.gct", "t.cls"}},
        {"gct 1.2 with cls labels over two lines", {{"t.gct", as_gct12(t)}, {"labels.cls", cls_broken}}, {"t.gct", "labels.cls"}},
        {"gct 1.3 with cls", {{"t.gct", as_gct13(t)}, {"t.cls", as_cls(t, false)}}, {"t.gct", "t.cls"}},
        {"gct 1.3 with its class annotation", {{"t.gct", as_gct13(t)}}, {"t.gct", "--label-row", "class", "--positive", "tumour"}},
        {"tsv with one label per line", {{"t.tsv", as_matrix(t, '\t')}, {"labels.txt", as_label_lines(t)}}, {"t.tsv", "labels.txt"}},
        {"tsv with labels on one tab-separated line", {{"t.tsv", as_matrix(t, '\t')}, {"labels.txt", as_label_row(t, '\t')}}, {"t.tsv", "labels.txt"}},
        {"tsv with labels on one blank-separated line", {{"t.tsv", as_matrix(t, '\t')}, {"labels.txt", as_label_row(t, ' ')}}, {"t.tsv", "labels.txt"}},
        {"tsv with a cls file", {{"t.tsv", as_matrix(t, '\t')}, {"t.cls", as_cls(t, true)}}, {"t.tsv", "t.cls"}},
        {"tsv with a label row", {{"t.tsv", as_matrix(t, '\t', false, false, "class")}}, {"t.tsv", "--label-row", "class", "--positive", "tumour"}},
        {"csv with comma-separated labels", {{"t.csv", as_matrix(t, ',')}, {"labels.csv", as_label_row(t, ',')}}, {"t.csv", "labels.csv"}},
        {"csv quoted as R writes it", {{"t.csv", as_matrix(t, ',', true, true)}, {"labels.txt", as_label_lines(t)}}, {"t.csv", "labels.txt"}},
        {"tsv quoted as R writes it", {{"t.tsv", as_matrix(t, '\t', true, true)}, {"labels.txt", as_label_lines(t)}}, {"t.tsv", "labels.txt"}},
        {"csv with old Mac line ends (CR only)", {{"t.csv", [&] {
             // Each line feed is replaced in place. In the Windows round this text has no line
             // feed left to expand, so it gains only the byte-order mark, while its label file
             // gets both changes.
             std::string text = as_matrix(t, ',');
             for (char &c : text) c = c == '\n' ? '\r' : c;
             return text;
         }()}, {"labels.txt", as_label_lines(t)}}, {"t.csv", "labels.txt"}},
        {"csv named by --format", {{"matrix.txt", as_matrix(t, ',')}, {"labels.txt", as_label_lines(t)}}, {"--format", "csv", "matrix.txt", "labels.txt"}},
    };
}

// The same file with Windows line ends and a byte-order mark.
std::string windows_text(const std::string &text)
{
    // The three bytes are the UTF-8 byte-order mark, written once at the very start. A reader that
    // kept them would make them part of the first cell.
    std::string out = "\xEF\xBB\xBF";
    // Expects text with bare line feeds; one already preceded by a CR would end up with two.
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// An ASSERT in here leaves only this function, so the caller still goes on to compare the reports.
void expect_same_data(const char *name, const sample_table &t, const data_file_contents &d)
{
    ASSERT_TRUE(d.ok) << name << ": the data file does not read back";
    std::vector<int> labels;
    // The expected labels come from the class names of the table, not from the import, with tumour
    // as 1.
    for (const std::string &c : t.classes) labels.push_back(c == "tumour" ? 1 : 0);
    EXPECT_EQ(d.labels, labels) << name;
    EXPECT_EQ(d.genes, t.genes) << name;
    // Fatal, because the loops below index the values read back by the rows of the table.
    ASSERT_EQ(d.values.size(), t.values.size()) << name;
    // Comparing the bytes is stricter than ==, which takes 0.0 and -0.0 as equal. A number written
    // with too few digits to read back as the same double fails too.
    for (size_t i = 0; i < t.values.size(); i++)
        for (size_t j = 0; j < t.values[i].size(); j++)
            EXPECT_EQ(std::memcmp(&d.values[i][j], &t.values[i][j], sizeof(double)), 0)
                << name << ": gene " << i + 1 << ", sample " << j + 1 << ": wrote " << d.values[i][j] << ", not "
                << t.values[i][j] << " bit for bit";
}

} // namespace

TEST(ImportRoundTrip, EveryFormGivesTheReportOfTheOriginalData)
{
    sample_table t = small_table();
    // The yardstick: the report on a data file written straight from the table, with no import
    // involved.
    std::string original = genesel_report(as_data_file(t, "tumour"));
    // rfind with position 0 tests the start of the text. Without this check two identical failures
    // of genesel would count as equal reports.
    ASSERT_EQ(original.rfind(" No of genes", 0), 0u) << original;
    for (const roundtrip_case &c : roundtrip_cases(t)) {
        for (bool windows : {false, true}) {
            std::string name = std::string(c.name) + (windows ? " (CRLF and BOM)" : "");
            scratch_dir dir;
            // Label files are converted along with the tables, so both readers meet the changed
            // line ends.
            for (const file_text &f : c.files) dir.write(f.name, windows ? windows_text(f.text) : f.text);
            std::vector<std::string> args = {"import"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.insert(args.end(), {"-o", "data.txt"});
            program_result run = run_tools(args, dir.path);
            // Ends the whole test at the first form that fails to import, as there is no data file
            // to go on with.
            ASSERT_EQ(run.status, 0) << name << ": " << run.err;
            EXPECT_EQ(run.err, "") << name;
            // Four tumour and six normal samples make the ten of the small table.
            EXPECT_NE(run.out.find("1 = tumour (4 samples), 0 = normal (6 samples)"), std::string::npos) << name << ": " << run.out;
            std::string data = dir.read("data.txt");
            expect_same_data(name.c_str(), t, read_data_file(data));
            std::string report = genesel_report(data);
            // Written as a bool so that a failure prints the first difference and not two whole
            // reports.
            EXPECT_TRUE(report == original) << name << ": the report differs at " << first_difference(original, report);
        }
    }
}

// The bundled example in GCT+CLS and TSV form comes back as the example's
// own data file, and genesel's report on it is the reference report.
TEST(ImportRoundTrip, BundledExampleInGctAndTsvForm)
{
    data_file_contents golub = read_data_file(read_file(source_path("examples/golub/golub.txt")));
    ASSERT_TRUE(golub.ok);
    sample_table t;
    t.first_class = "ALL";
    // AML is second because the import makes the second class 1 by default, and 1 is what the
    // example's labels mean by AML.
    t.second_class = "AML";
    t.genes = golub.genes;
    t.values = golub.values;
    for (size_t j = 0; j < golub.labels.size(); j++) {
        // The names are made up here, numbered from 1. They have to be present and unique, or the
        // import refuses the table.
        t.samples.push_back("sample" + std::to_string(j + 1));
        t.classes.push_back(golub.labels[j] == 1 ? "AML" : "ALL");
    }
    const std::string body = [] {
        std::string text = read_file(source_path("examples/golub/golub.txt"));
        // Drops the caption, which cannot match because the import writes its own. The genes,
        // values and labels after it must match byte for byte.
        return text.substr(text.find('\n') + 1);
    }();
    const std::string reference = read_file(source_path("tests/data/expected/golub/report.txt"));
    struct form {
        const char *name;
        std::vector<file_text> files;
        std::vector<std::string> args;
    };
    const form forms[] = {
        {"gct+cls", {{"golub.gct", as_gct12(t)}, {"golub.cls", as_cls(t, true)}}, {"golub.gct", "golub.cls"}},
        {"tsv+labels", {{"golub.tsv", as_matrix(t, '\t')}, {"labels.txt", as_label_lines(t)}}, {"golub.tsv", "labels.txt"}},
    };
    for (const form &f : forms) {
        scratch_dir dir;
        write_files(dir, f.files);
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        args.insert(args.end(), {"-o", "data.txt"});
        program_result run = run_tools(args, dir.path);
        ASSERT_EQ(run.status, 0) << f.name << ": " << run.err;
        std::string data = dir.read("data.txt");
        std::string data_body = data.substr(data.find('\n') + 1);
        EXPECT_TRUE(data_body == body) << f.name << ": the data file differs from the example's at "
                                       << first_difference(body, data_body);
        std::string report = genesel_report(data);
        // The caption differs from the example's, yet the report must equal the stored one, so
        // nothing of the caption may reach the report.
        EXPECT_TRUE(report == reference) << f.name << ": the report differs at " << first_difference(reference, report);
    }
}
