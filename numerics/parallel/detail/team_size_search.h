// How many workers a job whose bodies wait for each other should use while
// other programs keep most of the cores busy. What the load is made of
// decides it, and the load cannot say: beside single-threaded programs
// that never wait, more workers win a larger share of the machine and
// still hand on quickly, while beside other runs like this one (which wait
// for their own peers) more workers only queue behind each other. So the
// search measures instead: every job reports how fast it went with the
// team it was given, and the next team is the faster of the current one
// and its neighbours on a ladder 1, 2, 4, ..., the pool's whole share. A
// neighbour is measured again when its figure grows old, and one that
// keeps losing less and less often. Speed only: the team never changes a
// result.
#pragma once

#include <vector>

struct team_size_search {
    std::vector<int> ladder;    // the team sizes tried, increasing
    std::vector<double> rate;   // the last rate reported for each, 0 if none
    std::vector<long> reported; // when it was reported (the report count)
    std::vector<long> wait;     // reports after which a neighbour is tried again
    long reports = 0;
    int current = 0;            // the rung the search stands on
    int offered_rung = -1;      // the rung of the team last offered, and that team
    int offered_team = 0;
    bool active = false;
};

// Starts the search for a pool of `size` workers on the highest rung not
// above `first_team`.
void team_size_search_start(team_size_search &search, int size, int first_team);

// The team for the next job, which has work for at most `most` workers:
// the current rung, or a neighbour whose figure is old, or a neighbour
// whose figure beats the current one's (which becomes current). The top
// rung offers as many as the job can use.
int team_size_search_next(team_size_search &search, int most);

// A job ran with `team` workers at `rate` (work per second, any unit that
// stays the same between reports).
void team_size_search_report(team_size_search &search, int team, double rate);
