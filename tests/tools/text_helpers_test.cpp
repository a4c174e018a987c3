// The small text helpers behind the readers and the plot: splitting cells,
// escaping for XML, shortening names.
#include <gtest/gtest.h>

#include "tools/import/cells.h"
#include "tools/import/imported_table.h"
#include "tools/plot/xml_text.h"

namespace {

struct split_case {
    const char *name;
    std::string line;
    char delimiter;
    bool quotes;
    std::vector<std::string> cells; // empty with ok false: the split fails
    bool ok;
};

// At the start of a cell a quote opens a quoted cell, where a doubled quote stands for one;
// further in it is plain text. An empty line still gives one empty cell, not none. Blanks are
// trimmed at a cell's ends but kept within it.
const split_case split_cases[] = {
    {"tabs", "a\tb\tc", '\t', false, {"a", "b", "c"}, true},
    {"empty cells", "\ta\t\t", '\t', false, {"", "a", "", ""}, true},
    {"blanks around cells", "  a b \t c ", '\t', false, {"a b", "c"}, true},
    {"commas with quotes", "\"a,b\",c,\"say \"\"hi\"\"\"", ',', true, {"a,b", "c", "say \"hi\""}, true},
    {"a quote inside an unquoted cell", "a\"b,c", ',', true, {"a\"b", "c"}, true},
    {"quotes are text without quoting", "\"a\"\tb", '\t', false, {"\"a\"", "b"}, true},
    {"a blank line", "", ',', true, {""}, true},
    {"a quote left open", "a,\"b", ',', true, {}, false},
    {"text after a closing quote", "\"a\"b,c", ',', true, {}, false},
};

} // namespace

TEST(TextHelpers, SplitCells)
{
    for (const split_case &c : split_cases) {
        std::vector<std::string> cells;
        size_t column = 0;
        std::string what;
        bool ok = split_cells(c.line, c.delimiter, c.quotes, cells, column, what);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << what;
        if (c.ok) {
            EXPECT_EQ(cells, c.cells) << c.name;
        } else {
            // A failed split must explain itself, but neither its wording nor the cells left
            // behind are fixed here.
            EXPECT_FALSE(what.empty()) << c.name;
        }
    }
}

TEST(TextHelpers, DropTrailingEmptyCells)
{
    std::vector<std::string> cells = {"a", "b", "", ""};
    drop_trailing_empty_cells(cells, 3);
    EXPECT_EQ(cells, (std::vector<std::string>{"a", "b", ""})) << "a blank cell within the width is a value left blank";
    // With a width of 1 the empty third cell goes, yet b stays although it lies beyond the width:
    // only empty cells are dropped.
    drop_trailing_empty_cells(cells, 1);
    EXPECT_EQ(cells, (std::vector<std::string>{"a", "b"}));
}

TEST(TextHelpers, MissingCellSpellings)
{
    for (const char *missing : {"", "NA", "na", "N/A", "#N/A", "NaN", "nan", "NULL", "null", "?"})
        EXPECT_TRUE(is_missing_cell(missing)) << "\"" << missing << "\"";
    // The whole cell has to match, so NAME is a value although it starts with NA.
    for (const char *value : {"0", "NAME", "1e5", "-", "inf"}) EXPECT_FALSE(is_missing_cell(value)) << "\"" << value << "\"";
}

TEST(TextHelpers, XmlEscaped)
{
    struct escape_case {
        const char *name;
        std::string text, escaped;
    };
    // Each byte of a malformed sequence becomes its own U+FFFD, so the three-byte surrogate gives
    // three. U+FFFE is well-formed UTF-8 but not allowed in XML, and gives one for the whole
    // character. The control character's literal is split because b would otherwise be read as a
    // further hex digit.
    const escape_case cases[] = {
        {"plain", "AFFX-M27891_at", "AFFX-M27891_at"},
        {"markup", "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
        {"UTF-8 kept", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80"},
        {"control character", "a\x01" "b", "a\xEF\xBF\xBD" "b"},
        {"stray continuation byte", "a\x80", "a\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
        {"tab and newline are allowed", "a\tb\n", "a\tb\n"},
    };
    for (const escape_case &c : cases) EXPECT_EQ(xml_escaped(c.text), c.escaped) << c.name;
}

TEST(TextHelpers, Shortened)
{
    EXPECT_EQ(shortened("abcdef", 6), "abcdef");
    // The ellipsis counts towards the limit: seven letters cut to 6 keep five.
    EXPECT_EQ(shortened("abcdefg", 6), "abcde\xE2\x80\xA6");
    EXPECT_EQ(shortened("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xE2\x80\xA6") << "cuts between characters, not bytes";
}
