/*
 * Splits samples into folds numbered from 1 and tells whether a split can be used. A plan comes
 * from the sample order, the caller's vector or a stratified deal; the deal draws from the
 * toolkit's shared generator, whose three seeds are set first, so earlier draws elsewhere do not
 * change the split. The makers check nothing themselves: stratified_problem looks at the labels
 * before a deal, training_problem at a finished plan, and both return an empty string when there
 * is no objection.
 */
#include "validation/cv_folds.h"

#include "numerics/memory/arrays.h"
#include "toolkit/generator_state.h"
#include "toolkit/random.h"

std::span<const int> plan_labels(const fold_plan &plan, std::span<const int> caller_labels)
{
    // No labels are copied: the span looks into plan.labels or the caller's array, so whichever it
    // came from must outlive it.
    return plan.labels.empty() ? caller_labels : std::span<const int>(plan.labels);
}

fold_plan leave_one_out_plan(int S)
{
    fold_plan plan;
    plan.folds = S;
    plan.leave_one_out = true;
    for (int s = 1; s <= S; s++) plan.fold_of.push_back(s);
    return plan;
}

fold_plan given_plan(const std::vector<int> &fold_of, int folds)
{
    fold_plan plan;
    plan.folds = folds;
    plan.leave_one_out = folds == static_cast<int>(fold_of.size());
    plan.fold_of = fold_of;
    return plan;
}

namespace {

// One stratified deal, drawing from the generator as it stands.
fold_plan deal_folds(std::span<const int> labels, int K)
{
    fold_plan plan;
    plan.folds = K;
    plan.fold_of.assign(labels.size(), 0);
    // Not reset between the classes, which keeps the folds level. With K = 3, 4 samples of class 0
    // and 5 of class 1, class 1 starts at fold 2 and the folds hold 3, 3 and 3; starting again at
    // fold 1 would give 4, 3 and 2.
    int dealt = 0;
    for (int cls = 0; cls <= 1; cls++) {
        std::vector<int> members;
        for (size_t s = 0; s < labels.size(); s++)
            if (labels[s] == cls) members.push_back(static_cast<int>(s));
        int n = static_cast<int>(members.size());
        if (n == 0) continue;
        ivec perm = intvector(1, n);
        random_permutation(n, perm);
        // perm is read from 1 to n and holds numbers from 1, hence the - 1 before it picks from
        // members.
        for (int i = 1; i <= n; i++) plan.fold_of[static_cast<size_t>(members[static_cast<size_t>(perm[i] - 1)])] = dealt++ % K + 1;
        intvector_free(perm, 1, n);
    }
    return plan;
}

} // namespace

fold_plan stratified_plan(std::span<const int> labels, int K)
{
    seed1 = 1;
    seed2 = 3;
    seed3 = 7;
    return deal_folds(labels, K);
}

std::vector<fold_plan> repeated_stratified_plans(std::span<const int> labels, int K, int repeats, int seed)
{
    // Seeded once, before the loop: seeding again for each repeat would deal the same split every
    // time.
    seed1 = seed;
    seed2 = 3;
    seed3 = 7;
    std::vector<fold_plan> plans;
    for (int r = 0; r < repeats; r++) plans.push_back(deal_folds(labels, K));
    return plans;
}

std::string stratified_problem(std::span<const int> labels, int K, const folds_wording &words)
{
    const int S = static_cast<int>(labels.size());
    int size[2] = {0, 0};
    for (int label : labels) size[label != 0 ? 1 : 0]++;
    if (K < 2 || K > S)
        return words.count + std::to_string(K) + ": the number of folds must be at least 2 and at most the " +
               std::to_string(S) + " samples";
    // The smaller class is the one that limits the folds: it is named.
    const int smaller = size[1] < size[0] ? 1 : 0;
    for (int cls : {smaller}) {
        if (size[cls] < K)
            return words.count + std::to_string(K) + ": class " + std::to_string(cls) + " has only " +
                   std::to_string(size[cls]) + " samples, and stratified folds need at least one in each fold; use at most " +
                   std::to_string(size[0] < size[1] ? size[0] : size[1]) + " folds, or leave-one-out (" + words.leave_one_out + ")";
    }
    return "";
}

std::string training_problem(const fold_plan &plan, std::span<const int> labels)
{
    int total[2] = {0, 0};
    for (int label : labels) total[label != 0 ? 1 : 0]++;
    for (int f = 1; f <= plan.folds; f++) {
        int held[2] = {0, 0};
        for (size_t s = 0; s < labels.size(); s++)
            if (plan.fold_of[s] == f) held[labels[s] != 0 ? 1 : 0]++;
        for (int cls : {1, 0}) {
            // With 3 samples of a class dealt 2 and 1 to two folds, the first fold leaves 1 and is
            // refused; three folds hold out 1 each and leave 2, which is enough.
            int left = total[cls] - held[cls];
            if (left < 2)
                return "fold " + std::to_string(f) + " leaves class " + std::to_string(cls) + " " + std::to_string(left) +
                       (left == 1 ? " training sample" : " training samples") +
                       "; each fold judges its own sets by leave-one-out, which needs 2 of each class (" +
                       (plan.leave_one_out ? "leave-one-out needs 3 samples in each class"
                                            : "2 folds need 4 samples in each class, 3 or more folds need 3") + ")";
        }
    }
    return "";
}
