// What both programs do first: from then on the sorts' notice is on
// standard output, exactly as the programs print it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/process_setup.h"
#include "numerics/memory/arrays.h"
#include "numerics/sort/quicksort.h"

TEST(ProcessSetup, TheSortsNoticeGoesToStandardOutput)
{
    const int n = 3000;
    dvec keys = dvector(1, n);
    for (int i = 1; i <= n; i++) keys[i] = static_cast<double>((i * 7919) % 211);
    ivec index = intvector(1, n);
    ASSERT_TRUE(prepare_process());
    testing::internal::CaptureStdout();
    quicksort_detail::quicksort_index_doubles_with_stack(keys, index, n, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    set_sort_notice_hook(nullptr);
    EXPECT_FALSE(out.empty()) << "no notice on standard output";
    std::string repeated;
    while (repeated.size() < out.size()) repeated += "NSTACK too small in Quicksort\n";
    EXPECT_EQ(out, repeated) << "standard output holds the notice and nothing else";
    intvector_free(index, 1, n);
    dvector_free(keys, 1, n);
}
