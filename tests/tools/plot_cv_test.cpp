// The plot with cv's honest curve: the points are the numbers of the cv
// output and the report, read here with plain extraction; the mark sits on
// the honest minimum; the label keeps off every curve (checked against the
// polylines with a sampling of their segments, not the plot's own test);
// the rate axis reads off the grid lines; and the figure options do what
// they say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/tools/tools_fixtures.h"
#include "tests/tools/xml_document.h"

namespace {

// A missing attribute gives NAN, which equals nothing and is near nothing, so an EXPECT_EQ or
// EXPECT_NEAR on it fails instead of comparing a made-up zero. strtod stops at the first character
// that is no part of a number.
double number(const xml_element &e, const char *name)
{
    const std::string *v = attribute(e, name);
    return v ? std::strtod(v->c_str(), nullptr) : NAN;
}

// A folder with a data file, genesel's report of it and cv's output.
struct cv_plot_folder {
    scratch_dir dir;
    std::vector<report_row> report;
    // One honest error count per table row, in the order of the file, so that honest[k] belongs to
    // the set size of report[k]. They are doubles since cv may print fractions.
    std::vector<double> honest;
    // Stays -1 when cv prints no line for the whole procedure; no error count is negative, so the
    // comparison in the test then fails.
    double procedure = -1;

