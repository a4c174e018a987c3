// Just enough of PNG to look at a browser's screenshot: 8-bit grey, grey
// with alpha, RGB and RGBA images without interlacing, decoded to RGB over
// a white background.
#pragma once

#include <string>
#include <vector>

struct png_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // width * height * 3
};

// The size from the header, without decoding the pixels.
bool png_size(const std::string &bytes, int &width, int &height, std::string &error);

// Whether this build can decode pixels (it needs zlib).
bool png_decoding_available();

bool decode_png(const std::string &bytes, png_image &image, std::string &error);
