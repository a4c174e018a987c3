/*
 * Recursive-descent reader that turns a string into a tree of elements and stops at the first
 * fault. parse_xml checks the bytes of the whole document first, so the later steps can go byte by
 * byte without decoding. It then moves one xml_parser through prolog, root element and trailer,
 * each helper leaving pos just after what it consumed. A fault is recorded by fail, and callers
 * pass the false straight up. The search functions walk the finished tree and return pointers into
 * it, so the tree must outlive those pointers and stay unmodified.
 */
#include "tests/tools/xml_document.h"

#include <set>

namespace {

struct xml_parser {
    const std::string &doc;
    size_t pos = 0;
    std::string error;

    bool fail(const std::string &what)
    {
        // The first message wins, and pos is read at the moment of the call, so a caller that
        // wants another offset must set pos beforehand.
        if (error.empty()) error = "offset " + std::to_string(pos) + ": " + what;
        return false;
    }
    // Near the end of the document compare sees only the bytes that remain, so a longer `s` simply
    // does not match. It throws if pos is beyond doc.size(), so pos must never be moved further
    // than the end.
    bool at(const char *s) const { return doc.compare(pos, std::char_traits<char>::length(s), s) == 0; }
    bool at_end() const { return pos >= doc.size(); }
    void skip_space()
    {
        while (!at_end() && (doc[pos] == ' ' || doc[pos] == '\t' || doc[pos] == '\n' || doc[pos] == '\r')) pos++;
    }
};

// Bytes from 0x80 up all count as name characters, which lets a multi-byte character through one
// byte at a time.
bool name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Does not check `code`; the caller must have ruled out surrogates and values above 0x10FFFF.
// Example: 0xFC takes the two-byte branch, 0xC0 | 3 and 0x80 | 0x3C, giving C3 BC.
void append_utf8(std::string &out, unsigned code)
{
    if (code < 0x80) out += static_cast<char>(code);
    else if (code < 0x800) out += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    else if (code < 0x10000)
        out += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    else
        out += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
}

bool allowed(unsigned code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
           (code >= 0x10000 && code <= 0x10FFFF);
}

// Checks the whole document is valid UTF-8 of characters XML allows.
bool check_characters(xml_parser &p)
{
    const std::string &d = p.doc;
    for (size_t i = 0; i < d.size();) {
        unsigned char c = static_cast<unsigned char>(d[i]);
        // The lead byte sets the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte or 0xFF.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > d.size()) {
            p.pos = i;
            return p.fail("invalid UTF-8");
        }
        unsigned code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; k++) {
            unsigned char cc = static_cast<unsigned char>(d[i + k]);
            if ((cc & 0xC0) != 0x80) {
                p.pos = i;
                return p.fail("invalid UTF-8");
            }
            code = code << 6 | (cc & 0x3F);
        }
        // The smallest code that needs n bytes, to refuse overlong forms: C0 AF decodes to 0x2F,
        // which is below 0x80.
        unsigned least = n == 1 ? 0 : n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || !allowed(code)) {
            p.pos = i;
            return p.fail("a character XML does not allow");
        }
        i += n;
    }
    return true;
}

bool read_name(xml_parser &p, std::string &name)
{
    if (p.at_end() || !name_start(static_cast<unsigned char>(p.doc[p.pos]))) return p.fail("expected a name");
    size_t start = p.pos;
    while (!p.at_end() && name_char(static_cast<unsigned char>(p.doc[p.pos]))) p.pos++;
    name = p.doc.substr(start, p.pos - start);
    return true;
}

// An entity or character reference at '&', appended to `out` resolved.
bool read_reference(xml_parser &p, std::string &out)
{
    size_t semicolon = p.doc.find(';', p.pos);
    // Limits the name between '&' and ';' to 11 characters, so a semicolon far along in the text
    // is not taken as the end of a reference.
    if (semicolon == std::string::npos || semicolon - p.pos > 12) return p.fail("'&' that starts no reference");
    std::string ref = p.doc.substr(p.pos + 1, semicolon - p.pos - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
        // Only a lower-case x selects hexadecimal; with "#X41" the X stays among the digits and is
        // refused below.
        bool hex = ref[1] == 'x';
        std::string digits = ref.substr(hex ? 2 : 1);
        // Must come before std::stoul, which throws when there are no digits and would itself
        // accept leading blanks or a sign.
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
            return p.fail("bad character reference &" + ref + ";");
        unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
        if (code > 0x10FFFF || !allowed(static_cast<unsigned>(code)) || (code >= 0xD800 && code <= 0xDFFF))
            return p.fail("character reference to a character XML does not allow");
        append_utf8(out, static_cast<unsigned>(code));
    } else {
        return p.fail("unknown entity &" + ref + ";");
    }
    p.pos = semicolon + 1;
    return true;
}

// Comments and processing instructions, where the document allows them.
bool skip_misc(xml_parser &p)
{
    while (true) {
        p.skip_space();
        if (p.at("<!--")) {
            // The search starts after the four opening characters, so the dashes of "<!--" cannot
            // double as part of the closing "-->".
            size_t end = p.doc.find("-->", p.pos + 4);
            if (end == std::string::npos) return p.fail("comment not closed");
            if (p.doc.substr(p.pos + 4, end - p.pos - 4).find("--") != std::string::npos) return p.fail("'--' inside a comment");
            p.pos = end + 3;
        } else if (p.at("<?")) {
            size_t end = p.doc.find("?>", p.pos + 2);
            if (end == std::string::npos) return p.fail("processing instruction not closed");
            p.pos = end + 2;
        } else {
            return true;
        }
    }
}