    // The input files are written before cv runs, because the command line names none of them and
    // cv has to find them in the folder. A constructor cannot use the ASSERT macros, which return
    // from the function, so a failed run is only recorded here; the test's own size check then
    // stops it.
    explicit cv_plot_folder(const sample_table &t, const std::vector<std::string> &cv_args)
    {
        std::string data = as_data_file(t, t.second_class);
        dir.write("data.txt", data);
        dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
        std::string text = genesel_report(data);
        dir.write("report.txt", text);
        report = report_rows(text);
        std::vector<std::string> args = {"cv", "--quiet", "-o", "cv.txt"};
        args.insert(args.end(), cv_args.begin(), cv_args.end());
        program_result run = run_tools(args, dir.path);
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream in(dir.read("cv.txt"));
        std::string line;
        // True only between the heading of the error table and the blank line that ends it, so
        // rows of other sections never reach honest.
        bool errors = false;
        while (std::getline(in, line)) {
            if (line.rfind("whole procedure: ", 0) == 0) {
                // The prefix is 17 characters long. "whole procedure: 7 of 40" leaves "7 of 40",
                // and strtod stops at the space and gives 7; a leading "mean " is cut off first,
                // since strtod would read 0 from it.
                std::string rest = line.substr(17);
                if (rest.rfind("mean ", 0) == 0) rest = rest.substr(5);
                procedure = std::strtod(rest.c_str(), nullptr);
            }
            if (line == "# errors by set size") {
                errors = true;
                // Swallows the line of column names under the heading, which would otherwise be
                // taken for a row.
                std::getline(in, line);
                continue;
            }
            if (line.empty()) errors = false;
            if (!errors) continue;
            std::istringstream row(line);
            int size;
            double h;
            // Only the first two columns are read; the rate and the report's count further right
            // are left alone.
            row >> size >> h;
            honest.push_back(h);
        }
    }
};

// parsed is true only if the program succeeded and its output was well-formed, so svg is worth
// reading only after both have been checked.
struct svg_run {
    program_result run;
    xml_element svg;
    bool parsed = false;
};

// Paths in args are relative to the scratch folder. The picture is taken from standard output, so
// callers leave out -o.
svg_run plot_in(const scratch_dir &dir, const std::vector<std::string> &args)
{
    svg_run p;
    std::vector<std::string> all = {"plot"};
    all.insert(all.end(), args.begin(), args.end());
    p.run = run_tools(all, dir.path);
    std::string error;
    if (p.run.status == 0) p.parsed = parse_xml(p.run.out, p.svg, error);
    return p;
}

// Reads "10,20 30,40" as (10,20) and (30,40). The element must have a points attribute, as it is
// dereferenced unchecked, and std::stod throws on a coordinate that is no number.
std::vector<std::pair<double, double>> vertices(const xml_element &polyline)
{
    std::vector<std::pair<double, double>> out;
    std::istringstream in(*attribute(polyline, "points"));
    for (std::string pair; in >> pair;) {
        size_t comma = pair.find(',');
        out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return out;
}

// Whether a polyline passes through the rectangle: its segments sampled
// every quarter pixel.
bool passes_through(const std::vector<std::pair<double, double>> &line, double l, double t, double r, double b)
{
    // Written as k + 1 < size because size() - 1 would wrap round for an empty list. A line of
    // fewer than two vertices has no segment and passes through nothing.
    for (size_t k = 0; k + 1 < line.size(); k++) {
        auto [x0, y0] = line[k];
        auto [x1, y1] = line[k + 1];
        // The added 1 keeps the spacing below a quarter pixel and prevents a division by zero when
        // both ends coincide. A segment of length 5 gets 21 steps, about 0.24 pixels apart.
        double steps = std::ceil(4 * std::hypot(x1 - x0, y1 - y0)) + 1;
        for (double i = 0; i <= steps; i++) {
            double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            // The borders belong to the rectangle, so a line that only touches the label counts as
            // passing through it.
            if (x >= l && x <= r && y >= t && y <= b) return true;
        }
    }
    return false;
}

// The label's box: from its anchor, at least 7.8 pixels per character of
// 13-pixel bold text and the height of the font.
void expect_label_off_the_curves(const xml_element &svg, const std::string &name)
{
    std::vector<const xml_element *> labels = find_elements(svg, "text", "marker-label");
    // A failed ASSERT leaves only this function; the calling test goes on with its next picture.
    ASSERT_EQ(labels.size(), 1u) << name;
    const xml_element &label = *labels[0];
    // size() counts bytes, so a character of several bytes makes the box wider and the check
    // stricter. Twenty bytes give 156 pixels.
    double width = 7.8 * static_cast<double>(label.text.size());
    double x = number(label, "x"), y = number(label, "y");
    bool end = *attribute(label, "text-anchor") == "end";
    // An end-anchored label reaches left from x, any other is taken to reach right: with x 300 and
    // width 156 the box spans 144 to 300 or 300 to 456. SVG's y grows downwards and marks the
    // baseline, so y 100 gives a box from 88 to 103.
    double l = end ? x - width : x, r = end ? x : x + width, t = y - 12, b = y + 3;
    std::vector<const xml_element *> lines = find_elements(svg, "polyline");
    for (const xml_element *line : lines)
        EXPECT_FALSE(passes_through(vertices(*line), l, t, r, b))
            << name << ": the label \"" << label.text << "\" lies on the " << *attribute(*line, "class");
    // The dashed line is a plain line element without a points attribute, so its two ends are
    // passed as a polyline of two vertices. A picture drawn without cv output may have none, and
    // the loop then does nothing.
    for (const xml_element *dashed : find_elements(svg, "line", "procedure"))
        EXPECT_FALSE(passes_through({{number(*dashed, "x1"), number(*dashed, "y1")}, {number(*dashed, "x2"), number(*dashed, "y2")}},
                                    l, t, r, b))
            << name << ": the label lies on the whole procedure's line";
}

const random_table_case curve_cases[] = {
    {"three folds", 40, 15, 6, 3, 1.2, 23, {"--folds", "3"}},
    {"leave-one-out, noise", 30, 12, 6, 0, 0.0, 5, {}},
    {"repeated folds", 30, 14, 6, 3, 1.0, 17, {"--folds", "3", "--repeats", "3"}},
};

TEST(PlotCv, BothCurvesTheHonestMarkAndALegend)
{
    for (const random_table_case &c : curve_cases) {
        cv_plot_folder f(c.table(), c.cv_args);
        // Both lists are indexed together below, so a cv output that was cut short or not written
        // must stop the test here.
        ASSERT_EQ(f.honest.size(), f.report.size()) << c.name;
        // Three ways to name the inputs that must lead to the same figure. With cv.txt alone the
        // report's curve is expected too, although no report is named.
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
                 {"report.txt", "cv.txt", "--data", "data.txt"}, {"cv.txt"}, {"parameter.txt", "cv.txt"}}) {
            const std::string name = std::string(c.name) + ", plot " + args[0] + (args.size() > 1 ? " " + args[1] : "");
            svg_run p = plot_in(f.dir, args);
            ASSERT_EQ(p.run.status, 0) << name << ": " << p.run.err;
            ASSERT_TRUE(p.parsed) << name;
            std::vector<const xml_element *> report = find_elements(p.svg, "circle", "point");
            std::vector<const xml_element *> honest = find_elements(p.svg, "circle", "honest-point");
            ASSERT_EQ(report.size(), f.report.size()) << name;
            ASSERT_EQ(honest.size(), f.honest.size()) << name;
            size_t best = 0;
            for (size_t k = 0; k < honest.size(); k++) {
                EXPECT_EQ(number(*report[k], "data-size"), f.report[k].size) << name;
                EXPECT_EQ(number(*report[k], "data-errors"), f.report[k].errors) << name;
                EXPECT_EQ(number(*honest[k], "data-size"), f.report[k].size) << name;
                // Both sides were parsed from decimal text, and the honest count need not be
                // whole, so a tiny difference is allowed; the report's whole counts are compared
                // exactly.
                EXPECT_NEAR(number(*honest[k], "data-errors"), f.honest[k], 1e-9) << name;
                EXPECT_EQ(number(*honest[k], "cx"), number(*report[k], "cx")) << name << ": one x per size";
                // The strict comparison keeps the smaller set on a tie: honest counts 3, 2, 2
                // leave best at 1, the second point.
                if (f.honest[k] < f.honest[best]) best = k;
            }
            std::vector<const xml_element *> marker = find_elements(p.svg, "circle", "marker");
            ASSERT_EQ(marker.size(), 1u) << name;
            EXPECT_EQ(number(*marker[0], "cx"), number(*honest[best], "cx")) << name;
            EXPECT_EQ(number(*marker[0], "cy"), number(*honest[best], "cy")) << name;
            // at(0) throws when there is no legend, which fails the test instead of reading past
            // the end of an empty vector.
            std::string legend = all_text(*find_elements(p.svg, "g", "legend").at(0));
            EXPECT_NE(legend.find("Honest"), std::string::npos) << name;
            EXPECT_NE(legend.find("optimistic"), std::string::npos) << name;
            std::vector<const xml_element *> procedure = find_elements(p.svg, "line", "procedure");
            ASSERT_EQ(procedure.size(), 1u) << name;
            // The tolerance leaves room for a figure rounded to two decimals.
            EXPECT_NEAR(number(*procedure[0], "data-errors"), f.procedure, 0.005) << name;
            expect_label_off_the_curves(p.svg, name);
            // The rate axis: the cv output's sample count.
            EXPECT_FALSE(find_elements(p.svg, "g", "rate-labels").empty()) << name;
        }
    }
}

