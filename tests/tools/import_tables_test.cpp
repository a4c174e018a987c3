// Tables as people have them: sample sheets matched by name, two classes
// of several, samples as rows, annotation columns, missing values, other
// separators, repeated gene names, and the files import leaves beside the
// data. Each case states by hand the data file it must give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "tests/tools/tools_fixtures.h"

namespace {

// The import's expectation, then what else the run must leave.
struct table_case : import_expectation {
    // Empty means the text is not compared; the test still requires the file to exist.
    std::string samples_file;    // the text of data.txt.samples
    // An empty out_has checks nothing, since an empty string is found in any text. An empty
    // err_has is strict: a warning that the case does not expect fails it.
    std::string out_has, err_has; // phrases on standard output and error ("" : err must be empty)
};

// Its samples run s1 to s4, and the sheets in the cases list them in other orders. The values 1 2
// 3 4 of g1 show whether the columns stayed in place.
const char tsv[] = "gene\ts1\ts2\ts3\ts4\n"
                   "g1\t1\t2\t3\t4\n"
                   "g2\t5\t6\t7\t8\n";
// The sample file expected when the classes run a b a b: a row for each sample in the order of the
// table, with its class and the label 0 or 1. It also serves as an input sheet in one of the
// refusals.
const char by_position[] = "sample\tclass\tlabel\ns1\ta\t0\ns2\tb\t1\ns3\ta\t0\ns4\tb\t1\n";

// Labels, genes and first-gene values come first, as in any import expectation, then the sample
// file and the phrases for the two streams.
const std::vector<table_case> &table_cases()
{
    // The --classes entry traced: the classes are x y z y x z, and y,z keeps s2, s3, s4 and s6. So
    // g1 gives 2 3 4 6, the labels are 0 1 0 1, and the two x samples are reported as left out.
    // With --drop-na, g0 and g2 go and g1 becomes the first gene. In the R header entry the header
    // has six names for rows of seven cells, and the NA among the skipped symbols does not count
    // as a missing value.
    static const std::vector<table_case> cases = {
        {"a sample sheet in another order is matched by name",
         {{"t.tsv", tsv}, {"sheet.tsv", "sample\tclass\ns3\ta\ns1\ta\ns4\tb\ns2\tb\n"}},
         {"t.tsv", "--samples", "sheet.tsv"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, by_position, "wrote data.txt", ""},
        {"a CSV sheet with named columns among others",
         {{"t.tsv", tsv}, {"sheet.csv", "batch,group,id\n1,\"b\",s2\n1,a,s1\n2,b,s4\n2,a,s3\n"}},
         {"t.tsv", "--samples", "sheet.csv", "--sample-column", "id", "--class-column", "group"}, {0, 1, 0, 1}, {}, {}, by_position, "", ""},
        {"--classes keeps two classes of three",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ts5\ts6\ng1\t1\t2\t3\t4\t5\t6\ng2\t7\t8\t9\t10\t11\t12\n"},
          {"l.txt", "x\ny\nz\ny\nx\nz\n"}},
         {"t.tsv", "l.txt", "--classes", "y,z"}, {0, 1, 0, 1}, {"g1", "g2"}, {2, 3, 4, 6},
         "sample\tclass\tlabel\ns2\ty\t0\ns3\tz\t1\ns4\ty\t0\ns6\tz\t1\n", "left out 2 samples of other classes", ""},
        {"--classes with --positive",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ts5\ng1\t1\t2\t3\t4\t5\n"}, {"l.txt", "x y z y z\n"}},
         {"t.tsv", "l.txt", "--classes", "y,z", "--positive", "y"}, {1, 0, 1, 0}, {"g1"}, {2, 3, 4, 5}, "", "", ""},
        {"samples as rows, with a class column as the label row",
         {{"t.csv", "sample,class,g1,g2,g3\ns1,a,1,5,9\ns2,b,2,6,10\ns3,a,3,7,11\ns4,b,4,8,12\n"}},
         {"t.csv", "--samples-as-rows", "--label-row", "class"}, {0, 1, 0, 1}, {"g1", "g2", "g3"}, {1, 2, 3, 4}, by_position, "", ""},
        {"samples as rows as pandas writes them, skipping an annotation column",
         {{"t.csv", ",age,g1,g2\ns1,50,1,5\ns2,61,2,6\ns3,47,3,7\ns4,70,4,8\n"}, {"l.txt", "a b a b\n"}},
         {"t.csv", "l.txt", "--samples-as-rows", "--skip-columns", "age"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, "", "", ""},
        {"an annotation column skipped by name",
         {{"t.tsv", "gene\tDescription\ts1\ts2\ts3\ts4\ng1\tkinase 1\t1\t2\t3\t4\ng2\t\t5\t6\t7\t8\n"}, {"l.txt", "a b a b\n"}},
         {"t.tsv", "l.txt", "--skip-columns", "Description"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, "", "", ""},
        {"two annotation columns skipped by count, with an R header",
         {{"t.tsv", "Description\tsymbol\ts1\ts2\ts3\ts4\ng1\tkinase\tK1\t1\t2\t3\t4\ng2\t\tNA\t5\t6\t7\t8\n"}, {"l.txt", "a b a b\n"}},
         {"t.tsv", "l.txt", "--skip-columns", "2"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, "", "", ""},
        {"--drop-na leaves out genes with missing cells and says how many",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng0\t1\tNA\t3\t4\ng1\t1\t2\t3\t4\ng2\t5\t\t7\t8\ng3\t9\t10\t11\t12\n"}, {"l.txt", "a b a b\n"}},
         {"t.tsv", "l.txt", "--drop-na"}, {0, 1, 0, 1}, {"g1", "g3"}, {1, 2, 3, 4}, "", "dropped 2 genes with blank or NA cells", ""},
        {"a semicolon separator",
         {{"t.txt", "gene;s1;s2;s3;s4\ng1;1;2;3;4\ng2;5;6;7;8\n"}, {"l.txt", "a b a b\n"}},
         {"t.txt", "l.txt", "--sep", "semicolon"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, "", "", ""},
        {"a tab separator asked for a .csv name",
         {{"t.csv", tsv}, {"l.txt", "a b a b\n"}}, {"t.csv", "l.txt", "--sep", "tab"}, {0, 1, 0, 1}, {"g1", "g2"}, {1, 2, 3, 4}, "", "", ""},
        {"repeated gene names are warned about, and kept",
         {{"t.tsv", "gene\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\ng2\t5\t6\t7\t8\ng1\t9\t10\t11\t12\n"}, {"l.txt", "a b a b\n"}},
         {"t.tsv", "l.txt"}, {0, 1, 0, 1}, {"g1", "g2", "g1"}, {1, 2, 3, 4}, "", "",
         "t.tsv: warning: 1 gene name is given to more than one row (\"g1\" on lines 2 4)"},
    };
    return cases;
}

} // namespace

TEST(ImportTables, DataFileAsStated)
{
    for (const table_case &c : table_cases()) {
        scratch_dir dir;
        // Returns the run after making its own checks, so the streams can be examined here without
        // importing again.
        program_result run = expect_import(dir, c);
        // A failed run leaves nothing for the checks below, which would only add noise to the
        // report.
        if (run.status != 0) continue;
        if (!c.samples_file.empty()) {
            EXPECT_EQ(dir.read("data.txt.samples"), c.samples_file) << c.name;
        }
        // Required in every case, also in those that do not state its text.
        EXPECT_TRUE(dir.exists("data.txt.samples")) << c.name;
        EXPECT_NE(run.out.find(c.out_has), std::string::npos) << c.name << ": " << run.out;
        if (c.err_has.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_NE(run.err.find(c.err_has), std::string::npos) << c.name << ": " << run.err;
        }
    }
}

namespace {

// Like a table case, but with phrases for the error in place of expected data. The files are those
// the case adds to the t.tsv that each round writes first.
struct refusal {
    const char *name;
    std::vector<file_text> files;
    std::vector<std::string> args;
    std::vector<std::string> phrases;
};

} // namespace

// Refused: one line, nothing written (no data file, no sample file).
TEST(ImportTables, RefusedWithOneLine)
{
    const std::vector<file_text> table = {{"t.tsv", tsv}};
    const refusal cases[] = {
        {"a table sample the sheet lacks", {{"sheet.tsv", "sample\tclass\ns1\ta\ns2\tb\ns3\ta\n"}}, {"t.tsv", "--samples", "sheet.tsv"},
         {"sheet.tsv", "1 of the table's samples is not in the sample sheet: \"s4\""}},
        {"sheet samples the table lacks", {{"sheet.tsv", "sample\tclass\ns1\ta\ns2\tb\ns3\ta\ns4\tb\nS5\ta\nS6\tb\n"}},
         {"t.tsv", "--samples", "sheet.tsv"}, {"2 of the sheet's samples are not in the table: \"S5\", \"S6\""}},
        {"a sample listed twice", {{"sheet.tsv", "sample\tclass\ns1\ta\ns2\tb\ns1\tb\n"}}, {"t.tsv", "--samples", "sheet.tsv"},
         {"sheet.tsv: line 4", "\"s1\" is listed a second time"}},
        {"a class column that is not there", {{"sheet.tsv", "sample\tclass\ns1\ta\n"}},
         {"t.tsv", "--samples", "sheet.tsv", "--class-column", "group"}, {"no column is named \"group\" (--class-column)"}},
        {"a sheet of one column", {{"sheet.tsv", "sample\ns1\n"}}, {"t.tsv", "--samples", "sheet.tsv"}, {"needs a sample and a class column"}},
        {"a label file and a sheet", {{"sheet.tsv", by_position}, {"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--samples", "sheet.tsv"},
         {"not both"}},
        {"--classes naming a class no sample has", {{"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--classes", "a,c"},
         {"--classes", "no sample has the class \"c\""}},
        {"--classes with one name", {{"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--classes", "a"}, {"--classes \"a\"", "two different"}},
        {"a separator of two characters", {{"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--sep", "::"}, {"--sep \"::\""}},
        {"skipping a column that is not there", {{"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--skip-columns", "Description"},
         {"t.tsv: line 1", "no column is named \"Description\""}},
        {"skipping every sample", {{"l.txt", "a b a b\n"}}, {"t.tsv", "l.txt", "--skip-columns", "4"}, {"leaves no sample"}},
        {"samples as rows of a GCT file",
         {{"t.gct", "#1.2\n1\t4\nName\tDescription\ts1\ts2\ts3\ts4\ng1\td\t1\t2\t3\t4\n"}, {"l.txt", "a b a b\n"}},
         {"t.gct", "l.txt", "--samples-as-rows"}, {"--samples-as-rows is for TSV and CSV"}},
        {"--drop-na leaving no gene", {{"u.tsv", "gene\ts1\ts2\ts3\ts4\ng1\tNA\t2\t3\t4\n"}, {"l.txt", "a b a b\n"}},
         {"u.tsv", "l.txt", "--drop-na"}, {"every gene has a blank or NA cell"}},
    };
    for (const refusal &c : cases) {
        scratch_dir dir;
        write_files(dir, table);
        write_files(dir, c.files);
        // There is no data.txt yet, so a data file, a sample file or a leftover temporary file
        // would each lengthen the list.
        std::vector<std::string> before = dir.entries();
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "data.txt"});
        expect_one_line_error(run_tools(args, dir.path), c.name, c.phrases);
        EXPECT_EQ(dir.entries(), before) << c.name;
    }
    // This case stands outside the loop because the loop appends "-o data.txt", while here the
    // output has to be "-".
    scratch_dir dir;
    write_files(dir, table);
    dir.write("l.txt", "a b a b\n");
    expect_one_line_error(run_tools({"import", "t.tsv", "l.txt", "-o", "-", "--parameter", "p.txt"}, dir.path), "--parameter to standard output",
                          {"--parameter needs a data file"});
}

// The workflow the files beside the data make: --parameter names the data
// file from the parameter file's folder, genesel runs on it there, and cv
// takes the data file itself and names each sample and its class.
TEST(ImportTables, ParameterAndSampleFilesServeGeneselAndCv)
{
    // Ten samples, four tumour and six normal, enough for the two folds used below.
    sample_table t = small_table();
    scratch_dir dir;
    dir.write("t.tsv", as_matrix(t, '\t'));
    std::string sheet = "id\tdiagnosis\n";
    // The test comes before the decrement, so j runs from the last index down to 0 and the
    // unsigned counter ends the loop without being used after it wraps. An empty table would add
    // no row.
    for (size_t j = t.samples.size(); j-- > 0;) sheet += t.samples[j] + "\t" + t.classes[j] + "\n"; // reversed
    dir.write("sheet.tsv", sheet);
    // The folder has to exist beforehand, as the import refuses an output folder that does not.
    ASSERT_EQ(run_shell("mkdir run", dir.path).status, 0);
    // The sheet's headings are id and diagnosis and no option points to them, so the import must
    // find the sample and the class column of this two-column sheet by itself.
    program_result run = run_tools({"import", "t.tsv", "--samples", "sheet.tsv", "--positive", "tumour", "-o", "run/data.txt",
                                    "--parameter", "run/parameter.txt"},
                                   dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote run/parameter.txt"), std::string::npos) << run.out;
    std::string parameters = dir.read("run/parameter.txt");
    // The first line is skipped. The names carry no "run/" because they are read from the folder
    // of the parameter file, although the import was started one level above.
    EXPECT_EQ(parameters.substr(parameters.find('\n') + 1), "data.txt report.txt\n");
    // The labels follow the names, not the sheet's order.
    data_file_contents d = read_data_file(dir.read("run/data.txt"));
    ASSERT_TRUE(d.ok);
    // The sheet was reversed, so labels taken by position would come out in the opposite order.
    for (size_t j = 0; j < t.samples.size(); j++) EXPECT_EQ(d.labels[j], t.classes[j] == "tumour" ? 1 : 0) << t.samples[j];

    // Started inside run, where parameter.txt and the names in it resolve.
    program_result genesel = run_genesel_in(dir.file("run"));
    EXPECT_EQ(genesel.status, 0) << genesel.out << genesel.err;
    // The report written through the parameter file has to equal one made from the data file
    // alone.
    EXPECT_EQ(dir.read("run/report.txt"), genesel_report(dir.read("run/data.txt")));

    program_result cv = run_tools({"cv", "run/data.txt", "--quiet", "--folds", "2"}, dir.path);
    ASSERT_EQ(cv.status, 0) << cv.err;
    program_result by_parameters = run_tools({"cv", "run/parameter.txt", "--quiet", "--folds", "2"}, dir.path);
    // Naming the parameter file must lead cv to the same data file and the same sample names, down
    // to the last character of output.
    EXPECT_EQ(by_parameters.out, cv.out);
    // The text starts at the marker, so the marker has to be there: substr throws when given the
    // position of a failed search.
    std::istringstream lines(cv.out.substr(cv.out.find("# predictions")));
    std::string line;
    std::getline(lines, line);
    // The first call took the marker line; this one takes the column headings, and the predictions
    // start after it.
    std::getline(lines, line);
    EXPECT_NE(line.find("name"), std::string::npos) << line;
    for (size_t j = 0; j < t.samples.size(); j++) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream row(line);
        std::string sample, fold, label, predicted, result, name, class_name;
        // Splits at whitespace, which works because neither the sample names nor the classes of
        // this table contain any.
        row >> sample >> fold >> label >> predicted >> result >> name >> class_name;
        // Rows are numbered from 1 in the order of the data file, so row j + 1 belongs to sample
        // j.
        EXPECT_EQ(sample, std::to_string(j + 1));
        EXPECT_EQ(name, t.samples[j]);
        EXPECT_EQ(class_name, t.classes[j]);
    }

    // A sample file that does not fit the data is refused, not trusted.
    std::string samples = dir.read("run/data.txt.samples");
    // Removes the last row. The search starts one character before the final line break, so it
    // finds the break that ends the row before; adding 1 keeps that break. The header and nine
    // rows remain for ten samples.
    dir.write("run/data.txt.samples", samples.substr(0, samples.rfind('\n', samples.size() - 2) + 1));
    expect_one_line_error(run_tools({"cv", "run/data.txt", "--quiet"}, dir.path), "a sample file one row short",
                          {"data.txt.samples", "names 9 samples but run/data.txt has 10"});
}

// A data file written to a device has no sample file beside it.
TEST(ImportTables, NoSampleFileBesideADevice)
{
    scratch_dir dir;
    dir.write("t.tsv", tsv);
    dir.write("l.txt", "a b a b\n");
    // Writing to the device succeeds, so this run exits with 0, and only the companion file has to
    // be left out.
    program_result run = run_tools({"import", "t.tsv", "l.txt", "-o", "/dev/null"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // access gives 0 when the path exists, so any other result is the wanted one. The path lies
    // outside the scratch folder and the listing below cannot show it.
    EXPECT_NE(access("/dev/null.samples", F_OK), 0);
    // Only the two inputs may be there, which also rules out a sample file written to the working
    // folder instead.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"l.txt", "t.tsv"}));
}
