// The search for the team of waiting bodies on a crowded machine, fed with
// made-up speeds: it must settle on the fastest team and stay there, try
// its neighbours less and less often while they keep losing, follow a
// change of load, and never offer a team the job cannot use or more than
// half the pool (both workers of a pool of two).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "numerics/parallel/detail/team_size_search.h"

namespace {

struct search_case {
    const char *load;
    int size, first_team;
    std::map<int, double> rate; // team -> work per second
    int best;
};

// Runs `jobs` jobs through the search and returns the teams it offered.
std::vector<int> run_jobs(team_size_search &search, const std::map<int, double> &rate, int jobs, int most = 1 << 20)
{
    std::vector<int> offered;
    for (int j = 0; j < jobs; j++) {
        int team = team_size_search_next(search, most);
        offered.push_back(team);
        team_size_search_report(search, team, rate.at(team));
    }
    return offered;
}

} // namespace

TEST(TeamSizeSearch, SettlesOnTheFastestTeamAndRarelyLeavesIt)
{
    const search_case cases[] = {
        {"beside busy loops", 15, 4, {{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}}, 8},
        {"beside other runs", 15, 4, {{1, 1.0}, {2, 1.9}, {4, 1.5}, {8, 0.5}}, 2},
        {"heavily loaded", 15, 8, {{1, 1.0}, {2, 0.6}, {4, 0.3}, {8, 0.1}}, 1},
        {"flat: the first team stays", 15, 4, {{1, 1.0}, {2, 1.0}, {4, 1.0}, {8, 1.0}}, 4},
        {"pool of 4", 4, 1, {{1, 1.0}, {2, 1.7}}, 2},
        {"pool of 2", 2, 1, {{1, 1.0}, {2, 1.6}}, 2},
        {"pool of 2, one worker best", 2, 1, {{1, 1.0}, {2, 0.7}}, 1},
    };
    for (const search_case &c : cases) {
        team_size_search search;
        team_size_search_start(search, c.size, c.first_team);
        std::vector<int> offered = run_jobs(search, c.rate, 200);
        int off_best = 0;
        for (size_t j = 0; j < offered.size(); j++) {
            ASSERT_LE(offered[j], c.size > 2 ? (c.size + 1) / 2 : c.size) << c.load << ", job " << j;
            if (j >= 20 && offered[j] != c.best) off_best++;
        }
        EXPECT_EQ(offered.back(), c.best) << c.load;
        // Neighbours that keep losing are tried after 6, 12, 24, ... jobs.
        EXPECT_LE(off_best, 12) << c.load << ": jobs off the fastest team after the first 20";
    }
}

TEST(TeamSizeSearch, StartsOnTheHighestRungNotAboveTheFirstTeam)
{
    for (auto [first, expected] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {15, 8}}) {
        team_size_search search;
        team_size_search_start(search, 15, first);
        EXPECT_EQ(team_size_search_next(search, 100), expected) << "first team " << first;
    }
}

TEST(TeamSizeSearch, FollowsAChangeOfLoad)
{
    team_size_search search;
    team_size_search_start(search, 15, 4);
    run_jobs(search, {{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}}, 100);
    // Other runs start beside: now two workers are fastest. The figure of
    // the current team falls at once; its neighbour 4 is tried at once,
    // and 2 after it has been measured.
    std::vector<int> offered = run_jobs(search, {{1, 0.8}, {2, 1.5}, {4, 1.2}, {8, 0.4}}, 40);
    EXPECT_EQ(offered.back(), 2);
}

TEST(TeamSizeSearch, NeverOffersMoreThanTheJobCanUse)
{
    team_size_search search;
    team_size_search_start(search, 15, 8);
    std::map<int, double> rate{{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}};
    for (int most : {100, 5, 3, 1, 0, 100}) {
        for (int j = 0; j < 10; j++) {
            int team = team_size_search_next(search, most);
            EXPECT_LE(team, most < 1 ? 1 : most) << "most " << most;
            EXPECT_GE(team, 1);
            team_size_search_report(search, team, rate.at(team));
        }
    }
    // The small jobs did not make it forget the larger team.
    EXPECT_EQ(team_size_search_next(search, 100), 8);
}
