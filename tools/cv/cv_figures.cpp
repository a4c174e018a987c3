/*
 * Reduces the outcomes, one per repeat, to the figures that the console text and the tables share,
 * leaving the permutation fields at their defaults.
 */
#include <algorithm>

#include "tools/cv/cv_report.h"

cv_figures cv_figures_of(const std::vector<cv_outcome> &outcomes, int genes)
{
    cv_figures f;
    f.summary = summarize_repeats(outcomes);
    const std::size_t sizes = f.summary.sizes.size();
    for (std::size_t p = 0; p < sizes; p++) {
        std::vector<class_errors> runs;
        int low = 0, high = 0;
        // The first repeat sets both bounds, so no made-up start value enters: errors of 5, 3 and
        // 6 give 3 and 6.
        for (std::size_t r = 0; r < outcomes.size(); r++) {
            runs.push_back(outcomes[r].by_class[p]);
            const int e = outcomes[r].honest_errors[p];
            low = r == 0 ? e : std::min(low, e);
            high = r == 0 ? e : std::max(high, e);
        }
        f.by_size.push_back(mean_class_errors(runs));
        f.lowest.push_back(low);
        f.highest.push_back(high);
    }
    for (const cv_outcome &o : outcomes) f.procedure_by_repeat.push_back(o.procedure_by_class);
    f.procedure = mean_class_errors(f.procedure_by_repeat);
    f.kuncheva = kuncheva_by_size(outcomes, genes);
    // Needs at least one outcome.
    f.final_position = final_set_position(outcomes[0]);
    f.final_shares = final_set_shares(outcomes, genes);
    return f;
}
