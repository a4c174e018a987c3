// The one runner of a cross-validation's tasks: the same pieces on any
// number of threads and task by task, progress told once per fold in
// order, the whole table checked first, the failure of the lowest-numbered
// task, and the interrupt looked for on the calling thread only.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "tests/support/sample_table.h"
#include "validation/fold_runner.h"

namespace {

struct interrupted {};

void expect_same_pieces(const std::vector<fold_piece> &a, const std::vector<fold_piece> &b, const std::string &what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t t = 0; t < a.size(); t++) {
        EXPECT_EQ(a[t].plan, b[t].plan) << what << ": task " << t;
        EXPECT_EQ(a[t].fold, b[t].fold) << what << ": task " << t;
        EXPECT_EQ(a[t].report_errors, b[t].report_errors) << what << ": task " << t;
        EXPECT_EQ(a[t].report_sets, b[t].report_sets) << what << ": task " << t;
        EXPECT_EQ(a[t].tested, b[t].tested) << what << ": task " << t;
        EXPECT_EQ(a[t].predictions, b[t].predictions) << what << ": task " << t;
        EXPECT_EQ(a[t].fold_sets, b[t].fold_sets) << what << ": task " << t;
        EXPECT_EQ(a[t].chosen_size, b[t].chosen_size) << what << ": task " << t;
        EXPECT_EQ(a[t].procedure_predictions, b[t].procedure_predictions) << what << ": task " << t;
    }
}

} // namespace

TEST(FoldRunner, EveryTaskOnceTheRunOnEverySampleFirst)
{
    const std::vector<fold_plan> plans = {leave_one_out_plan(3), given_plan({1, 2, 1}, 2)};
    const std::vector<fold_task> tasks = every_fold_task(plans);
    ASSERT_EQ(tasks.size(), 6u);
    const int expected[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}};
    for (size_t t = 0; t < tasks.size(); t++) {
        EXPECT_EQ(tasks[t].plan, expected[t][0]) << t;
        EXPECT_EQ(tasks[t].fold, expected[t][1]) << t;
    }
}

// Which thread runs a task never changes it, nor does running the tasks one
// call each (as the Python package's cluster does); progress counts the
// folds of every plan, once each, from 1.
TEST(FoldRunner, TheSamePiecesOnAnyThreadsAndTaskByTask)
{
    table_block block;
    block_of(random_table(30, 14, 6, 3, 1.2, 31), "one", block);
    const std::vector<fold_plan> plans = repeated_stratified_plans(block.labels, 3, 2, 5);
    const std::vector<fold_task> tasks = every_fold_task(plans);
    const std::vector<fold_piece> alone = run_fold_tasks(block.view, block.labels, plans, tasks, fold_run_options());
    for (size_t t = 0; t < tasks.size(); t++) EXPECT_EQ(alone[t].plan, tasks[t].plan);

    for (int threads : {2, 4}) {
        owned_pool pool(thread_pool_create(threads));
        fold_run_options options;
        options.pool = pool.get();
        std::vector<int> told;
        options.fold_done = [&](int done, int folds) {
            told.push_back(done);
            EXPECT_EQ(folds, 6);
        };
        expect_same_pieces(run_fold_tasks(block.view, block.labels, plans, tasks, options), alone,
                           std::to_string(threads) + " threads");
        EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 4, 5, 6})) << threads << " threads";
    }
    fold_run_options literal;
    literal.literal = true;
    expect_same_pieces(run_fold_tasks(block.view, block.labels, plans, tasks, literal), alone, "literal");

    std::vector<fold_piece> one_by_one;
    for (const fold_task &task : tasks) {
        std::vector<fold_piece> piece = run_fold_tasks(block.view, block.labels, {plans[static_cast<size_t>(task.plan)]},
                                                       {fold_task{0, task.fold}}, fold_run_options());
        ASSERT_EQ(piece.size(), 1u);
        piece[0].plan = task.plan;
        one_by_one.push_back(piece[0]);
    }
    expect_same_pieces(one_by_one, alone, "task by task");
}

// A table the method cannot take is refused before any task, in the
// caller's own numbering of genes and samples.
TEST(FoldRunner, TheWholeTableIsCheckedFirst)
{
    table_block block;
    block_of(random_table(6, 9, 4, 1, 1.0, 3), "one", block);
    block.values[static_cast<size_t>(4) * 9 + 7] = std::numeric_limits<double>::infinity();
    const std::vector<fold_plan> plans = {stratified_plan(block.labels, 3)};
    try {
        run_fold_tasks(block.view, block.labels, plans, every_fold_task(plans), fold_run_options());
        ADD_FAILURE() << "accepted";
    } catch (const selection_input_error &e) {
        EXPECT_STREQ(e.what(), "gene 5, sample 8: the value is not a finite number; impute such values or drop the gene");
    }
}

// Folds that leave a class too small fail in their tasks; whatever the
// threads, the failure of the lowest-numbered one is raised, naming its
// fold (and its plan among several).
TEST(FoldRunner, TheLowestNumberedFailureIsRaised)
{
    table_block block;
    block_of(random_table(8, 10, 4, 1, 1.0, 7), "one", block);
    std::vector<int> ones, zeros;
    for (int s = 0; s < 10; s++) (block.labels[static_cast<size_t>(s)] ? ones : zeros).push_back(s);
    ASSERT_EQ(ones.size(), 4u);
    // Fold 1 holds out five of the six samples of class 0, fold 2 three of
    // the four of class 1: both leave a class one training sample.
    std::vector<int> fold_of(10, 0);
    for (size_t k = 0; k < zeros.size(); k++) fold_of[static_cast<size_t>(zeros[k])] = k < 5 ? 1 : 2;
    for (size_t k = 0; k < ones.size(); k++) fold_of[static_cast<size_t>(ones[k])] = k < 3 ? 2 : 3;
    const fold_plan bad = given_plan(fold_of, 3);
    const std::vector<fold_plan> two_plans = {stratified_plan(block.labels, 2), bad};
    for (int threads : {1, 3}) {
        owned_pool pool(thread_pool_create(threads));
        fold_run_options options;
        options.pool = pool.get();
        for (const std::vector<fold_plan> &plans : {two_plans, std::vector<fold_plan>{bad}}) {
            const std::string plan = plans.size() > 1 ? " of plan 2" : "";
            try {
                run_fold_tasks(block.view, block.labels, plans, every_fold_task(plans), options);
                ADD_FAILURE() << "accepted";
            } catch (const selection_input_error &e) {
                EXPECT_EQ(e.what(), "fold 1" + plan + ": class 0 has 1 sample; leave-one-out needs at least 2 samples in each class")
                    << threads << " threads";
            }
        }
    }
}

// The interrupt is looked for on the calling thread only; when it throws,
// the run ends with its exception and no further fold is told.
TEST(FoldRunner, AnInterruptOnTheCallingThreadEndsTheRun)
{
    table_block block;
    block_of(random_table(30, 12, 6, 3, 1.2, 11), "one", block);
    const std::vector<fold_plan> plans = {leave_one_out_plan(12)};
    owned_pool pool(thread_pool_create(3));
    fold_run_options options;
    options.pool = pool.get();
    const std::thread::id caller = std::this_thread::get_id();
    int checks = 0;
    options.check_interrupt = [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        if (++checks == 5) throw interrupted();
    };
    int folds_told = 0;
    options.fold_done = [&](int, int) { folds_told++; };
    EXPECT_THROW(run_fold_tasks(block.view, block.labels, plans, every_fold_task(plans), options), interrupted);
    EXPECT_EQ(checks, 5);
    EXPECT_LT(folds_told, 12);
}
