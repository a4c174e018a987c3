// The figures as rsvg-convert (Debian's librsvg2-bin) renders them, looked
// at pixel by pixel: each thing drawn is where its element says and in its
// colour, the mark's label is clear of the curves, and nothing leaves an
// empty band of rows between the axis title and the note at the foot. The
// browser's rendering is compared with this one in browser_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/tools/rendering.h"
#include "tests/tools/tools_fixtures.h"
#include "tests/tools/xml_document.h"

namespace {

// A cv output with repeats and permutations, and the report beside it.
struct cv_folder {
    scratch_dir dir;
    cv_folder()
    {
        const std::string data = as_data_file(random_table(60, 20, 8, 4, 1.2, 5), "one");
        dir.write("data.txt", data);
        dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
        dir.write("report.txt", genesel_report(data));
        const program_result cv =
            run_tools({"cv", "--quiet", "--folds", "4", "--repeats", "3", "--permutations", "8", "-o", "cv.txt"}, dir.path);
        EXPECT_EQ(cv.status, 0) << cv.err;
    }
};

double number(const xml_element &e, const char *name) { return std::strtod(attribute(e, name)->c_str(), nullptr); }

// The picture rsvg-convert draws of `svg_file`; false (the test skipped or
// failed) when it cannot.
bool rendered(const scratch_dir &dir, const std::string &svg_file, int width, int height, png_image &image, xml_element &svg)
{
    std::string why, error;
    const std::string png = rsvg_render(dir, svg_file, width, height, why);
    EXPECT_TRUE(parse_xml(dir.read(svg_file), svg, error)) << error;
    if (png.empty()) {
        if (why.rfind("no picture", 0) == 0) ADD_FAILURE() << why;
        return false;
    }
    if (!png_decoding_available()) return false;
    EXPECT_TRUE(decode_png(png, image, error)) << error;
    return image.width == width && image.height == height;
}

// The colour at the centre of a <rect>, within `tolerance`.
bool centre_is(const png_image &image, const xml_element &rect, int r, int g, int b, int tolerance)
{
    const int x = static_cast<int>(number(rect, "x") + number(rect, "width") / 2);
    const int y = static_cast<int>(number(rect, "y") + number(rect, "height") / 2);
    return pixels_near_in(image, r, g, b, tolerance, x - 1, y - 1, x + 2, y + 2) == 9;
}

// The most rows in a row, between `top` and `bottom`, on which every pixel is white.
int longest_blank_rows(const png_image &image, int top, int bottom)
{
    int longest = 0, run = 0;
    for (int y = top; y < bottom; y++) {
        const bool blank = pixels_near_in(image, 255, 255, 255, 6, 0, y, image.width, y + 1) == image.width;
        run = blank ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

TEST(RsvgRender, TheErrorsFigureWithTheSpreadOfTheRepeatsAndNoEmptyBand)
{
    cv_folder f;
    if (!find_on_path({"rsvg-convert"}).size()) GTEST_SKIP() << "rsvg-convert is not installed (Debian's librsvg2-bin)";
    for (bool genes : {true, false}) {
        std::vector<std::string> args = {"plot", "report.txt", "cv.txt", "--data", "data.txt", "-o", "plot.svg"};
        if (!genes) args.push_back("--no-genes");
        ASSERT_EQ(run_tools(args, f.dir.path).status, 0);
        png_image image;
        xml_element svg;
        if (!rendered(f.dir, "plot.svg", 900, 600, image, svg)) GTEST_SKIP() << "no picture to look at (no zlib)";
        const std::string what = genes ? "with the gene list" : "without it";
        EXPECT_GT(pixels_near(image, 0x1f, 0x77, 0xb4, 40), 300) << what << ": too little of the report curve's blue";
        EXPECT_GT(pixels_near(image, 0xff, 0x7f, 0x0e, 40), 300) << what << ": too little of the honest curve's orange";
        EXPECT_GT(pixels_near(image, 0x2c, 0xa0, 0x2c, 40), 100) << what << ": too little of the whole procedure's green";
        // The band: the honest orange at 22 % over white.
        ASSERT_EQ(find_elements(svg, "polygon", "honest-band").size(), 1u) << what;
        EXPECT_GT(pixels_near(image, 255, 227, 202, 10), 500) << what << ": too little of the band";
        // The label crosses no curve.
        const xml_element &label = *find_elements(svg, "text", "marker-label")[0];
        double l, t, r, b;
        ASSERT_EQ(std::sscanf(attribute(label, "data-box")->c_str(), "%lf %lf %lf %lf", &l, &t, &r, &b), 4);
        EXPECT_GT(pixels_near_in(image, 0xd6, 0x27, 0x28, 60, int(l), int(t), int(r) + 1, int(b) + 1), 100) << what;
        EXPECT_EQ(pixels_near_in(image, 0x1f, 0x77, 0xb4, 40, int(l), int(t), int(r) + 1, int(b) + 1), 0) << what;
        // From the axis title to the note every few rows hold something.
        const int title = static_cast<int>(number(*find_elements(svg, "text", "x-title")[0], "y"));
        const int note = static_cast<int>(number(*find_elements(svg, "text", "note")[0], "y"));
        EXPECT_LT(longest_blank_rows(image, title, note - 11), 16) << what << ": an empty band under the plot";
        EXPECT_GT(note, 560) << what << ": the note is not at the foot";
    }
}

TEST(RsvgRender, TheStabilityAndPermutationFiguresWhereTheirElementsSay)
{
    cv_folder f;
    if (!find_on_path({"rsvg-convert"}).size()) GTEST_SKIP() << "rsvg-convert is not installed (Debian's librsvg2-bin)";
    ASSERT_EQ(run_tools({"plot", "cv.txt", "--figure", "stability", "-o", "stability.svg"}, f.dir.path).status, 0);
    png_image image;
    xml_element svg;
    if (!rendered(f.dir, "stability.svg", 900, 600, image, svg)) GTEST_SKIP() << "no picture to look at (no zlib)";
    int red = 0;
    for (const xml_element *bar : find_elements(svg, "rect", "kuncheva-bar")) {
        if (number(*bar, "height") < 4) continue;
        const bool final_set = *attribute(*bar, "fill") == "#d62728";
        red += final_set;
        EXPECT_TRUE(final_set ? centre_is(image, *bar, 0xd6, 0x27, 0x28, 30) : centre_is(image, *bar, 0x1f, 0x77, 0xb4, 30))
            << "the bar of size " << *attribute(*bar, "data-size") << " is not drawn where it is";
    }
    EXPECT_EQ(red, 1) << "the final set's bar";
    for (const xml_element *bar : find_elements(svg, "rect", "share-bar")) {
        if (number(*bar, "width") >= 4) {
            EXPECT_TRUE(centre_is(image, *bar, 0x8d, 0xa0, 0xcb, 30)) << *attribute(*bar, "data-gene");
        }
    }

    ASSERT_EQ(run_tools({"plot", "cv.txt", "--figure", "permutations", "-o", "null.svg"}, f.dir.path).status, 0);
    if (!rendered(f.dir, "null.svg", 900, 600, image, svg)) GTEST_SKIP() << "no picture to look at (no zlib)";
    int counted = 0;
    for (const xml_element *bar : find_elements(svg, "rect", "null-bar")) {
        counted += std::atoi(attribute(*bar, "data-count")->c_str());
        if (number(*bar, "height") >= 4) {
            EXPECT_TRUE(centre_is(image, *bar, 0x8d, 0xa0, 0xcb, 30)) << *attribute(*bar, "data-errors");
        }
    }
    EXPECT_EQ(counted, 8) << "every permuted labelling in a bin";
    const xml_element &observed = *find_elements(svg, "line", "observed")[0];
    const int x = static_cast<int>(number(observed, "x1"));
    EXPECT_GT(pixels_near_in(image, 0xd6, 0x27, 0x28, 40, x - 2, 90, x + 3, 490), 300) << "the real labels' line";
}
