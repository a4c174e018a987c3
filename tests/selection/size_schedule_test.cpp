// The size schedule every front end shares, and which of its sets are judged.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "selection/gene_selection.h"

TEST(SizeSchedule, TruncatedNinetyPercentStepsDownToOne)
{
    struct schedule_case {
        int G;
        std::vector<int> sizes;
    };
    const schedule_case cases[] = {
        {1, {1}},
        {3, {3, 2, 1}},
        {10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {100, {100, 90, 81, 72, 64, 57, 51, 45, 40, 36, 32, 28, 25, 22, 19, 17, 15, 13, 11, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const schedule_case &c : cases) EXPECT_EQ(size_schedule(c.G), c.sizes) << "G = " << c.G;
    std::vector<int> s150 = size_schedule(150);
    EXPECT_EQ(std::vector<int>(s150.begin(), s150.begin() + 5), (std::vector<int>{150, 135, 121, 108, 97})) << "G = 150";
    EXPECT_TRUE(size_schedule(0).empty());
}

// The judged sets are those of at most 99 genes, smallest first: for 100
// genes every level but the first, for 150 genes from 97 down.
TEST(SizeSchedule, JudgedPositionsRunFromTheSmallestSetUpTo99Genes)
{
    struct judged_case {
        int G;
        std::size_t judged;
        int largest;
    };
    for (const judged_case &c : {judged_case{1, 1, 1}, judged_case{99, 0, 99}, judged_case{100, 27, 90},
                                 judged_case{150, 0, 97}}) {
        const std::vector<int> sizes = size_schedule(c.G);
        const std::vector<std::size_t> positions = judged_positions(sizes);
        if (c.judged) {
            EXPECT_EQ(positions.size(), c.judged) << "G = " << c.G;
        }
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.front(), sizes.size() - 1) << "G = " << c.G << ": the one-gene set first";
        EXPECT_EQ(sizes[positions.back()], c.largest) << "G = " << c.G;
        for (std::size_t p = 1; p < positions.size(); p++) EXPECT_EQ(positions[p], positions[p - 1] - 1);
        if (positions.back() > 0) {
            EXPECT_GT(sizes[positions.back() - 1], LARGEST_REPORTED_SET);
        }
    }
}
