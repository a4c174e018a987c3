// The XML reader the plot tests rely on accepts well-formed documents and
// rejects each kind of malformed one, so that "it parses" means something.
#include <gtest/gtest.h>

#include "tests/tools/xml_document.h"

namespace {

// `name` only labels a failure; `well_formed` is the result parse_xml has to return.
struct document_case {
    const char *name;
    std::string document;
    bool well_formed;
};

// A \x escape takes in every hexadecimal digit that follows, so a new case must not put a digit or
// a letter from a to f directly after one.
const document_case document_cases[] = {
    {"a plain document", "<?xml version=\"1.0\"?>\n<a x=\"1\" y='2'><b/>text &amp; &lt;&#65;&#x42;<!-- c --></a>\n", true},
    {"UTF-8 text", "<a>\xC3\xBC\xE2\x80\xA6\xF0\x9F\x98\x80</a>", true},
    {"a mismatched end tag", "<a><b></a></b>", false},
    {"an element left open", "<a><b/>", false},
    {"a bare ampersand", "<a>x & y</a>", false},
    {"an unknown entity", "<a>&nbsp;</a>", false},
    {"a bare less-than in an attribute", "<a x=\"<\"/>", false},
    {"an unquoted attribute", "<a x=1/>", false},
    {"an attribute given twice", "<a x=\"1\" x=\"2\"/>", false},
    {"attributes without a blank between", "<a x=\"1\"y=\"2\"/>", false},
    {"two roots", "<a/><b/>", false},
    {"text after the root", "<a/>x", false},
    {"no root", "<?xml version=\"1.0\"?>", false},
    {"invalid UTF-8", "<a>\xFF</a>", false},
    {"an overlong UTF-8 form", "<a>\xC0\xAF</a>", false},
    {"a control character", "<a>\x01</a>", false},
    {"a reference to a control character", "<a>&#1;</a>", false},
    {"']]>' in text", "<a>]]></a>", false},
    {"a comment with '--'", "<a><!-- a -- b --></a>", false},
};

} // namespace

TEST(XmlDocument, AcceptsOnlyWellFormed)
{
    for (const document_case &c : document_cases) {
        xml_element root;
        std::string error;
        // EXPECT lets the remaining cases run after a mismatch; the printed error tells why a
        // document was refused and is empty if it was accepted.
        EXPECT_EQ(parse_xml(c.document, root, error), c.well_formed) << c.name << ": " << error;
    }
}

TEST(XmlDocument, KeepsStructureAndText)
{
    xml_element root;
    std::string error;
    // ASSERT, because the checks below dereference pointers into the tree, which would be null or
    // absent after a failed parse.
    ASSERT_TRUE(parse_xml("<svg w=\"&quot;9&quot;\"><g class=\"k\"><text class=\"t\">a&amp;b</text></g><text>c</text></svg>", root, error))
        << error;
    EXPECT_EQ(*attribute(root, "w"), "\"9\"");
    ASSERT_EQ(find_elements(root, "text").size(), 2u);
    // Only the text element inside g has class "t". The size is asserted before element 0 is used.
    ASSERT_EQ(find_elements(root, "text", "t").size(), 1u);
    EXPECT_EQ(find_elements(root, "text", "t")[0]->text, "a&b");
    // svg and g hold no text directly, so the result is "a&b" from the nested element followed by
    // "c" from its later sibling.
    EXPECT_EQ(all_text(root), "a&bc");
}
