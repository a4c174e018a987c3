#include "numerics/parallel/detail/team_size_search.h"

#include <cstddef>

using std::size_t;

namespace {

// A neighbour's figure older than this many reports is measured again.
// Each refresh runs one job on a neighbouring rung, so this bounds the
// cost of looking around; the passes of a selection shrink by a tenth
// each, so figures a few reports apart compare jobs of nearly the same
// size.
const long STALE_AFTER = 6;

// A neighbour that lost its comparison waits twice as long before it is
// tried again, up to this: a team too large for the load can make one job
// many times slower, so a bad neighbour must not be tried often.
const long LONGEST_WAIT = 96;

// A neighbour must be this much faster to move to it: measurements on a
// crowded machine are noisy.
const double MOVE_MARGIN = 1.05;

bool stale(const team_size_search &s, int rung)
{
    size_t r = static_cast<size_t>(rung);
    return s.rate[r] <= 0.0 || s.reports - s.reported[r] > s.wait[r];
}

} // namespace

void team_size_search_start(team_size_search &s, int size, int first_team)
{
    // The search runs while others hold more than half of the cores; a team
    // of more than half the pool then only queues behind their work, many
    // times slower than half of it: such a team is not worth even a try.
    int half = (size + 1) / 2;
    if (half < 2 && size >= 2) half = 2; // two cores: both are worth a try
    s.ladder.clear();
    for (int team = 1; team < half; team *= 2) s.ladder.push_back(team);
    s.ladder.push_back(half);
    s.rate.assign(s.ladder.size(), 0.0);
    s.reported.assign(s.ladder.size(), 0);
    s.wait.assign(s.ladder.size(), STALE_AFTER);
    s.reports = 0;
    s.current = 0;
    while (s.current + 1 < static_cast<int>(s.ladder.size()) && s.ladder[static_cast<size_t>(s.current) + 1] <= first_team)
        s.current++;
    s.active = true;
}

int team_size_search_next(team_size_search &s, int most)
{
    // Rungs above what the job can use are left out for this job; the
    // current rung is kept for the next, larger one.
    int top = static_cast<int>(s.ladder.size()) - 1;
    while (top > 0 && s.ladder[static_cast<size_t>(top)] > most) top--;
    if (s.current > top) return s.ladder[static_cast<size_t>(top)];
    int c = s.current;
    if (stale(s, c)) return s.ladder[static_cast<size_t>(c)];
    // Up first, and down only once up has lost: a larger team that wins
    // spares the trial of a smaller one, which beside busy programs is the
    // costly kind.
    for (int r : {c + 1, c - 1}) {
        if (r < 0 || r > top) continue;
        size_t q = static_cast<size_t>(r);
        if (stale(s, r)) return s.ladder[q];
        if (s.rate[q] > MOVE_MARGIN * s.rate[static_cast<size_t>(c)]) {
            s.current = r;
            s.wait[q] = STALE_AFTER;
            return s.ladder[q];
        }
        if (s.reported[q] == s.reports && s.wait[q] < LONGEST_WAIT) s.wait[q] *= 2; // it has just lost
    }
    return s.ladder[static_cast<size_t>(c)];
}

void team_size_search_report(team_size_search &s, int team, double rate)
{
    for (size_t r = 0; r < s.ladder.size(); r++)
        if (s.ladder[r] == team) {
            s.rate[r] = rate;
            s.reported[r] = ++s.reports;
        }
}
