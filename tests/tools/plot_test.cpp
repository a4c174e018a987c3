// The SVG of the plot is well-formed XML with one point per report row, at
// x positions proportional to the logarithm of the set size and y positions
// linear in the errors; the mark sits on the smallest set with the fewest
// errors, whose genes are listed; --tsv gives the same rows as the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/tools/tools_fixtures.h"
#include "tests/tools/xml_document.h"

namespace {

// One row of a report; the rows of a case are given by increasing size, which plot demands.
struct report_entry {
    int size;
    int errors;
};

// A report as genesel writes it; the genes of a set of n are g1..gn unless given.
std::string report_text(const std::vector<report_entry> &rows, const std::vector<std::string> &names = {})
{
    std::string out = " No of genes    error   Gene names\n";
    for (const report_entry &r : rows) {
        // Both numbers are padded to a column but never cut: even two integers of 11 characters
        // need no more than 30 bytes, well within the buffer.
        char head[64];
        std::snprintf(head, sizeof head, "%-14d   %-5d  ", r.size, r.errors);
        out += head;
        // The set of n takes the first n of names and goes on with the default names when the list
        // runs out: with two names given, a set of 3 ends in g3. Without names all are defaults,
        // which expect_marking relies on.
        for (int i = 1; i <= r.size; i++)
            out += (names.size() >= static_cast<size_t>(i) ? names[static_cast<size_t>(i - 1)] : "g" + std::to_string(i)) + " ";
        out += "\n";
    }
    return out;
}

// NAN for a missing attribute makes every equality, nearness or range check on it fail, so callers
// need no separate test that the attribute is there.
double number_attribute(const xml_element &e, const char *name)
{
    const std::string *v = attribute(e, name);
    return v ? std::strtod(v->c_str(), nullptr) : NAN;
}

// parse_error has a meaning only when the run succeeded and parsed is still false; after a failed
// run the reason is in run.err.
struct plot_run {
    program_result run;
    xml_element svg;
    bool parsed = false;
    std::string parse_error;
};

// The report is always report.txt in the folder, so it has to be written first; extra comes after
// it on the command line.
plot_run plot(const scratch_dir &dir, const std::vector<std::string> &extra = {})
{
    plot_run p;
    std::vector<std::string> args = {"plot", "report.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    p.run = run_tools(args, dir.path);
    // Output is parsed only after exit status 0, so a failed run is not reported as broken XML
    // too.
    if (p.run.status == 0) p.parsed = parse_xml(p.run.out, p.svg, p.parse_error);
    return p;
}

// marked_size is the size of the set expected to carry the mark, not the index of its row.
struct marking_case {
    const char *name;
    std::vector<report_entry> rows;
    int marked_size;
};

// The rows cover the ends of the list, ties and both sides of the limit of ten listed genes. In
// the first, sizes 3 and 5 both have 0 errors and 3 must win; the last starts at 5 genes, so the
// axis cannot take size 1 for granted.
const marking_case marking_cases[] = {
    {"fewest errors in the middle", {{1, 2}, {2, 3}, {3, 0}, {4, 1}, {5, 0}}, 3},
    {"a tie goes to the smallest set", {{1, 1}, {2, 1}, {3, 1}}, 1},
    {"fewest errors at the largest set", {{1, 5}, {2, 4}, {4, 0}}, 4},
    {"a single row", {{1, 3}}, 1},
    {"every sample wrong everywhere", {{1, 10}, {2, 10}}, 1},
    {"a long report", {{1, 6}, {2, 5}, {3, 5}, {4, 4}, {5, 4}, {6, 3}, {7, 3}, {8, 4}, {9, 2}, {10, 2}, {11, 2},
                       {12, 1}, {14, 1}, {15, 2}, {17, 1}, {19, 1}, {21, 2}, {24, 3}, {26, 1}, {29, 4}, {33, 5},
                       {36, 8}, {40, 12}, {45, 20}, {50, 13}, {56, 7}, {62, 9}, {69, 11}, {77, 12}, {86, 10}, {96, 9}},
     12},
    {"more than ten genes in the marked set", {{1, 3}, {15, 1}, {20, 2}}, 15},
    {"a report that starts above one gene", {{5, 3}, {50, 4}, {500, 2}}, 500},
};

// Checks the layout without knowing margins or scales: both scales are worked out from two points
// of the picture itself, and all points must then fit them. The margins can change without
// touching this test.
void expect_geometry(const marking_case &c, const xml_element &svg)
{
    std::vector<const xml_element *> points = find_elements(svg, "circle", "point");
    // This must stop the function, because everything below uses one index for both points and
    // rows.
    ASSERT_EQ(points.size(), c.rows.size()) << c.name << ": one point per report row";
    for (size_t k = 0; k < points.size(); k++) {
        EXPECT_EQ(number_attribute(*points[k], "data-size"), c.rows[k].size) << c.name << ": point " << k;
        EXPECT_EQ(number_attribute(*points[k], "data-errors"), c.rows[k].errors) << c.name << ": point " << k;
    }
    // x in proportion to log(size): measured from the first point against
    // the last, every point lies where the logarithm puts it.
    double x0 = number_attribute(*points.front(), "cx"), y0 = number_attribute(*points.front(), "cy");
    // A single row gives no scale: the logarithm of 1 is 0 and would be divided by.
    if (c.rows.size() > 1) {
        // The factor 1.0 turns the quotient into a floating-point one; integer division would make
        // 3 / 2 into 1. For sizes 1, 2 and 4 with the ends at x 100 and 300, size 2 must lie at
        // 200, since log 2 is half of log 4.
        double per_log = (number_attribute(*points.back(), "cx") - x0) / std::log(1.0 * c.rows.back().size / c.rows.front().size);
        EXPECT_GT(per_log, 0) << c.name << ": larger sets lie to the right";
        for (size_t k = 0; k < points.size(); k++) {
            double want = x0 + per_log * std::log(1.0 * c.rows[k].size / c.rows.front().size);
            EXPECT_NEAR(number_attribute(*points[k], "cx"), want, 0.02) << c.name << ": x of the point of size " << c.rows[k].size;
        }
    }
    // y linear in the errors, more errors higher up.
    size_t most = 0;
    // Finds the last row whose errors differ from the first row's. Row 0 never differs from
    // itself, so a result of 0 means a flat curve, from which no vertical scale can be worked out.
    for (size_t k = 0; k < c.rows.size(); k++)
        if (c.rows[k].errors != c.rows[0].errors) most = k;
    if (most > 0) {
        // y grows downwards in SVG, so more errors mean a smaller y and the slope is negative. If
        // 2 errors lie at y 200 and 0 errors at 300, the slope is -50 and 3 errors must lie at
        // 150.
        double per_error = (number_attribute(*points[most], "cy") - y0) / (c.rows[most].errors - c.rows[0].errors);
        EXPECT_LT(per_error, 0) << c.name << ": more errors lie higher";
        for (size_t k = 0; k < points.size(); k++)
            EXPECT_NEAR(number_attribute(*points[k], "cy"), y0 + per_error * (c.rows[k].errors - c.rows[0].errors), 0.02)
                << c.name << ": y of the point of size " << c.rows[k].size;
    }
    // The fit above holds for a picture shifted as a whole, too, so each point is also checked
    // against the size of the picture.
    for (const xml_element *p : points) {
        double x = number_attribute(*p, "cx"), y = number_attribute(*p, "cy");
        EXPECT_TRUE(x > 0 && x < number_attribute(svg, "width") && y > 0 && y < number_attribute(svg, "height"))
            << c.name << ": point of size " << number_attribute(*p, "data-size") << " at " << x << "," << y << " is off the picture";
    }
    std::vector<const xml_element *> curve = find_elements(svg, "polyline", "curve");
    ASSERT_EQ(curve.size(), 1u) << c.name;
    std::istringstream pairs(*attribute(*curve[0], "points"));
    size_t vertices = 0;
    // The pairs are separated by blanks, so counting the words counts the vertices.
    for (std::string pair; pairs >> pair;) vertices++;
    EXPECT_EQ(vertices, c.rows.size()) << c.name << ": the line joins every point";
}

// Expects a report with the default gene names g1, g2 and so on, since the listed names are
// compared with them.
void expect_marking(const marking_case &c, const xml_element &svg)
{
    std::vector<const xml_element *> markers = find_elements(svg, "circle", "marker");
    ASSERT_EQ(markers.size(), 1u) << c.name;
    EXPECT_EQ(number_attribute(*markers[0], "data-size"), c.marked_size) << c.name;
    // Starts as false so that a picture without any point of the marked size fails too. Sizes
    // strictly increase in a report, so no second point can overwrite the result.
    bool on_its_point = false;
    for (const xml_element *p : find_elements(svg, "circle", "point"))
        if (number_attribute(*p, "data-size") == c.marked_size)
            on_its_point = number_attribute(*p, "cx") == number_attribute(*markers[0], "cx") &&
                           number_attribute(*p, "cy") == number_attribute(*markers[0], "cy");
    EXPECT_TRUE(on_its_point) << c.name << ": the mark is not on the point of size " << c.marked_size;
    std::vector<const xml_element *> labels = find_elements(svg, "text", "marker-label");
    ASSERT_EQ(labels.size(), 1u) << c.name;
    // rfind with position 0 tests only the beginning of the text. The comma ends the word, so "1
    // genes" would not pass for "1 gene".
    EXPECT_EQ(labels[0]->text.rfind(std::to_string(c.marked_size) + (c.marked_size == 1 ? " gene," : " genes,"), 0), 0u)
        << c.name << ": " << labels[0]->text;

    std::vector<const xml_element *> genes = find_elements(svg, "text", "gene");
    // At most ten genes are listed and the rest are counted: a marked set of 12 shows ten names
    // and "and 2 more", while a set of exactly ten would have no such line.
    size_t listed = c.marked_size < 10 ? static_cast<size_t>(c.marked_size) : 10;
    ASSERT_EQ(genes.size(), listed) << c.name;
    for (size_t k = 0; k < listed; k++)
        EXPECT_EQ(genes[k]->text, std::to_string(k + 1) + ". g" + std::to_string(k + 1)) << c.name;
    std::vector<const xml_element *> more = find_elements(svg, "text", "more");
    if (c.marked_size > 10) {
        ASSERT_EQ(more.size(), 1u) << c.name;
        // The three bytes are the ellipsis in UTF-8. The literal is split after them because a hex
        // escape takes in every hex digit that follows, and the "a" of "and" is one.
        EXPECT_EQ(more[0]->text, "\xE2\x80\xA6" "and " + std::to_string(c.marked_size - 10) + " more") << c.name;
    } else {
        EXPECT_TRUE(more.empty()) << c.name;
    }
}

} // namespace

TEST(Plot, PointsAndMarkFollowTheReport)
{
    for (const marking_case &c : marking_cases) {
        // A new folder for every case, so no report of an earlier one can be read by mistake.
        scratch_dir dir;
        dir.write("report.txt", report_text(c.rows));
        plot_run p = plot(dir);
        ASSERT_EQ(p.run.status, 0) << c.name << ": " << p.run.err;
        ASSERT_TRUE(p.parsed) << c.name << ": not well-formed XML: " << p.parse_error;
        EXPECT_EQ(p.svg.name, "svg") << c.name;
        // Without the namespace declaration a viewer does not take a standalone file for SVG. The
        // attribute is looked up before it is dereferenced, so its absence is a failed comparison
        // and not a crash.
        EXPECT_EQ(attribute(p.svg, "xmlns") ? *attribute(p.svg, "xmlns") : "", "http://www.w3.org/2000/svg") << c.name;
        expect_geometry(c, p.svg);
        expect_marking(c, p.svg);
    }
}

// Searches the raw text rather than the parsed tree, so a reference counts wherever it stands, in
// an attribute, in a style or in text.
TEST(Plot, SelfContained)
{
    scratch_dir dir;
    dir.write("report.txt", report_text({{1, 2}, {2, 0}}));
    plot_run p = plot(dir);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    std::string svg = p.run.out;
    // The declaration is 34 characters long and contains "http", one of the words searched for
    // next. Only its first occurrence is removed; if there is none, find returns npos and erase
    // throws, which fails the test.
    svg.erase(svg.find("xmlns=\"http://www.w3.org/2000/svg\""), 34); // a name, not a resource
    for (const char *reference : {"href", "url(", "http", "<image", "<script", "<foreignObject", "@import", "<style"})
        EXPECT_EQ(svg.find(reference), std::string::npos) << "the SVG refers outside itself: " << reference;
}

TEST(Plot, GeneNamesAreEscaped)
{
    struct name_case {
        const char *name;
        std::string gene;
        std::string shown; // the text after "k. " once the XML is read
    };
    // Markup characters must come back unchanged after parsing, which proves that they were
    // escaped. Bytes that XML or UTF-8 does not allow become the replacement character EF BF BD,
    // one for each bad byte, so the two bytes of the truncated sequence give two of them. Some
    // literals are split because the "c" of "ctl" would otherwise belong to the hex escape.
    const name_case names[] = {
        {"ampersand", "a&b", "a&b"},
        {"angle brackets", "<tag>", "<tag>"},
        {"quotes", "\"q\"'s'", "\"q\"'s'"},
        {"CDATA end", "x]]>y", "x]]>y"},
        {"valid UTF-8 kept", "\xC3\xBCmlaut", "\xC3\xBCmlaut"},
        {"control character replaced", "bad\x01" "ctl", "bad\xEF\xBF\xBD" "ctl"},
        {"invalid UTF-8 replaced", "\xFF\xFEz", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"truncated sequence replaced", "end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    std::vector<std::string> genes;
    for (const name_case &n : names) genes.push_back(n.gene);
    const int size = static_cast<int>(genes.size());
    scratch_dir dir;
    // The second row takes all the names and has no errors, so it gets the mark and its genes are
    // listed. This works for up to ten names; with more, the list would be cut and the count below
    // would fail.
    dir.write("report.txt", report_text({{1, 3}, {size, 0}}, genes));
    plot_run p = plot(dir);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_TRUE(p.parsed) << "not well-formed XML: " << p.parse_error;
    std::vector<const xml_element *> listed = find_elements(p.svg, "text", "gene");
    ASSERT_EQ(listed.size(), genes.size());
    for (size_t k = 0; k < genes.size(); k++)
        EXPECT_EQ(listed[k]->text, std::to_string(k + 1) + ". " + names[k].shown) << names[k].name;
}

// A real run: the report genesel writes for the small table, with its data file.
TEST(Plot, RealReportWithItsDataFile)
{
    sample_table t = small_table();
    scratch_dir dir;
    std::string data = as_data_file(t, "tumour");
    dir.write("data.txt", data);
    std::string report = genesel_report(data);
    // Makes sure that genesel did write a report before its rows are used as the expected values.
    ASSERT_EQ(report.rfind(" No of genes", 0), 0u) << report;
    dir.write("report.txt", report);

    // The rows as the report says them, read here with plain extraction.
    const std::vector<report_row> rows = report_rows(report);
    // Joins the names with single blanks and no blank at the end, which is the form of the last
    // column of the table.
    auto joined_genes = [](const report_row &r) {
        std::string genes;
        for (const std::string &g : r.genes) genes += (genes.empty() ? "" : " ") + g;
        return genes;
    };
    std::string line;
    size_t best = 0;
    // Strictly fewer errors are needed to replace the best row, so the first and smallest set wins
    // a tie, the same rule the mark follows.
    for (size_t k = 0; k < rows.size(); k++)
        if (rows[k].errors < rows[best].errors) best = k;

    plot_run p = plot(dir, {"--data", "data.txt"});
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_TRUE(p.parsed) << p.parse_error;
    EXPECT_EQ(find_elements(p.svg, "circle", "point").size(), rows.size());
    ASSERT_EQ(find_elements(p.svg, "circle", "marker").size(), 1u);
    // Compared as text, so a size written as "3.0" would fail where a numeric comparison would
    // not.
    EXPECT_EQ(*attribute(*find_elements(p.svg, "circle", "marker")[0], "data-size"), std::to_string(rows[best].size));
    EXPECT_EQ(find_elements(p.svg, "g", "rate-labels").size(), 1u) << "the rate axis comes with the sample count";
    // The small table has 10 samples, and the subtitle can say so only because --data was given.
    EXPECT_NE(all_text(*find_elements(p.svg, "text", "subtitle")[0]).find("10 samples"), std::string::npos);

    // The same report without its data file: the errors are known but not the number of samples,
    // so no rate can be worked out.
    plot_run without = plot(dir);
    ASSERT_TRUE(without.parsed) << without.parse_error;
    EXPECT_TRUE(find_elements(without.svg, "g", "rate-labels").empty()) << "no rate axis without the sample count";

    // The table has a rate column only with the data file, so it is read once in each form: four
    // columns without it, five with it.
    for (bool with_data : {false, true}) {
        std::vector<std::string> extra = {"--tsv"};
        if (with_data) extra.insert(extra.end(), {"--data", "data.txt"});
        std::vector<std::string> args = {"plot", "report.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        program_result tsv = run_tools(args, dir.path);
        ASSERT_EQ(tsv.status, 0) << tsv.err;
        std::istringstream table(tsv.out);
        std::getline(table, line);
        EXPECT_EQ(line, with_data ? "size\terrors\trate\tmarked\tgenes" : "size\terrors\tmarked\tgenes");
        for (size_t k = 0; k < rows.size(); k++) {
            ASSERT_TRUE(std::getline(table, line)) << "row " << k + 1 << " is missing";
            std::vector<std::string> cells;
            std::istringstream split(line);
            // Splits at tabs only, because the last column holds gene names separated by blanks.
            for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
            ASSERT_EQ(cells.size(), with_data ? 5u : 4u) << line;
            EXPECT_EQ(cells[0], std::to_string(rows[k].size)) << "row " << k + 1;
            EXPECT_EQ(cells[1], std::to_string(rows[k].errors)) << "row " << k + 1;
            if (with_data) {
                // Ten samples, so 3 errors must give a rate of 0.3.
                EXPECT_NEAR(std::strtod(cells[2].c_str(), nullptr), rows[k].errors / 10.0, 1e-6) << "row " << k + 1;
            }
            // The rate column moves the mark one place to the right, from index 2 to 3. Comparing
            // every row also shows that exactly one row is marked.
            EXPECT_EQ(cells[with_data ? 3 : 2], k == best ? "1" : "0") << "row " << k + 1;
            EXPECT_EQ(cells.back(), joined_genes(rows[k])) << "row " << k + 1;
        }
        // After the last expected row the output must be at its end; the loop above would not
        // notice additional lines.
        EXPECT_FALSE(std::getline(table, line)) << "a row too many: " << line;
    }
}

TEST(Plot, OutputFileReplacedOnlyOnSuccess)
{
    scratch_dir dir;
    dir.write("report.txt", report_text({{1, 2}, {2, 0}}));
    // An older file under the output's name, to show that a successful run replaces it rather than
    // refusing or adding to it.
    dir.write("plot.svg", "old picture\n");
    program_result ok = run_tools({"plot", "report.txt", "-o", "plot.svg"}, dir.path);
    ASSERT_EQ(ok.status, 0) << ok.err;
    // With -o the picture goes to the file alone.
    EXPECT_EQ(ok.out, "");
    xml_element svg;
    std::string error;
    EXPECT_TRUE(parse_xml(dir.read("plot.svg"), svg, error)) << error;
    // Only the report and the picture may remain, so a temporary file left behind by the writing
    // would show up here.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plot.svg", "report.txt"}));
}

namespace {

// Members left out of an initialiser keep their defaults, so a case names only the files it needs.
// When cv is empty, no cv.txt is written.
struct plot_error_case {
    const char *name;
    const char *report; // nullptr: no report file
    std::vector<std::string> args; // after "plot"
    std::vector<std::string> phrases;
    std::string cv = {}; // cv.txt, when given
    // Memory that runs out mid-line: this file gets that many NUL bytes
    // more, and the run this address space at most.
    const char *grown = nullptr;
    // An address_space of 0 marks a case without a memory limit, which runs on every platform.
    long long nul_bytes = 0, address_space = 0;
    std::string report_bytes = {}; // report.txt with bytes a C string cannot hold
};

// Two genes and 4 samples: 5 errors are too many for this file, and g7 is a gene it lacks.
const char data_file[] = "caption\n2 4\nlabels 0 0 1 1\ng1 1 2 3 4\ng2 5 6 7 8\n";

// cv's output on `samples` samples with the errors rows given (line 7 on)
// and the whole procedure's figure.
std::string cv_output(int samples, const std::string &procedure, const std::vector<std::string> &rows)
{
    std::string text = "data: data.txt, 2 genes, " + std::to_string(samples) + " samples (2 of class 1, 2 of class 0)\n" +
                       "folds: leave-one-out, 4 folds\n" + "whole procedure: " + procedure +
                       " of 4 misclassified (0.2500), each fold taking the smallest set with the fewest errors\n" +
                       "\n# errors by set size\nsize   honest  rate    report\n";
    for (const std::string &row : rows) text += row + "\n";
    return text;
}

const std::vector<plot_error_case> &plot_error_cases()
{
    static const std::vector<plot_error_case> cases = {
        {"no report", nullptr, {"report.txt"}, {"report.txt", "cannot open it"}},
        {"an empty report", "", {"report.txt"}, {"report.txt", "empty"}},
        {"a file that is no report", "gene\terror\n", {"report.txt"}, {"report.txt: line 1", "expected the report header"}},
        {"a report without rows", " No of genes    error   Gene names\n", {"report.txt"}, {"the report has no rows"}},
        {"a row with too few genes", " No of genes    error   Gene names\n1   0  g1 \n3   1  g1 g2 \n", {"report.txt"}, {"report.txt: line 3", "the set size is 3 but 2 gene names follow"}},
        {"a row without its error count", " No of genes    error   Gene names\n1\n", {"report.txt"}, {"line 2", "error count is missing"}},
        {"a size that is not a number", " No of genes    error   Gene names\nx 0 g1\n", {"report.txt"}, {"line 2", "the set size \"x\""}},
        {"a negative error count", " No of genes    error   Gene names\n1 -1 g1\n", {"report.txt"}, {"line 2", "the error count \"-1\""}},
        {"sizes that do not increase", " No of genes    error   Gene names\n2 0 g1 g2\n1 0 g1\n", {"report.txt"}, {"line 3", "does not exceed the 2 of line 2"}},
        {"more errors than the data has samples", " No of genes    error   Gene names\n1 5 g1\n", {"report.txt", "--data", "data.txt"}, {"report.txt: line 2", "5 errors, but data.txt has only 4 samples"}},
        {"a gene the data file lacks", " No of genes    error   Gene names\n1 1 g7\n", {"report.txt", "--data", "data.txt"}, {"line 2", "\"g7\" is not in data.txt"}},
        {"a data file genesel would refuse", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--data", "report.txt"}, {"genesel-tools: report.txt: "}},
        {"a missing data file", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--data", "none.txt"}, {"none.txt", "cannot open it"}},
        {"an endless device as the data file", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--data", "/dev/zero"}, {"genesel-tools: /dev/zero: is a device, not a file"}},
        {"a folder as the data file", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--data", "."}, {"genesel-tools: .: is a folder, not a file"}},
        {"an endless device as the report", nullptr, {"/dev/zero"}, {"genesel-tools: /dev/zero: is a device, not a file"}},
        {"two reports", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "report.txt"}, {"too many arguments"}},
        {"no report named", " No of genes    error   Gene names\n1 1 g1\n", {}, {"no report given"}},
        {"an unknown option", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--png"}, {"unknown option \"--png\""}},
        {"a flag with a value", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "--tsv=yes"}, {"--tsv takes no value"}},
        {"an output in a missing folder", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "-o", "none/plot.svg"}, {"none/plot.svg", "cannot create a file in none"}},
        {"the output is the report", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "-o", "report.txt"}, {"plot: the output report.txt is the input file report.txt"}},
        {"the output is the data file through ./", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "-o", "./data.txt", "--data", "data.txt"}, {"plot: the output ./data.txt is the input file data.txt"}},
        {"an endless device as the report", nullptr, {"/dev/zero", "--tsv"}, {"genesel-tools: /dev/zero: is a device, not a file"}},
        {"an output that is a folder", " No of genes    error   Gene names\n1 1 g1\n", {"report.txt", "-o", "."}, {"is a folder"}},
        // Figures no run can give are refused, naming their line.
        {"honest errors that are not a number", nullptr, {"cv.txt"},
         {"cv.txt: line 7", "the honest error count \"nan\" is not a number from 0 to the 4 samples"}, cv_output(4, "1", {"1 nan 0 1"})},
        {"infinite honest errors", nullptr, {"cv.txt"}, {"cv.txt: line 8", "\"inf\" is not a number from 0"},
         cv_output(4, "1", {"1 1 0.25 1", "2 inf 0 0"})},
        {"honest errors above the sample count", nullptr, {"cv.txt"},
         {"cv.txt: line 7", "the honest error count \"500\" is not a number from 0 to the 38 samples"}, cv_output(38, "1", {"1 500 0 1"})},
        {"honest errors too large to draw", nullptr, {"cv.txt"}, {"cv.txt: line 7", "\"1e300\""}, cv_output(4, "1", {"1 1e300 0 1"})},
        {"report errors above the sample count", nullptr, {"cv.txt"},
         {"cv.txt: line 7", "the report error count \"500\" is not a number from 0 to the 4 samples"}, cv_output(4, "1", {"1 1 0 500"})},
        {"a whole procedure too large to draw", nullptr, {"cv.txt"},
         {"cv.txt: line 3", "the whole procedure's error count \"1e300\" is not a number from 0 to the 4 samples"}, cv_output(4, "1e300", {"1 1 0 1"})},
        {"a whole procedure that is not a number", nullptr, {"cv.txt"}, {"cv.txt: line 3", "\"-nan\""}, cv_output(4, "-nan", {"1 1 0 1"})},
        {"a set size beyond any table", nullptr, {"cv.txt"}, {"cv.txt: line 7", "the set size \"99999999999\""},
         cv_output(4, "1", {"99999999999 1 0 1"})},
        {"cv's rows checked against a data file point at their line", nullptr, {"cv.txt", "--data", "data.txt"},
         {"cv.txt: line 8", "5 errors, but data.txt has only 4 samples"}, cv_output(10, "1", {"1 1 0.1 1", "2 5 0.5 5"})},
        {.name = "a NUL byte in a gene name", .report = nullptr, .args = {"report.txt"},
         .phrases = {"report.txt: line 3", "the name of gene 2 contains a NUL byte"},
         .report_bytes = std::string(" No of genes    error   Gene names\n1 1 g1\n2 0 g1 g") + '\0' + "2\n"},
        // A line longer than the memory is an error, never the end of the file.
        {"a report that ends in a line longer than the memory", " No of genes    error   Gene names\n1 1 g1\n2 0 g1 g2\n",
         {"report.txt"}, {"report.txt: line 4: out of memory while reading the line"}, {}, "report.txt", 200LL << 20, 60LL << 20},
        {"a cv output that ends in a line longer than the memory", nullptr, {"cv.txt"},
         {"cv.txt: line 9: out of memory while reading the line"}, cv_output(4, "1", {"1 1 0.25 1", "2 0 0 0"}), "cv.txt", 200LL << 20,
         60LL << 20},
    };
    return cases;
}

} // namespace

// Every case must fail with its message and leave the folder just as it was, including an older
// picture under the output's name.
TEST(PlotErrors, OneLineAndNothingWritten)
{
    for (const plot_error_case &c : plot_error_cases()) {
        // Where the system does not enforce the limit, the memory cases could not run out of
        // memory as they expect, so they are passed over.
        if (c.address_space && !address_space_limits_apply) continue;
        scratch_dir dir;
        if (c.report) dir.write("report.txt", c.report);
        // Written from a std::string, which keeps its length, because the const char pointer of
        // report would end at the NUL byte.
        if (!c.report_bytes.empty()) dir.write("report.txt", c.report_bytes);
        if (!c.cv.empty()) dir.write("cv.txt", c.cv);
        if (c.grown) {
            // Comes after the writes above, since it lengthens a file that must already be there.
            ASSERT_TRUE(append_nul_bytes(dir, c.grown, c.nul_bytes)) << c.name;
        }
        dir.write("data.txt", data_file);
        dir.write("plot.svg", "old picture\n");
        // Taken once all the inputs and the old picture are in place, so that any later difference
        // comes from the run itself.
        std::vector<std::string> before = dir.entries();
        std::vector<std::string> args = {"plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Gives each case an output that must survive, unless the case names its own. Only the
        // second argument is looked at, so a case with its own -o must put it right after the
        // report. The size is tested first because one case has no arguments at all.
        if (c.args.size() < 2 || c.args[1] != "-o") args.insert(args.end(), {"-o", "plot.svg"});
        program_result run = run_program(GENESEL_TOOLS_BINARY, args, dir.path, {}, c.address_space);
        expect_one_line_error(run, c.name, c.phrases);
        // Checked for cases with another output as well. The list of entries then catches a
        // temporary file or a new output, which the content of plot.svg alone would not reveal.
        EXPECT_EQ(dir.read("plot.svg"), "old picture\n") << c.name;
        EXPECT_EQ(dir.entries(), before) << c.name << ": files were left behind";
    }
}
