// The selection in one call, for every front end: the program, the tools,
// and hosts that embed it. The caller lends a read-only table and gets back
// a result it owns; nothing here prints, reads the environment or ends the
// process. Failures are exceptions: selection_input_error for a table or
// labels the method cannot take (a one-line message), allocation_failure
// when memory runs out (also inside a worker thread), and whatever a
// callback throws; every array of the computation is released on the way
// out.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "numerics/memory/fatal_error.h"

struct thread_pool;

// How the caller's values lie in memory: row-major, one row per gene or one
// row per sample. Said explicitly, never guessed from the shape.
enum class table_layout { genes_by_samples, samples_by_genes };

// The values are either one block in the given layout, or (gene_rows set)
// one row of `samples` values per gene wherever each lies.
struct table_view {
    const double *values = nullptr;
    const double *const *gene_rows = nullptr;
    int genes = 0;
    int samples = 0;
    table_layout layout = table_layout::genes_by_samples;

    // Gene g, sample s, both from 0.
    double at(int g, int s) const
    {
        if (gene_rows) return gene_rows[g][s];
        return layout == table_layout::genes_by_samples ? values[static_cast<std::size_t>(g) * samples + s]
                                                        : values[static_cast<std::size_t>(s) * genes + g];
    }
};

struct selection_input_error : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// One judged set, handed to the row sink as soon as its leave-one-out count
// is known.
struct judged_set {
    int size;
    int errors;
    const std::vector<int> &genes; // from 0, best first
};

struct selection_options {
    bool literal = false;            // the algorithms step for step, one thread
    thread_pool *pool = nullptr;     // the fast path's workers; null: one thread
    bool judge_sets = true;          // false: the elimination passes only
    std::size_t memory_limit = 0;    // bytes of working arrays; 0: no limit
    // Called before each elimination pass with its number (from 1) and the
    // genes entering it.
    std::function<void(int pass, int genes)> pass_started;
    // Called once, after the passes, before the first judged set reaches
    // set_judged (the fast path judges the larger sets while the last
    // passes make the smaller ones).
    std::function<void()> judging_started;
    // The row sink: every judged set, smallest first.
    std::function<void(const judged_set &)> set_judged;
    // Called between passes and between judged sets; it may throw to
    // abandon the run (an interrupt).
    std::function<void()> check_interrupt;
    // Every hook runs on the thread that called select_genes. While
    // pass_started or check_interrupt runs during the last passes or
    // between judged sets, the pool's workers may be judging sets: a hook
    // must not hand work to the same pool.
};

// Sets of more genes than this are never judged.
constexpr int LARGEST_REPORTED_SET = 99;

// The largest magnitude a value may have. The passes sum squares of
// centred values (each at most twice the largest magnitude) over the
// table; with |x| <= 2^480 such a sum over G x S <= 2^40 entries stays below
// 4 * 2^960 * 2^40 = 2^1002, far from the overflow at 2^1024, so no sum
// of squares becomes infinite and the report stays exact. Beyond about
// 2^507 real tables already give a wrong report.
constexpr double LARGEST_VALUE = 0x1p480;
constexpr const char *LARGEST_VALUE_TEXT = "2^480 (about 3.1e144)";

struct selection_result {
    int genes = 0;
    int samples = 0;
    // The size schedule: sizes[0] = genes, each next 0.9 times the last,
    // truncated, down to 1.
    std::vector<int> sizes;
    // sets[k]: the sizes[k] genes kept at level k, from 0, best first.
    std::vector<std::vector<int>> sets;
    // errors[k]: the leave-one-out misclassifications of sets[k], or -1
    // where the set was not judged (more than 99 genes, or judge_sets off).
    std::vector<int> errors;
};

// labels[s] is 1 for the first class, 0 for the second; each class needs
// at least two samples.
selection_result select_genes(const table_view &table, std::span<const int> labels, const selection_options &options);

// The checks select_genes makes of its input, alone: selection_input_error
// for a table or labels the method cannot take (each class needs two
// samples with options.judge_sets, one without). A host that selects on
// parts of one table checks the whole table first, so that a message
// speaks of the caller's own genes and samples.
void check_selection_input(const table_view &table, std::span<const int> labels, const selection_options &options);

// The classes (1 or 0) that the midpoint rule, trained on `training` with
// `training_labels` over the given genes (from 0, as rows of both views),
// gives each sample of `tested`; both tables hold the same genes.
std::vector<int> midpoint_predictions(const table_view &training, std::span<const int> training_labels,
                                      const std::vector<int> &genes, const table_view &tested, bool literal);

// What the midpoint rule says of one sample: its class (1 or 0), its score
// on the discriminant (the weighted sum of its values), the midpoint (the
// mean of the two class-mean scores) and its distance from the midpoint,
// score - midpoint, which is at least 0 exactly when the class is 1 (a
// tie goes to class 1), so that a larger distance means "more like class
// 1" and the distances rank the samples for an ROC curve.
struct midpoint_call {
    int cls = 0;
    double score = 0, midpoint = 0, distance = 0;
};

// midpoint_predictions with the scores behind each class.
std::vector<midpoint_call> midpoint_calls(const table_view &training, std::span<const int> training_labels,
                                          const std::vector<int> &genes, const table_view &tested, bool literal);

// The size schedule alone, as selection_result holds it.
std::vector<int> size_schedule(int genes);

// The positions in a size schedule of the sets that are judged (at most
// LARGEST_REPORTED_SET genes), smallest set first.
std::vector<std::size_t> judged_positions(const std::vector<int> &sizes);

// The set every front end points a user to: of the judged sets, those with
// the fewest errors, and of those the smallest. sizes[k] and errors[k]
// describe set k, in any order; a negative count marks a set that was not
// judged. The position of that set, or -1 when none was judged.
int smallest_with_fewest(std::span<const int> sizes, std::span<const double> errors);
int smallest_with_fewest(std::span<const int> sizes, std::span<const int> errors);
