// The fast selection path against the literal one, piece by piece: the
// same bits, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "numerics/thread_pool.h"
#include "selection/discriminant.h"
#include "selection/evaluate.h"
#include "selection/rank_genes.h"
#include "tests/support/random_matrices.h"

namespace {

struct table_case {
    const char *name;
    int n, m;
};

const table_case tables[] = {
    {"fewer genes than samples", 7, 20}, {"square", 12, 12}, {"one more gene than samples", 13, 12},
    {"many genes", 300, 17},            {"one gene", 1, 6},  {"two samples per class", 9, 4},
};

// Only for the weights: leave-one-out over 400 samples would be slow. The
// sample-major decomposition of 400 x 150 splits its steps over threads.
const table_case cohort = {"fewer genes than a cohort of samples", 150, 400};

dmat random_table(int n, int m, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    dmat t = matrix(1, n, 1, m);
    fill_uniform(t, n, m, rng, 2.0, 9.0);
    if (n >= 3)
        for (int j = 1; j <= m; j++) t[3][j] = t[2][j]; // a duplicated gene
    return t;
}

ivec alternating_labels(int m)
{
    ivec labels = intvector(1, m);
    for (int j = 1; j <= m; j++) labels[j] = j % 2;
    return labels;
}

} // namespace

TEST(FastPath, DiscriminantWeightsAreBitIdenticalInBothLayouts)
{
    thread_pool *pool = thread_pool_create(4);
    std::vector<table_case> cases(std::begin(tables), std::end(tables));
    cases.push_back(cohort);
    for (const table_case &c : cases) {
        dmat t = random_table(c.n, c.m, 42);
        ivec labels = alternating_labels(c.m);
        for (layout chosen : {layout::gene_major, layout::sample_major}) {
            if ((chosen == layout::gene_major && c.n < c.m) || (chosen == layout::sample_major && c.n > c.m)) continue;
            dvec literal = dvector(1, c.n), serial = dvector(1, c.n), threaded = dvector(1, c.n);
            discriminant_in_layout(c.n, c.m, labels, t, literal, chosen);
            discriminant_in_layout_fast(c.n, c.m, labels, t, serial, chosen, nullptr);
            discriminant_in_layout_fast(c.n, c.m, labels, t, threaded, chosen, pool);
            EXPECT_EQ(std::memcmp(literal.data(), serial.data(), sizeof(double) * c.n), 0)
                << c.name << (chosen == layout::gene_major ? ", gene-major" : ", sample-major") << ", one thread";
            EXPECT_EQ(std::memcmp(literal.data(), threaded.data(), sizeof(double) * c.n), 0)
                << c.name << (chosen == layout::gene_major ? ", gene-major" : ", sample-major") << ", four threads";
            dvector_free(threaded, 1, c.n);
            dvector_free(serial, 1, c.n);
            dvector_free(literal, 1, c.n);
        }
        intvector_free(labels, 1, c.m);
        matrix_free(t, 1, c.n, 1, c.m);
    }
    thread_pool_destroy(pool);
}

TEST(FastPath, RankingAndLeaveOneOutCountsAreIdentical)
{
    thread_pool *pool = thread_pool_create(3);
    for (const table_case &c : tables) {
        dmat t = random_table(c.n, c.m, 7);
        ivec labels = alternating_labels(c.m);
        ivec literal = intvector(1, c.n), fast = intvector(1, c.n);
        rank_genes(c.n, c.m, labels, t, literal);
        rank_genes_fast(c.n, c.m, labels, t, fast, pool);
        EXPECT_EQ(std::memcmp(literal.data(), fast.data(), sizeof(int) * c.n), 0) << c.name << ": gene order";

        dvec weights = dvector(1, c.n);
        ivec training_labels = intvector(1, c.m);
        int expected = leave_one_out_errors(c.n, c.m, labels, t, weights, training_labels);
        EXPECT_EQ(leave_one_out_errors_fast(c.n, c.m, labels, t, nullptr), expected) << c.name << ", one thread";
        EXPECT_EQ(leave_one_out_errors_fast(c.n, c.m, labels, t, pool), expected) << c.name << ", three threads";
        intvector_free(training_labels, 1, c.m);
        dvector_free(weights, 1, c.n);
        intvector_free(fast, 1, c.n);
        intvector_free(literal, 1, c.n);
        intvector_free(labels, 1, c.m);
        matrix_free(t, 1, c.n, 1, c.m);
    }
    thread_pool_destroy(pool);
}