// The label of the mark keeps off the curve for reports of every shape.
TEST(PlotCv, LabelNeverOnTheCurve)
{
    // A short zigzag, a long uneven curve, a sawtooth between the extremes, a curve whose minimum
    // is its very first point, and a flat line that runs level through the mark. Each leaves the
    // label a different free side.
    const std::vector<std::vector<std::pair<int, int>>> reports = {
        {{1, 2}, {2, 3}, {3, 0}, {4, 1}, {5, 0}},
        {{1, 6}, {2, 5}, {3, 5}, {4, 4}, {5, 4}, {6, 3}, {7, 3}, {8, 4}, {9, 2}, {10, 2}, {11, 2}, {12, 1}, {14, 1}, {15, 2},
         {17, 1}, {19, 1}, {21, 2}, {24, 3}, {26, 1}, {29, 4}, {33, 5}, {36, 8}, {40, 12}, {45, 20}, {50, 13}, {56, 7}},
        {{1, 9}, {2, 0}, {3, 9}, {4, 0}, {5, 9}, {6, 0}, {7, 9}},
        {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}},
        {{1, 5}, {2, 5}, {3, 5}, {4, 5}},
    };
    for (size_t n = 0; n < reports.size(); n++) {
        std::string text = " No of genes    error   Gene names\n";
        for (auto [size, errors] : reports[n]) {
            text += std::to_string(size) + "   " + std::to_string(errors) + "  ";
            // The row must carry as many gene names as its size says, or plot refuses the report.
            for (int g = 1; g <= size; g++) text += "g" + std::to_string(g) + " ";
            text += "\n";
        }
        scratch_dir dir;
        dir.write("report.txt", text);
        // 600 is the smallest width plot accepts, where the label has the least room beside the
        // curve.
        for (const char *width : {"900", "600"}) {
            svg_run p = plot_in(dir, {"report.txt", "--width", width});
            ASSERT_EQ(p.run.status, 0) << p.run.err;
            ASSERT_TRUE(p.parsed);
            expect_label_off_the_curves(p.svg, "report " + std::to_string(n + 1) + ", width " + width);
        }
    }
}

