/*
 * Turns an SVG file into PNG bytes with an external program, and counts the pixels of a decoded
 * picture that are close to a given colour. Both renderers look their program up on PATH, build
 * its arguments and hand over to one helper that runs it in the scratch directory and reads the
 * picture back. An empty result means no picture, with the reason left in `why`.
 */
#include "tests/tools/rendering.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/run_program.h"

// Earlier names win over earlier directories: the whole PATH is searched for the first name before
// the second is tried.
std::string find_on_path(const std::vector<std::string> &names)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const std::string &name : names) {
        size_t start = 0;
        // With "/usr/bin:/bin" the entries end at 8 and 13; start then becomes 14, past the size,
        // and the loop stops.
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            // Empty PATH entries are skipped, so a name is not looked up at the root as "/name".
            if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
    }
    return "";
}

namespace {

// Runs a renderer under timeout (when there is one) and reads its PNG.
std::string rendered(const scratch_dir &dir, const std::string &program, std::vector<std::string> args, const std::string &png,
                     std::string &why)
{
    std::string timeout = find_on_path({"timeout"});
    // The program becomes an argument of timeout, after the limit of 120 seconds.
    if (!timeout.empty()) args.insert(args.begin(), {"120", program});
    program_result run = run_program(timeout.empty() ? program : timeout, args, dir.path);
    // The file decides success, not the exit status. Callers test for the "no picture" prefix to
    // tell a failed run from a renderer that isn't installed, so keep it.
    if (!dir.exists(png)) why = "no picture; " + program + " exited with " + std::to_string(run.status) + ": " + run.err;
    return dir.exists(png) ? dir.read(png) : "";
}

} // namespace

std::string chromium_screenshot(const scratch_dir &dir, const std::string &svg_file, int width, int height, std::string &why)
{
    std::string chromium = find_on_path({"chromium", "chromium-browser"});
    if (chromium.empty()) {
        why = "chromium is not on PATH";
        return "";
    }
    scratch_dir profile;
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--hide-scrollbars", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--no-first-run",
                                     "--user-data-dir=" + profile.path,
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "--screenshot=" + dir.file("shot.png"), "file://" + dir.file(svg_file)};
    if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox"); // the sandbox refuses to run as root
    return rendered(dir, chromium, args, "shot.png", why);
}

std::string rsvg_render(const scratch_dir &dir, const std::string &svg_file, int width, int height, std::string &why)
{
    std::string rsvg = find_on_path({"rsvg-convert"});
    if (rsvg.empty()) {
        why = "rsvg-convert is not on PATH (Debian's librsvg2-bin)";
        return "";
    }
    return rendered(dir, rsvg,
                    {"--width", std::to_string(width), "--height", std::to_string(height), "--background-color", "white", "-o",
                     dir.file("rsvg.png"), dir.file(svg_file)},
                    "rsvg.png", why);
}

long pixels_near(const png_image &image, int r, int g, int b, int tolerance)
{
    return pixels_near_in(image, r, g, b, tolerance, 0, 0, image.width, image.height);
}

// Right and bottom are exclusive: x - 1 to x + 2 spans three columns. The box is clipped to the
// image, and the tolerance applies to each channel separately, bounds included.
long pixels_near_in(const png_image &image, int r, int g, int b, int tolerance, int left, int top, int right, int bottom)
{
    long count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height); y++)
        for (int x = std::max(left, 0); x < std::min(right, image.width); x++) {
            const unsigned char *p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) count++;
        }
    return count;
}
