// The figures as real renderers draw them: Chromium headless (where it is
// installed) and rsvg-convert (Debian's librsvg2-bin), and the pixels of
// what they drew.
#pragma once

#include <string>

#include "tests/support/file_fixture.h"
#include "tests/tools/png_image.h"

// The first of `names` on PATH, or empty.
std::string find_on_path(const std::vector<std::string> &names);

// Renders `svg_file` in `dir` to a PNG of the given size: empty, with the
// reason in `why`, when the renderer is missing or draws nothing.
std::string chromium_screenshot(const scratch_dir &dir, const std::string &svg_file, int width, int height, std::string &why);
std::string rsvg_render(const scratch_dir &dir, const std::string &svg_file, int width, int height, std::string &why);

// Pixels within `tolerance` of a colour in every channel: in the whole
// picture, or inside a rectangle of it.
long pixels_near(const png_image &image, int r, int g, int b, int tolerance);
long pixels_near_in(const png_image &image, int r, int g, int b, int tolerance, int left, int top, int right, int bottom);