// Every rate label sits on a grid line of the error axis and gives that
// many errors as a share of the samples.
TEST(PlotCv, RateTicksOnTheGridLines)
{
    sample_table t = small_table();
    scratch_dir dir;
    std::string data = as_data_file(t, "tumour");
    dir.write("data.txt", data);
    dir.write("report.txt", genesel_report(data));
    // The data file supplies the sample count, without which a lone report has no rate axis.
    svg_run p = plot_in(dir, {"report.txt", "--data", "data.txt"});
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    // The three lists are paired by index: the k-th grid line, its error count and its rate are
    // expected in the same order within their groups.
    std::vector<const xml_element *> grid = find_elements(*find_elements(p.svg, "g", "y-grid").at(0), "line");
    std::vector<const xml_element *> labels = find_elements(*find_elements(p.svg, "g", "y-labels").at(0), "text");
    std::vector<const xml_element *> rates = find_elements(*find_elements(p.svg, "g", "rate-labels").at(0), "text");
    ASSERT_EQ(rates.size(), grid.size());
    for (size_t k = 0; k < rates.size(); k++) {
        // Text is placed by its baseline, so a label centred on a grid line has a y a few pixels
        // off it; 4.01 allows four pixels and a rounding.
        EXPECT_NEAR(number(*rates[k], "y"), number(*grid[k], "y1"), 4.01);
        EXPECT_EQ(number(*rates[k], "y"), number(*labels[k], "y")) << "the rate and its count on one line";
        double errors = std::stod(labels[k]->text);
        double percent = std::strtod(rates[k]->text.c_str(), nullptr);
        // The small table has 10 samples, so the grid line of 3 errors must read 30 percent. The
        // tolerance is half a unit of the first decimal.
        EXPECT_NEAR(percent, 100.0 * errors / 10, 0.05) << rates[k]->text;
    }
}

// --title, --width, --height and --no-genes.
TEST(PlotCv, FigureOptions)
{
    sample_table t = small_table();
    scratch_dir dir;
    std::string data = as_data_file(t, "tumour");
    dir.write("report.txt", genesel_report(data));
    // The angle brackets in the title must be escaped in the SVG; after parsing they have to come
    // back as typed.
    svg_run p = plot_in(dir, {"report.txt", "--title", "Tumour <vs> normal", "--width", "1400", "--height", "700", "--no-genes"});
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_TRUE(p.parsed);
    EXPECT_EQ(*attribute(p.svg, "width"), "1400");
    EXPECT_EQ(*attribute(p.svg, "height"), "700");
    EXPECT_EQ(find_elements(p.svg, "text", "title").at(0)->text, "Tumour <vs> normal");
    EXPECT_TRUE(find_elements(p.svg, "text", "gene").empty());
    EXPECT_TRUE(find_elements(p.svg, "text", "best-heading").empty());
    // The furthest point to the right and the lowest one are collected, to show that the layout
    // follows the requested size and not just the width and height attributes.
    double most_x = 0, most_y = 0;
    for (const xml_element *point : find_elements(p.svg, "circle", "point")) {
        most_x = std::max(most_x, number(*point, "cx"));
        most_y = std::max(most_y, number(*point, "cy"));
    }
    EXPECT_GT(most_x, 1000) << "the plot fills the wider picture";
    EXPECT_LT(most_y, 700);
    // The same report without --no-genes does list genes, which shows that the empty result above
    // comes from the option and not from a wrong class name.
    svg_run listed = plot_in(dir, {"report.txt"});
    EXPECT_FALSE(find_elements(listed.svg, "text", "gene").empty());
}

