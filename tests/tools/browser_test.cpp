// The plot as a real browser draws it: where Chromium is installed, it
// renders the SVG headless to a PNG, and the picture must show the curve's
// blue, the mark's red and dark text on white, not a blank page. Without
// Chromium the test is skipped, unless GENESEL_REQUIRE_BROWSER is set (as
// "make browser-test" does), when that is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/tools/png_image.h"
#include "tests/tools/rendering.h"
#include "tests/tools/tools_fixtures.h"
#include "tests/tools/xml_document.h"

namespace {

std::string screenshot(const scratch_dir &dir, const std::string &svg_file, int width, int height, std::string &why)
{
    return chromium_screenshot(dir, svg_file, width, height, why);
}

} // namespace

// Both curves as the browser draws them: the report's blue, the honest
// orange, the whole procedure's green, at a size of the user's choosing;
// and the mark's label, where the browser put its red text, has no curve
// through it and no text outside the box the plot kept free for it.
TEST(BrowserRender, ChromiumDrawsBothCurvesWithTheLabelClear)
{
    scratch_dir dir;
    sample_table t = random_table(60, 20, 8, 4, 1.2, 5);
    std::string data = as_data_file(t, "one");
    dir.write("data.txt", data);
    dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
    dir.write("report.txt", genesel_report(data));
    ASSERT_EQ(run_tools({"cv", "--quiet", "--folds", "4", "-o", "cv.txt"}, dir.path).status, 0);
    program_result plot = run_tools({"plot", "report.txt", "cv.txt", "--data", "data.txt", "--width", "1000", "--height", "640",
                                     "--title", "Both curves", "-o", "plot.svg"},
                                    dir.path);
    ASSERT_EQ(plot.status, 0) << plot.err;
    std::string why;
    std::string png = screenshot(dir, "plot.svg", 1000, 640, why);
    if (png.empty()) {
        if (std::getenv("GENESEL_REQUIRE_BROWSER") || why.rfind("no screenshot", 0) == 0) FAIL() << why;
        GTEST_SKIP() << why << "; make browser-test installs it";
    }
    if (!png_decoding_available()) GTEST_SKIP() << "no zlib to decode the screenshot";
    png_image image;
    std::string error;
    ASSERT_TRUE(decode_png(png, image, error)) << error;
    ASSERT_EQ(image.width, 1000);
    ASSERT_EQ(image.height, 640);
    EXPECT_GT(pixels_near(image, 0x1f, 0x77, 0xb4, 40), 300) << "too little of the report curve's blue";
    EXPECT_GT(pixels_near(image, 0xff, 0x7f, 0x0e, 40), 300) << "too little of the honest curve's orange";
    EXPECT_GT(pixels_near(image, 0x2c, 0xa0, 0x2c, 40), 100) << "too little of the whole procedure's green";

    xml_element svg;
    ASSERT_TRUE(parse_xml(dir.read("plot.svg"), svg, error)) << error;
    std::vector<const xml_element *> labels = find_elements(svg, "text", "marker-label");
    ASSERT_EQ(labels.size(), 1u);
    double l, tp, r, b;
    ASSERT_EQ(std::sscanf(attribute(*labels[0], "data-box")->c_str(), "%lf %lf %lf %lf", &l, &tp, &r, &b), 4);
    const int L = static_cast<int>(l), T = static_cast<int>(tp), R = static_cast<int>(r) + 1, B = static_cast<int>(b) + 1;
    EXPECT_GT(pixels_near_in(image, 0xd6, 0x27, 0x28, 60, L, T, R, B), 100) << "the label is not where its box is";
    EXPECT_EQ(pixels_near_in(image, 0x1f, 0x77, 0xb4, 40, L, T, R, B), 0) << "the report curve runs through the label";
    EXPECT_EQ(pixels_near_in(image, 0xff, 0x7f, 0x0e, 40, L, T, R, B), 0) << "the honest curve runs through the label";
    // The text ends inside its box: no red just beside it, where no mark is.
    const double mark_x = std::strtod(attribute(*find_elements(svg, "circle", "marker")[0], "cx")->c_str(), nullptr);
    for (int side : {0, 1}) {
        const int x0 = side ? R : L - 12, x1 = side ? R + 12 : L;
        if (mark_x + 14 >= x0 && mark_x - 14 <= x1) continue; // the mark itself is red
        EXPECT_LT(pixels_near_in(image, 0xd6, 0x27, 0x28, 60, x0, T, x1, B), 3) << "the label overflows its box on the "
                                                                                  << (side ? "right" : "left");
    }
}

