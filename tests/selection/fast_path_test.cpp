// The fast selection path against the literal one, piece by piece: the
// same bits, whatever the number of threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "numerics/parallel/thread_pool.h"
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
// the caller in the sets' order, also when the sets are made one by one
// while the earlier ones are judged. Sizes on both sides of the layout
// switch (fewer genes than training samples, as many, more). The folds go
// up to four at a time: 20 samples give an even count of folds, 21 an odd
// one, whose last fold goes alone.
TEST(FastPath, SetsJudgedInOneJobCountAsEachAlone)
{
    for (int samples : {20, 21}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        sets_judged_in_one_job_count_as_each_alone(samples);
    }
}

TEST(FastPath, SampleMajorDiscriminantsSideBySideGiveTheLiteralWeights)
{
    // Groups of shapes whose diagonalisations end in any order; those of
    // at least twice as many samples as genes decompose held by columns
    // when all of a group are.
    const table_case shapes[] = {{"", 1, 6}, {"", 7, 20}, {"", 12, 12}, {"", 40, 90}, {"", 99, 127}};
    auto check = [](const std::vector<table_case> &group) {
        const int count = static_cast<int>(group.size());
        std::vector<dmat> tables;
        std::vector<ivec> labels;
        std::vector<dvec> literal, weights;
        std::vector<discriminant_call> calls;
        // The first call in lent storage left full of NaN, the others
        // without.
        const table_case &first = group[0];
        discriminant_storage lent = discriminant_storage_for(first.m + 1, first.n + 1);
        for (int r = 1; r <= first.m + 1; r++)
            for (int c = 1; c <= first.n + 1; c++) lent.centred[r][c] = std::nan("");
        for (int r = 1; r <= first.n + 1; r++)
            for (int c = 1; c <= first.n + 1; c++) lent.V[r][c] = std::nan("");
        std::string all;
        for (int q = 0; q < count; q++) {
            const table_case &c = group[static_cast<size_t>(q)];
            tables.push_back(random_table(c.n, c.m, 5 + q));
            labels.push_back(alternating_labels(c.m));
            literal.push_back(dvector(1, c.n));
            weights.push_back(dvector(1, c.n));
            discriminant_in_layout(c.n, c.m, labels[q], tables[q], literal[q], layout::sample_major);
            calls.push_back({c.n, c.m, labels[q], tables[q], weights[q], q == 0 ? &lent : nullptr});
            all += (all.empty() ? "" : " beside ") + std::to_string(c.n) + " x " + std::to_string(c.m);
        }
        discriminant_sample_major_together(calls.data(), count);
        for (int q = 0; q < count; q++) {
            const table_case &c = group[static_cast<size_t>(q)];
            EXPECT_EQ(std::memcmp(literal[q].data(), weights[q].data(), sizeof(double) * c.n), 0)
                << all << ": call " << q + 1;
            dvector_free(weights[q], 1, c.n);
            dvector_free(literal[q], 1, c.n);
            intvector_free(labels[q], 1, c.m);
            matrix_free(tables[q], 1, c.n, 1, c.m);
        }
        discriminant_storage_free(lent);
    };
    for (const table_case &a : shapes)
        for (const table_case &b : shapes) check({a, b});
    check({shapes[0], shapes[1], shapes[2], shapes[3]});
    check({shapes[4], shapes[3], shapes[1], shapes[0]});
    check({shapes[3], shapes[4], shapes[2]});
    check({shapes[3], shapes[3], shapes[4], shapes[3]});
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

        // Sets made one at a time while the workers judge the ones made
        // before: a slow maker leaves them waiting (and asleep) for each,
        // and the counts are the same.
        int made = 0;
        std::vector<int> counted_as_made;
        leave_one_out_errors_of_sets_made(
            samples, labels, sizes,
            [&](int set) {
                EXPECT_EQ(set, made++) << threads << " threads: sets made in order";
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return sets[static_cast<size_t>(set)];
            },
            pool, [&](int, int errors) { counted_as_made.push_back(errors); });
        EXPECT_EQ(counted_as_made, expected) << threads << " threads, sets made meanwhile";

        // A maker that fails at the fourth set: the workers waiting for it
        // leave, the failure reaches the caller, nothing from the fourth
        // set on is counted, and the pool takes the next job.
        struct unmade {};
        std::vector<int> counted_before;
        EXPECT_THROW(leave_one_out_errors_of_sets_made(
                         samples, labels, sizes,
                         [&](int set) {
                             if (set == 3) throw unmade();
                             return sets[static_cast<size_t>(set)];
                         },
                         pool, [&](int set, int) { counted_before.push_back(set); }),
                     unmade)
            << threads << " threads";
        for (int set : counted_before) EXPECT_LT(set, 3) << threads << " threads";
        EXPECT_EQ(leave_one_out_errors_fast(sizes[4], samples, labels, sets[4], pool), expected[4]);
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
