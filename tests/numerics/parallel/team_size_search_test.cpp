// The search for the team of waiting bodies on a crowded machine, fed with
// made-up speeds: it must settle on the fastest team and stay there, try
// its neighbours less and less often while they keep losing, follow a
// change of load, and never offer a team the job cannot use or more than
// the pool's share.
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
        {"beside busy loops", 15, 4, {{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}, {15, 4.4}}, 15},
        {"beside busy loops, eight best", 15, 4, {{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}, {15, 2.0}}, 8},
        {"beside other runs", 15, 4, {{1, 1.0}, {2, 1.9}, {4, 1.5}, {8, 0.5}, {15, 0.2}}, 2},
        {"heavily loaded", 15, 8, {{1, 1.0}, {2, 0.6}, {4, 0.3}, {8, 0.1}, {15, 0.05}}, 1},
        {"flat: the first team stays", 15, 4, {{1, 1.0}, {2, 1.0}, {4, 1.0}, {8, 1.0}, {15, 1.0}}, 4},
        {"pool of 4", 4, 1, {{1, 1.0}, {2, 1.7}, {4, 1.2}}, 2},
        {"pool of 2", 2, 1, {{1, 1.0}, {2, 1.6}}, 2},
        {"pool of 2, one worker best", 2, 1, {{1, 1.0}, {2, 0.7}}, 1},
    };
    for (const search_case &c : cases) {
        team_size_search search;
        team_size_search_start(search, c.size, c.first_team);
        std::vector<int> offered = run_jobs(search, c.rate, 200);
        int off_best = 0;
        for (size_t j = 0; j < offered.size(); j++) {
            ASSERT_LE(offered[j], c.size) << c.load << ", job " << j;
            if (j >= 20 && offered[j] != c.best) off_best++;
        }
        EXPECT_EQ(offered.back(), c.best) << c.load;
        // Neighbours that keep losing are tried after 6, 12, 24, ... jobs.
        EXPECT_LE(off_best, 12) << c.load << ": jobs off the fastest team after the first 20";
    }
}

TEST(TeamSizeSearch, StartsOnTheHighestRungNotAboveTheFirstTeam)
{
    for (auto [first, expected] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {14, 8}, {15, 15}}) {
        team_size_search search;
        team_size_search_start(search, 15, first);
        EXPECT_EQ(team_size_search_next(search, 100), expected) << "first team " << first;
    }
}

TEST(TeamSizeSearch, FollowsAChangeOfLoad)
{
    team_size_search search;
    team_size_search_start(search, 15, 4);
    run_jobs(search, {{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}, {15, 3.0}}, 100);
    // Other runs start beside: now two workers are fastest. The figure of
    // the current team falls at once; its neighbour 4 is tried at once,
    // and 2 after it has been measured.
    std::vector<int> offered = run_jobs(search, {{1, 0.8}, {2, 1.5}, {4, 1.2}, {8, 0.4}, {15, 0.2}}, 40);
    EXPECT_EQ(offered.back(), 2);
}

TEST(TeamSizeSearch, NeverOffersMoreThanTheJobCanUse)
{
    team_size_search search;
    team_size_search_start(search, 15, 8);
    std::map<int, double> rate{{1, 1.0}, {2, 1.8}, {4, 3.0}, {8, 3.6}, {15, 3.0}};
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

// The top rung stands for the whole share: a job that can use 13 of 15
// workers is offered 13 there, and its figure counts for that rung.
TEST(TeamSizeSearch, TheTopRungOffersAllTheJobCanUse)
{
    team_size_search search;
    team_size_search_start(search, 15, 15);
    EXPECT_EQ(team_size_search_next(search, 13), 13);
    team_size_search_report(search, 13, 5.0);
    EXPECT_EQ(team_size_search_next(search, 13), 8) << "its neighbour below is measured next";
    team_size_search_report(search, 8, 3.0);
    EXPECT_EQ(team_size_search_next(search, 13), 13) << "13 workers measured faster";
    EXPECT_EQ(team_size_search_next(search, 8), 8) << "a job of at most 8 leaves the top rung out";
}