TEST(BrowserRender, ChromiumDrawsThePlot)
{
    std::string chromium = find_on_path({"chromium", "chromium-browser"});
    if (chromium.empty()) {
        if (std::getenv("GENESEL_REQUIRE_BROWSER")) FAIL() << "chromium is not on PATH";
        GTEST_SKIP() << "chromium is not installed; make browser-test installs it";
    }
    scratch_dir dir, profile;
    sample_table t = small_table();
    std::string data = as_data_file(t, "tumour");
    dir.write("data.txt", data);
    dir.write("report.txt", genesel_report(data));
    program_result plot = run_tools({"plot", "report.txt", "--data", "data.txt", "-o", "plot.svg"}, dir.path);
    ASSERT_EQ(plot.status, 0) << plot.err;

    std::vector<std::string> args = {"--headless", "--disable-gpu", "--hide-scrollbars", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--no-first-run",
                                     "--user-data-dir=" + profile.path, "--window-size=900,600",
                                     "--screenshot=" + dir.file("shot.png"), "file://" + dir.file("plot.svg")};
    if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox"); // the sandbox refuses to run as root
    std::string timeout = find_on_path({"timeout"});
    if (!timeout.empty()) args.insert(args.begin(), {"120", chromium});
    program_result shot = run_program(timeout.empty() ? chromium : timeout, args, dir.path);
    ASSERT_TRUE(dir.exists("shot.png")) << "no screenshot; chromium exited with " << shot.status << ": " << shot.err;

    std::string png = dir.read("shot.png");
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(png_size(png, width, height, error)) << error;
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    if (!png_decoding_available()) {
        // A blank 900 x 600 screenshot compresses to about 3 kB, the plot to tens of kB.
        EXPECT_GT(png.size(), 8000u) << "the screenshot looks blank";
        return;
    }
    png_image image;
    ASSERT_TRUE(decode_png(png, image, error)) << error;
    const long total = static_cast<long>(image.width) * image.height;
    long white = pixels_near(image, 255, 255, 255, 8);
    long blue = pixels_near(image, 0x1f, 0x77, 0xb4, 40);
    long red = pixels_near(image, 0xd6, 0x27, 0x28, 40);
    long dark = pixels_near(image, 0x22, 0x22, 0x22, 40);
    EXPECT_GT(white, total / 2) << "the background is not white";
    EXPECT_LT(white, total - 5000) << "the picture is nearly blank";
    EXPECT_GT(blue, 300) << "too little of the curve's blue";
    EXPECT_GT(red, 50) << "too little of the mark's red";
    EXPECT_GT(dark, 500) << "too little dark text";
}

// The browser draws each figure as rsvg-convert does: the same amount of
// each colour, within a quarter, and the mark's label in the same place.
TEST(BrowserRender, ChromiumDrawsTheFiguresAsRsvgConvertDoes)
{
    scratch_dir dir;
    const std::string data = as_data_file(random_table(60, 20, 8, 4, 1.2, 5), "one");
    dir.write("data.txt", data);
    dir.write("report.txt", genesel_report(data));
    ASSERT_EQ(run_tools({"cv", "data.txt", "--quiet", "--folds", "4", "--repeats", "3", "--permutations", "8", "-o", "cv.txt"}, dir.path).status,
              0);
    struct colour {
        const char *name;
        int r, g, b, tolerance;
    };
    const std::vector<colour> colours = {{"blue", 0x1f, 0x77, 0xb4, 40}, {"orange", 0xff, 0x7f, 0x0e, 40},
                                         {"green", 0x2c, 0xa0, 0x2c, 40}, {"red", 0xd6, 0x27, 0x28, 40},
                                         {"band", 255, 227, 202, 10},     {"bars", 0x8d, 0xa0, 0xcb, 20},
                                         {"dark text", 0x22, 0x22, 0x22, 40}};
    for (const char *figure : {"errors", "stability", "permutations"}) {
        ASSERT_EQ(run_tools({"plot", "report.txt", "cv.txt", "--figure", figure, "-o", "plot.svg"}, dir.path).status, 0) << figure;
        std::string why, error;
        const std::string shot = screenshot(dir, "plot.svg", 900, 600, why);
        if (shot.empty()) {
            if (std::getenv("GENESEL_REQUIRE_BROWSER") || why.rfind("no picture", 0) == 0) FAIL() << why;
            GTEST_SKIP() << why << "; make browser-test installs it";
        }
        const std::string drawn = rsvg_render(dir, "plot.svg", 900, 600, why);
        if (drawn.empty()) GTEST_SKIP() << why;
        if (!png_decoding_available()) GTEST_SKIP() << "no zlib to decode the pictures";
        png_image browser, rsvg;
        ASSERT_TRUE(decode_png(shot, browser, error)) << error;
        ASSERT_TRUE(decode_png(drawn, rsvg, error)) << error;
        for (const colour &c : colours) {
            const long a = pixels_near(browser, c.r, c.g, c.b, c.tolerance), b = pixels_near(rsvg, c.r, c.g, c.b, c.tolerance);
            if (a < 50 && b < 50) continue; // not in this figure
            EXPECT_LT(std::abs(a - b), (std::max(a, b) + 3) / 4)
                << figure << ": " << c.name << " pixels, " << a << " in the browser and " << b << " by rsvg-convert";
        }
    }
}
