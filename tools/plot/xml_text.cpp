/*
 * Walks text one UTF-8 sequence at a time, either to escape it for XML or to cut it to a number of
 * characters. Both walks step over a byte that starts no valid sequence as one character, so they
 * always advance and end on broken input.
 */
#include "tools/plot/xml_text.h"

#include "tools/common/utf8_text.h"

namespace {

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
            out += utf8_replacement;
            // A valid but forbidden character is skipped whole and gives one replacement; an
            // invalid byte gives one each.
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
    // The first walk only finds out whether the text fits. With limit 5, "abcde" returns
    // unchanged, while "abcdefg" keeps "abcd" and the ellipsis as its fifth character.
    if (pos >= text.size()) return std::string(text);
    // Leave room for the ellipsis within the limit.
    size_t keep = 0, kept = 0;
    while (keep < text.size() && kept + 1 < limit) {
        unsigned code;
        size_t length = utf8_sequence(text, keep, code);
        keep += length ? length : 1;
        kept++;
    }
    return std::string(text.substr(0, keep)) + "\xE2\x80\xA6";
}
