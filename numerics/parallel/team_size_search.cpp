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
    // Up to the whole share: beside programs that never wait, a team whose
    // threads ask for short slices (numerics/parallel/short_slices.h) wins
    // more of the cores the larger it is; beside programs that wait as we
    // do, the measurements send it back down.
    s.ladder.clear();
    for (int team = 1; team < size; team *= 2) s.ladder.push_back(team);
    s.ladder.push_back(size < 1 ? 1 : size);
    s.rate.assign(s.ladder.size(), 0.0);
    s.reported.assign(s.ladder.size(), 0);
    s.wait.assign(s.ladder.size(), STALE_AFTER);
    s.reports = 0;
    s.current = 0;
    s.offered_rung = -1;
    while (s.current + 1 < static_cast<int>(s.ladder.size()) && s.ladder[static_cast<size_t>(s.current) + 1] <= first_team)
        s.current++;
    s.active = true;
}

namespace {

// The team of rung r for a job of at most `most` workers: the top rung
// stands for the whole share, and a job that can use fewer than that but
// more than the rung below takes all it can use.
int team_of(const team_size_search &s, int r, int most)
{
    const int last = static_cast<int>(s.ladder.size()) - 1;
    const int team = s.ladder[static_cast<size_t>(r)];
    return r == last && team > most ? most : team;
}

int offer(team_size_search &s, int r, int most)
{
    s.offered_rung = r;
    s.offered_team = team_of(s, r, most);
    return s.offered_team;
}

} // namespace

int team_size_search_next(team_size_search &s, int most)
{
    if (most < 1) most = 1;
    // Rungs above what the job can use are left out for this job; the
    // current rung is kept for the next, larger one.
    const int last = static_cast<int>(s.ladder.size()) - 1;
    int top = last;
    while (top > 0 && (top == last ? s.ladder[static_cast<size_t>(top) - 1] >= most : s.ladder[static_cast<size_t>(top)] > most))
        top--;
    if (s.current > top) return offer(s, top, most);
    int c = s.current;
    if (stale(s, c)) return offer(s, c, most);
    // Up first, and down only once up has lost: a larger team that wins
    // spares the trial of a smaller one, which beside busy programs is the
    // costly kind.
    for (int r : {c + 1, c - 1}) {
        if (r < 0 || r > top) continue;
        size_t q = static_cast<size_t>(r);
        if (stale(s, r)) return offer(s, r, most);
        if (s.rate[q] > MOVE_MARGIN * s.rate[static_cast<size_t>(c)]) {
            s.current = r;
            s.wait[q] = STALE_AFTER;
            return offer(s, r, most);
        }
        if (s.reported[q] == s.reports && s.wait[q] < LONGEST_WAIT) s.wait[q] *= 2; // it has just lost
    }
    return offer(s, c, most);
}

void team_size_search_report(team_size_search &s, int team, double rate)
{
    // The rung last offered, whose team may be fewer than the rung's own
    // count; else the rung of that count.
    size_t rung = s.ladder.size();
    if (s.offered_rung >= 0 && team == s.offered_team)
        rung = static_cast<size_t>(s.offered_rung);
    else
        for (size_t r = 0; r < s.ladder.size(); r++)
            if (s.ladder[r] == team) rung = r;
    if (rung == s.ladder.size()) return;
    s.rate[rung] = rate;
    s.reported[rung] = ++s.reports;
}
