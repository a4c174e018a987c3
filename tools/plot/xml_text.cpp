/*
 * Makes any bytes fit for XML text and attribute values, and cuts long text to a number of
 * characters. Both jobs step through the input with utf8_sequence, taking one valid sequence or
 * one bad byte at a time, so they always advance and never split a valid character.
 */
#include "tools/plot/xml_text.h"

namespace {

const char replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the valid UTF-8 sequence at text[pos] and its code point,
// or 0 when the bytes there are not one.
size_t utf8_sequence(std::string_view text, size_t pos, unsigned &code)
{
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t length;
    unsigned min;
    if (c < 0x80) {
        code = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // it.
    if (pos + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        unsigned char d = static_cast<unsigned char>(text[pos + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    // min rejects overlong forms, such as the bytes C0 80 for code 0; surrogates and codes above
    // U+10FFFF are refused as well.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool allowed_in_xml(unsigned code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

} // namespace

std::string xml_escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned code = 0;
        size_t length = utf8_sequence(text, pos, code);
        if (length == 0 || !allowed_in_xml(code)) {
            out += replacement;
            // A bad byte is skipped alone, so a valid character right after it survives; a valid
            // but disallowed one is skipped whole and leaves a single replacement.
            pos += length ? length : 1;
            continue;
        }
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

std::string shortened(std::string_view text, size_t limit)
{
    size_t pos = 0, count = 0;
    while (pos < text.size() && count < limit) {
        unsigned code;
        size_t length = utf8_sequence(text, pos, code);
        pos += length ? length : 1;
        count++;
    }
    if (pos >= text.size()) return std::string(text);
    // Leave room for the ellipsis within the limit.
    size_t keep = 0, kept = 0;
    // One character is held back for the ellipsis: "abcdefg" with a limit of 5 becomes "abcd" and
    // the ellipsis.
    while (keep < text.size() && kept + 1 < limit) {
        unsigned code;
        size_t length = utf8_sequence(text, keep, code);
        keep += length ? length : 1;
        kept++;
    }
    return std::string(text.substr(0, keep)) + "\xE2\x80\xA6";
}