// Expects pos at '<' and leaves it after the element's end. Text, attributes and children are
// appended, so `e` must arrive empty; on failure it stays partly filled.
bool read_element(xml_parser &p, xml_element &e, int depth)
{
    // Bounds the recursion. The root has depth 0, so 201 nested levels pass and the next one
    // fails.
    if (depth > 200) return p.fail("nested too deeply");
    if (!p.at("<")) return p.fail("expected '<'");
    p.pos++;
    if (!read_name(p, e.name)) return false;
    std::set<std::string> seen;
    while (true) {
        size_t before = p.pos;
        p.skip_space();
        if (p.at("/>")) {
            p.pos += 2;
            return true;
        }
        if (p.at(">")) {
            p.pos++;
            break;
        }
        // Reached only when the tag does not end here. If skip_space did not move, the attribute
        // touches what precedes it, as in x="1"y="2".
        if (p.pos == before) return p.fail("expected a blank before an attribute");
        std::string name, value;
        if (!read_name(p, name)) return false;
        p.skip_space();
        if (!p.at("=")) return p.fail("attribute " + name + " without '='");
        p.pos++;
        p.skip_space();
        if (p.at_end() || (p.doc[p.pos] != '"' && p.doc[p.pos] != '\'')) return p.fail("attribute " + name + " not quoted");
        char quote = p.doc[p.pos++];
        // Only the quote that opened the value ends it, so the other kind may appear inside.
        while (!p.at_end() && p.doc[p.pos] != quote) {
            if (p.doc[p.pos] == '<') return p.fail("'<' in an attribute value");
            if (p.doc[p.pos] == '&') {
                if (!read_reference(p, value)) return false;
            } else {
                value += p.doc[p.pos++];
            }
        }
        if (p.at_end()) return p.fail("attribute value not closed");
        p.pos++;
        if (!seen.insert(name).second) return p.fail("attribute " + name + " given twice");
        e.attributes.emplace_back(name, value);
    }
    // The order of these tests matters: end tags, comments, processing instructions and CDATA also
    // begin with '<', so they must be tried before the general child case.
    while (true) {
        if (p.at_end()) return p.fail("element " + e.name + " not closed");
        if (p.at("</")) {
            p.pos += 2;
            std::string name;
            if (!read_name(p, name)) return false;
            if (name != e.name) return p.fail("</" + name + "> closes <" + e.name + ">");
            p.skip_space();
            if (!p.at(">")) return p.fail("expected '>'");
            p.pos++;
            return true;
        }
        if (p.at("<!--") || p.at("<?")) {
            if (!skip_misc(p)) return false;
            continue;
        }
        if (p.at("<![CDATA[")) {
            size_t end = p.doc.find("]]>", p.pos);
            if (end == std::string::npos) return p.fail("CDATA not closed");
            // The opener is 9 characters long. The content is copied verbatim, so an '&' in it
            // starts no reference.
            e.text += p.doc.substr(p.pos + 9, end - p.pos - 9);
            p.pos = end + 3;
            continue;
        }
        if (p.at("<")) {
            e.children.emplace_back();
            // The reference from back() stays valid during the call, because the recursion adds to
            // the child's own vector and not to e.children.
            if (!read_element(p, e.children.back(), depth + 1)) return false;
            continue;
        }
        if (p.at("]]>")) return p.fail("']]>' in text");
        if (p.doc[p.pos] == '&') {
            if (!read_reference(p, e.text)) return false;
        } else {
            // Text before, between and after children joins into one string, so its position
            // relative to them is not kept.
            e.text += p.doc[p.pos++];
        }
    }
}

// Adds an element before visiting its children, which yields document order, and descends into
// matches too, so nested ones are found. The class must equal the whole attribute value: "t" does
// not match class="k t".
void collect(const xml_element &e, const std::string &name, const std::string &class_name, std::vector<const xml_element *> &out)
{
    if (e.name == name) {
        const std::string *c = attribute(e, "class");
        if (class_name.empty() || (c && *c == class_name)) out.push_back(&e);
    }
    for (const xml_element &child : e.children) collect(child, name, class_name, out);
}

} // namespace

bool parse_xml(const std::string &document, xml_element &root, std::string &error)
{
    xml_parser p{document, 0, ""};
    // Clears whatever an earlier parse left, since read_element only appends.
    root = xml_element();
    bool ok = check_characters(p);
    // The declaration is skipped without reading its contents; whatever encoding it names, the
    // bytes have been checked as UTF-8.
    if (ok && p.at("<?xml")) {
        size_t end = document.find("?>");
        ok = end != std::string::npos || p.fail("XML declaration not closed");
        if (ok) p.pos = end + 2;
    }
    ok = ok && skip_misc(p);
    if (ok && p.at("<!DOCTYPE")) ok = p.fail("a document type declaration, which this reader does not take");
    ok = ok && read_element(p, root, 0) && skip_misc(p);
    // skip_misc has already passed trailing blanks and comments, so anything left is stray text or
    // a second root.
    if (ok && !p.at_end()) ok = p.fail("content after the root element");
    error = p.error;
    return ok;
}

const std::string *attribute(const xml_element &element, const std::string &name)
{
    // Binding by reference matters: the returned pointer must address the string stored in the
    // element, not a loop copy.
    for (const auto &[key, value] : element.attributes)
        if (key == name) return &value;
    return nullptr;
}

std::vector<const xml_element *> find_elements(const xml_element &element, const std::string &name, const std::string &class_name)
{
    std::vector<const xml_element *> out;
    collect(element, name, class_name, out);
    return out;
}

std::string all_text(const xml_element &element)
{
    // An element's own text comes first, then that of its children: <a>x<b>y</b>z</a> gives "xzy".
    std::string text = element.text;
    for (const xml_element &child : element.children) text += all_text(child);
    return text;
}
