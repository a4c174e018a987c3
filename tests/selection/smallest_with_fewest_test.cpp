// The one rule every front end points a user to a set with.
#include <gtest/gtest.h>

#include <vector>

#include "selection/gene_selection.h"

// The expected value is an index into sizes, not a size, and -1 when no set can be chosen. A
// negative error count marks a set that was not judged.
TEST(SmallestWithFewest, TheFewestErrorsThenTheSmallestSet)
{
    struct choice_case {
        const char *what;
        std::vector<int> sizes;
        std::vector<double> errors;
        int position;
    };
    const choice_case cases[] = {
        {"one set", {1}, {3}, 0},
        {"a tie goes to the smaller set, smallest first", {1, 2, 3, 4}, {2, 1, 1, 3}, 1},
        {"a tie goes to the smaller set, largest first", {4, 3, 2, 1}, {3, 1, 1, 2}, 2},
        {"sets not judged are passed over", {150, 97, 87, 78}, {-1, 4, 4, 5}, 2},
        {"means over repeats", {1, 2, 3}, {1.5, 1.3333333333333333, 1.3333333333333333}, 1},
        {"nothing judged", {100, 90}, {-1, -1}, -1},
        {"no sets", {}, {}, -1},
    };
    for (const choice_case &c : cases) {
        EXPECT_EQ(smallest_with_fewest(c.sizes, c.errors), c.position) << c.what;
        // Whole counts give the same choice.
        bool whole = true;
        // The cast truncates, so 1.5 becomes 1 and the means case skips the integer call; -1 and
        // empty lists still go through it.
        for (double e : c.errors) whole &= e == static_cast<int>(e);
        if (whole) {
            const std::vector<int> counts(c.errors.begin(), c.errors.end());
            EXPECT_EQ(smallest_with_fewest(c.sizes, counts), c.position) << c.what;
        }
    }
    // Two sizes with one error count must be refused, as the lists are matched by position.
    EXPECT_THROW(smallest_with_fewest(std::vector<int>{1, 2}, std::vector<int>{1}), std::invalid_argument);
}
