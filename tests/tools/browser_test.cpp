// The plot as a real browser draws it: where Chromium is installed, it
// renders the SVG headless to a PNG, and the picture must show the curve's
// blue, the mark's red and dark text on white, not a blank page. Without
// Chromium the test is skipped, unless GENESEL_REQUIRE_BROWSER is set (as
// "make browser-test" does), when that is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/tools/png_image.h"
#include "tests/tools/tools_fixtures.h"

namespace {

std::string find_on_path(const std::vector<std::string> &names)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const std::string &name : names) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
    }
    return "";
}

// Pixels within `tolerance` of a colour, in every channel.
long pixels_near(const png_image &image, int r, int g, int b, int tolerance)
{
    long count = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - r) <= tolerance && std::abs(image.rgb[i + 1] - g) <= tolerance &&
            std::abs(image.rgb[i + 2] - b) <= tolerance)
            count++;
    return count;
}

} // namespace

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
