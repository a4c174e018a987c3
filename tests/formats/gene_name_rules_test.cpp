// Gene names that a data file and a report hold as one word, and the
// refusal or replacement of the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/gene_name_rules.h"

// Each name is judged on its own. No name in the table has two kinds of fault, so the order in
// which faults are looked for is left open.
TEST(GeneNameRules, FaultsOfOneName)
{
    struct name_case {
        std::string name;
        name_fault fault;
    };
    // The NUL case passes its length, 3, because a string built from the bare literal would end at
    // the NUL and hold just "a".
    const name_case cases[] = {
        {"M27891_at", name_fault::none},          {"HLA-DRB1///HLA-DRB4", name_fault::none},
        {"", name_fault::empty},                  {std::string("a\0b", 3), name_fault::nul_byte},
        {"CD33 antigen", name_fault::whitespace}, {"tab\there", name_fault::whitespace},
        {"line\rend", name_fault::whitespace},    {"form\ffeed", name_fault::whitespace},
    };
    for (const name_case &c : cases) EXPECT_EQ(gene_name_fault(c.name), c.fault) << c.name;
}

TEST(GeneNameRules, RefusedWithTheFirstNamesOrReplaced)
{
    struct names_case {
        const char *what;
        std::vector<std::string> names;
        bool rename, ok;
        // Compared only when ok is true; what a refused call leaves in the names is not checked.
        std::vector<std::string> after; // with ok
        std::string message;            // without
    };
    // Gene numbers in messages count from 1. In the third case genes 1, 2, 4 and 5 have
    // whitespace: the count says 4, three are listed, and "..." stands for gene 5.
    const names_case cases[] = {
        {"clean", {"a", "b"}, false, true, {"a", "b"}, ""},
        {"one blank", {"a", "CD33 antigen"}, false, false, {},
         "1 gene name contains whitespace, which would split it in a data file or report (gene 2 (\"CD33 antigen\")); HINT"},
        {"four, three listed", {"a b", "c d", "e", "f\tg", "h i"}, false, false, {},
         "4 gene names contain whitespace, which would split them in a data file or report (gene 1 (\"a b\"); gene 2 "
         "(\"c d\"); gene 4 (\"f\\x09g\"); ...); HINT"},
        {"renamed", {"a b", "c\td", "e"}, true, true, {"a_b", "c_d", "e"}, ""},
        {"empty even with rename", {"a", ""}, true, false, {}, "gene 2 has no name; a data file or report needs one for every gene"},
    };
    for (const names_case &c : cases) {
        // A copy, since renaming changes the list in place and the cases are const.
        std::vector<std::string> names = c.names;
        std::string error;
        ASSERT_EQ(check_gene_names_for_files(names, c.rename, "HINT", error), c.ok) << c.what << ": " << error;
        if (c.ok)
            EXPECT_EQ(names, c.after) << c.what;
        else
            EXPECT_EQ(error, c.message) << c.what;
    }
}
