// The fast selection path against the literal one, piece by piece: the
// same bits, whatever the number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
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
// sample-major decomposition of 400 x 150 splits its steps over threads;
// that of 400 x 330 splits its rows among owners for the whole run.
const table_case cohorts[] = {{"fewer genes than a cohort of samples", 150, 400},
                              {"nearly as many genes as a cohort of samples", 330, 400}};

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

void sets_judged_in_one_job_count_as_each_alone(int samples);

} // namespace

TEST(FastPath, DiscriminantWeightsAreBitIdenticalInBothLayouts)
{
    thread_pool *pool = thread_pool_create(4);
    std::vector<table_case> cases(std::begin(tables), std::end(tables));
    cases.insert(cases.end(), std::begin(cohorts), std::end(cohorts));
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
            // Lent storage larger than the table, left full of NaN from an
            // earlier user: nothing outside the table's part may be read.
            discriminant_storage lent = discriminant_storage_for(c.m + 3, c.n + 2);
            for (int a = 1; a <= c.m + 3; a++)
                for (int b = 1; b <= c.n + 2; b++) lent.centred[a][b] = std::nan("");
            for (int a = 1; a <= c.n + 2; a++)
                for (int b = 1; b <= c.n + 2; b++) lent.V[a][b] = std::nan("");
            for (int twice = 0; twice < 2; twice++) {
                discriminant_in_layout_fast(c.n, c.m, labels, t, serial, chosen, twice ? pool : nullptr, &lent);
                EXPECT_EQ(std::memcmp(literal.data(), serial.data(), sizeof(double) * c.n), 0)
                    << c.name << (chosen == layout::gene_major ? ", gene-major" : ", sample-major")
                    << ", lent storage, call " << twice + 1 << (twice ? ", four threads" : ", one thread");
            }
            discriminant_storage_free(lent);
            dvector_free(threaded, 1, c.n);
            dvector_free(serial, 1, c.n);
            dvector_free(literal, 1, c.n);
        }
        intvector_free(labels, 1, c.m);
        matrix_free(t, 1, c.n, 1, c.m);
    }
    thread_pool_destroy(pool);
}

// Several sets judged in one job, as the selection judges its levels: each
// count equals the literal count of that set alone, and the counts reach
// the caller in the sets' order. Sizes on both sides of the layout switch
// (fewer genes than training samples, as many, more). The folds go two at
// a time: 20 samples give an even count of folds, 21 an odd one, whose
// last fold goes alone.
TEST(FastPath, SetsJudgedInOneJobCountAsEachAlone)
{
    for (int samples : {20, 21}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        sets_judged_in_one_job_count_as_each_alone(samples);
    }
}

TEST(FastPath, TwoSampleMajorDiscriminantsSideBySideGiveTheLiteralWeights)
{
    // Pairs of shapes whose diagonalisations end in either order; those of
    // at least twice as many samples as genes decompose held by columns
    // when both of a pair are.
    const table_case shapes[] = {{"", 1, 6}, {"", 7, 20}, {"", 12, 12}, {"", 40, 90}, {"", 99, 127}};
    for (const table_case &a : shapes)
        for (const table_case &b : shapes) {
            dmat ta = random_table(a.n, a.m, 5), tb = random_table(b.n, b.m, 6);
            ivec la = alternating_labels(a.m), lb = alternating_labels(b.m);
            dvec literal_a = dvector(1, a.n), literal_b = dvector(1, b.n), wa = dvector(1, a.n), wb = dvector(1, b.n);
            discriminant_in_layout(a.n, a.m, la, ta, literal_a, layout::sample_major);
            discriminant_in_layout(b.n, b.m, lb, tb, literal_b, layout::sample_major);
            // One call in lent storage left full of NaN, the other without.
            discriminant_storage lent = discriminant_storage_for(a.m + 1, a.n + 1);
            for (int r = 1; r <= a.m + 1; r++)
                for (int c = 1; c <= a.n + 1; c++) lent.centred[r][c] = std::nan("");
            for (int r = 1; r <= a.n + 1; r++)
                for (int c = 1; c <= a.n + 1; c++) lent.V[r][c] = std::nan("");
            discriminant_two_sample_major({a.n, a.m, la, ta, wa, &lent}, {b.n, b.m, lb, tb, wb, nullptr});
            EXPECT_EQ(std::memcmp(literal_a.data(), wa.data(), sizeof(double) * a.n), 0)
                << a.n << " x " << a.m << " beside " << b.n << " x " << b.m << ": the first";
            EXPECT_EQ(std::memcmp(literal_b.data(), wb.data(), sizeof(double) * b.n), 0)
                << a.n << " x " << a.m << " beside " << b.n << " x " << b.m << ": the second";
            discriminant_storage_free(lent);
            for (dvec v : {literal_a, wa}) dvector_free(v, 1, a.n);
            for (dvec v : {literal_b, wb}) dvector_free(v, 1, b.n);
            intvector_free(lb, 1, b.m);
            intvector_free(la, 1, a.m);
            matrix_free(tb, 1, b.n, 1, b.m);
            matrix_free(ta, 1, a.n, 1, a.m);
        }
}

namespace {
void sets_judged_in_one_job_count_as_each_alone(int samples)
{
    const int genes = 30;
    dmat t = random_table(genes, samples, 11);
    ivec labels = alternating_labels(samples);
    const std::vector<int> sizes = {1, 4, 18, 19, 20, 27, 29};
    // Each set a scrambled pick of the table's rows, read in place.
    std::vector<std::vector<dvec>> rows(sizes.size());
    std::vector<dmat> sets;
    std::vector<int> expected;
    dmat copy = matrix(1, genes, 1, samples);
    dvec weights = dvector(1, genes);
    ivec training_labels = intvector(1, samples);
    for (size_t k = 0; k < sizes.size(); k++) {
        for (int j = 1; j <= sizes[k]; j++) {
            int g = 1 + (7 * j + static_cast<int>(k)) % genes;
            rows[k].push_back(t[g]);
            for (int s = 1; s <= samples; s++) copy[j][s] = t[g][s];
        }
        sets.push_back(dmat(rows[k].data(), 1, sizes[k]));
        expected.push_back(leave_one_out_errors(sizes[k], samples, labels, copy, weights, training_labels));
    }
    for (int threads : {1, 3, 8}) {
        thread_pool *pool = threads > 1 ? thread_pool_create(threads) : nullptr;
        std::vector<int> counted;
        leave_one_out_errors_of_sets(samples, labels, sets, sizes, pool, [&](int set, int errors) {
            EXPECT_EQ(set, static_cast<int>(counted.size())) << threads << " threads: sets in order";
            counted.push_back(errors);
        });
        EXPECT_EQ(counted, expected) << threads << " threads";

        // A caller that stops at the second set: the job ends, the failure
        // reaches the caller, and the pool takes the next job.
        struct stop {};
        int calls = 0;
        EXPECT_THROW(leave_one_out_errors_of_sets(samples, labels, sets, sizes, pool,
                                                  [&](int set, int) {
                                                      calls++;
                                                      if (set == 1) throw stop();
                                                  }),
                     stop)
            << threads << " threads";
        EXPECT_EQ(calls, 2) << threads << " threads";
        EXPECT_EQ(leave_one_out_errors_fast(sizes[2], samples, labels, sets[2], pool), expected[2]);
        thread_pool_destroy(pool);
    }
    intvector_free(training_labels, 1, samples);
    dvector_free(weights, 1, genes);
    matrix_free(copy, 1, genes, 1, samples);
    intvector_free(labels, 1, samples);
    matrix_free(t, 1, genes, 1, samples);
}
} // namespace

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
