// A loaded data set lent to the selection as it lies (view_data): the view
// reads the loader's own rows, every value and label where the file put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/load_data.h"
#include "tests/support/run_program.h"

TEST(LoadData, TheViewReadsTheLoadedRowsInPlace)
{
    scratch_dir dir;
    dir.write("data.txt", "caption\n3 4\nlabels 1 0 1 0\ng1 1 2 3 4\ng2 0.5 -1.5 2.25 8\ng3 -3 7 1e-3 6\n");
    std::FILE *file = std::fopen(dir.file("data.txt").c_str(), "r");
    ASSERT_NE(file, nullptr);
    expression_data data;
    std::string error;
    const bool ok = load_data("genesel", file, "data.txt", data, error);
    std::fclose(file);
    ASSERT_TRUE(ok) << error;

    data_view view;
    view_data(data, view);
    EXPECT_EQ(view.table.genes, 3);
    EXPECT_EQ(view.table.samples, 4);
    EXPECT_EQ(view.labels, (std::vector<int>{1, 0, 1, 0}));
    const double values[3][4] = {{1, 2, 3, 4}, {0.5, -1.5, 2.25, 8}, {-3, 7, 1e-3, 6}};
    for (int g = 0; g < 3; g++) {
        EXPECT_EQ(view.table.gene_rows[g], &data.table[g + 1][1]) << "gene " << g + 1 << " is read where it lies";
        for (int s = 0; s < 4; s++) EXPECT_EQ(view.table.at(g, s), values[g][s]) << "gene " << g + 1 << ", sample " << s + 1;
    }
    release_data(data);
}