// args follow the word "plot" on the command line; phrases are the pieces of text looked for in
// the error message.
struct cv_error_case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> phrases;
};

TEST(PlotCv, RefusedInputs)
{
    // One folder serves all the cases, since none of them names an output file and so each finds
    // the same inputs.
    cv_plot_folder f(random_table(20, 10, 4, 2, 1.0, 3), {"--folds", "2"});
    // A report of a single row with 9 errors cannot match the rows cv wrote, and small.txt holds 4
    // samples where the table behind cv.txt has another number.
    f.dir.write("other.txt", " No of genes    error   Gene names\n1   9  g1 \n");
    f.dir.write("small.txt", "caption\n2 4\n0 0 1 1\ng1 1 2 3 4\ng2 5 6 7 8\n");
    const cv_error_case cases[] = {
        {"cv of another report", {"other.txt", "cv.txt"}, {"cv.txt", "differ from other.txt"}},
        {"two cv outputs", {"cv.txt", "cv.txt"}, {"too many arguments", "second cv output"}},
        {"a width too small", {"cv.txt", "--width", "20"}, {"--width \"20\"", "from 600 to 4000"}},
        {"a height not a number", {"cv.txt", "--height", "tall"}, {"--height \"tall\""}},
        {"a data file of other samples", {"report.txt", "cv.txt", "--data", "small.txt"}, {"genesel-tools: "}},
        {"a figure plot has not", {"cv.txt", "--figure", "roc"}, {"--figure must be errors, stability or permutations"}},
        {"the stability of a report alone", {"report.txt", "--figure", "stability"}, {"--figure stability draws the output of genesel-tools cv"}},
        {"permutations that cv did not run", {"cv.txt", "--figure", "permutations"}, {"cv.txt", "has no permutations; run cv with --permutations N"}},
        {"the table of another figure", {"cv.txt", "--figure", "stability", "--tsv"}, {"--tsv writes the table of the errors figure"}},
    };
    for (const cv_error_case &c : cases) {
        std::vector<std::string> args = {"plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_one_line_error(run_tools(args, f.dir.path), c.name, c.phrases);
    }
}

} // namespace

namespace {

// The largest figures a run can give still make a picture: well-formed, no
// tag cut short, every point on the picture.
TEST(PlotCv, TheLargestFiguresStillMakeAWellFormedPicture)
{
    scratch_dir dir;
    // Written by hand, as no real run could be this large. 2147483647 is the largest 32-bit signed
    // integer; it appears as sample count, set size and error count, with a count of 0 at the
    // other end, so both axes are stretched to their limits.
    dir.write("cv.txt", "data: data.txt, 2 genes, 2147483647 samples (2 of class 1, 2147483645 of class 0)\n"
                        "folds: leave-one-out, 2147483647 folds\n"
                        "whole procedure: 2147483647 of 2147483647 misclassified (1.0000)\n"
                        "\n# errors by set size\nsize   honest  rate    report\n"
                        "1      2147483647 1.0000 2147483647\n"
                        "2147483647 0.5 0.0000 0\n");
    // A title of 300 letters adds a long text to the long numbers, so a buffer of fixed length
    // would show as a tag cut short.
    svg_run p = plot_in(dir, {"cv.txt", "--title", std::string(300, 'T')});
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    ASSERT_TRUE(p.parsed) << p.run.out.substr(0, 2000);
    const double width = number(p.svg, "width"), height = number(p.svg, "height");
    for (const char *kind : {"point", "honest-point", "marker"})
        for (const xml_element *c : find_elements(p.svg, "circle", kind)) {
            const double x = number(*c, "cx"), y = number(*c, "cy");
            // A missing coordinate is NAN, for which every one of these comparisons is false, so
            // it fails here as well.
            EXPECT_TRUE(x > 0 && x < width && y > 0 && y < height) << kind << " at " << x << "," << y;
        }
}

} // namespace
