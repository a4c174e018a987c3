/*
 * Turns a PNG held in memory into plain RGB. decode_png first calls png_size, whose header check
 * makes the later fixed-offset reads valid; it then joins the compressed chunks, inflates them in
 * one go, undoes the row filters from top to bottom and blends the result over white. Failures
 * return false with a text in error, and the image may then already hold its width and height.
 */
#include "tests/tools/png_image.h"

#include <cstdint>
#include <cstdlib>

#ifdef GENESEL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// The bytes 0, 0, 1, 0 give 256. Each goes through unsigned char because a plain char may be
// signed, and 0x89 would then spread ones over the higher bits.
uint32_t big_endian(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 | static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 | static_cast<unsigned char>(b[at + 3]);
}

const char signature[] = "\x89PNG\r\n\x1a\n";

} // namespace

bool png_size(const std::string &bytes, int &width, int &height, std::string &error)
{
    // The signature takes 8 bytes and the IHDR chunk 25, so 33 bytes cover the header. The length
    // test comes first because compare throws when its start lies past the end.
    if (bytes.size() < 33 || bytes.compare(0, 8, signature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        error = "not a PNG file";
        return false;
    }
    width = static_cast<int>(big_endian(bytes, 16));
    height = static_cast<int>(big_endian(bytes, 20));
    return true;
}

bool png_decoding_available()
{
#ifdef GENESEL_HAVE_ZLIB
    return true;
#else
    return false;
#endif
}

bool decode_png(const std::string &bytes, png_image &image, std::string &error)
{
    if (!png_size(bytes, image.width, image.height, error)) return false;
#ifndef GENESEL_HAVE_ZLIB
    error = "built without zlib";
    return false;
#else
    int depth = static_cast<unsigned char>(bytes[24]), colour = static_cast<unsigned char>(bytes[25]);
    int interlace = static_cast<unsigned char>(bytes[28]);
    int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (depth != 8 || channels == 0 || interlace != 0) {
        error = "unsupported PNG kind (depth " + std::to_string(depth) + ", colour type " + std::to_string(colour) + ")";
        return false;
    }
    std::string compressed;
    // A chunk is length, type, data and checksum, 12 bytes besides the data: a 13-byte IHDR moves
    // at from 8 to 33.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = big_endian(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        // One zlib stream may be cut anywhere between IDAT chunks, so the parts are joined before
        // inflating.
        if (type == "IDAT") compressed += bytes.substr(at + 8, length);
        if (type == "IEND") break;
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(image.width) * channels;
    std::vector<unsigned char> raw((stride + 1) * static_cast<size_t>(image.height));
    uLongf raw_size = raw.size();
    // A stream that is too short still returns Z_OK, so the length is compared too.
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef *>(compressed.data()), compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        error = "the image data does not inflate to the image's size";
        return false;
    }
    // Undo the per-row filters (none, sub, up, average, Paeth).
    std::vector<unsigned char> pixels(stride * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; y++) {
        const unsigned char *in = raw.data() + static_cast<size_t>(y) * (stride + 1);
        unsigned char *out = pixels.data() + static_cast<size_t>(y) * stride;
        const unsigned char *up = y > 0 ? out - stride : nullptr;
        int filter = in[0];
        for (size_t x = 0; x < stride; x++) {
            // Neighbours are one whole pixel away, not one byte, and come from restored output;
            // outside the image they count as 0.
            int a = x >= static_cast<size_t>(channels) ? out[x - channels] : 0;
            int b = up ? up[x] : 0;
            int c = up && x >= static_cast<size_t>(channels) ? up[x - channels] : 0;
            int predictor;
            switch (filter) {
            case 0: predictor = 0; break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Ties go to a, then b. With a 10, b 20 and c 12, p is 18, the distances are 8, 2
                // and 6, and b wins.
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: error = "unknown row filter " + std::to_string(filter); return false;
            }
            out[x] = static_cast<unsigned char>(in[x + 1] + predictor);
        }
    }
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; i++) {
        const unsigned char *p = pixels.data() + i * channels;
        int alpha = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
        for (int k = 0; k < 3; k++) {
            int v = channels <= 2 ? p[0] : p[k];
            // A grey 100 with alpha 51 becomes (5100 + 52020) / 255 = 224.
            image.rgb[i * 3 + k] = static_cast<unsigned char>((v * alpha + 255 * (255 - alpha)) / 255);
        }
    }
    return true;
#endif
}
