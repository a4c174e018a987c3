// The runs that share cores split them: the members of one budget file,
// their shares, and a member that dies or leaves giving its share back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "numerics/parallel/core_budget.h"
#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "tests/support/run_program.h"

TEST(CoreBudget, MembersSplitTheCoresEvenlyAndALeaverGivesItsShareBack)
{
    scratch_dir dir;
    std::string file = dir.file("budget");
    core_budget *first = core_budget_join_at(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core_budget_members(first), 1);
    EXPECT_EQ(core_budget_share(first, 15), 15);
    core_budget *second = core_budget_join_at(file);
    core_budget *third = core_budget_join_at(file);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // (cores, the three shares in order of place)
    struct {
        int cores, a, b, c;
    } cases[] = {{15, 5, 5, 5}, {16, 6, 5, 5}, {17, 6, 6, 5}, {2, 1, 1, 1}, {1, 1, 1, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(core_budget_share(first, c.cores), c.a) << c.cores << " cores";
        EXPECT_EQ(core_budget_share(second, c.cores), c.b) << c.cores << " cores";
        EXPECT_EQ(core_budget_share(third, c.cores), c.c) << c.cores << " cores";
    }
    // A member that started alone and still holds every core leaves the
    // others one each until it claims its share.
    core_budget_claim(first, 15);
    EXPECT_EQ(core_budget_share(second, 15), 1);
    EXPECT_EQ(core_budget_share(third, 15), 1);
    core_budget_claim(first, 5);
    core_budget_claim(third, 1);
    EXPECT_EQ(core_budget_share(second, 15), 5);
    EXPECT_EQ(core_budget_share(third, 15), 5);
    core_budget_claim(first, 0);
    core_budget_claim(third, 0);
    core_budget_leave(second);
    EXPECT_EQ(core_budget_members(first), 2);
    EXPECT_EQ(core_budget_share(first, 15), 8);
    EXPECT_EQ(core_budget_share(third, 15), 7);
    // A new member takes the first free place.
    core_budget *again = core_budget_join_at(file);
    EXPECT_EQ(core_budget_share(again, 15), 5);
    core_budget_leave(again);
    core_budget_leave(third);
    core_budget_leave(first);
    EXPECT_EQ(core_budget_members(nullptr), 1);
    EXPECT_EQ(core_budget_share(nullptr, 7), 7);
}

TEST(CoreBudget, ARunKilledWhileItHoldsAShareBlocksNoLaterRun)
{
    scratch_dir dir;
    std::string file = dir.file("budget");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        core_budget *held = core_budget_join_at(file);
        core_budget_claim(held, 15); // every core, as a run that started alone
        char c = held ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    core_budget *mine = core_budget_join_at(file);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(core_budget_members(mine), 2);
    EXPECT_EQ(core_budget_share(mine, 15), 1) << "the run holding every core leaves one";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(core_budget_members(mine), 1) << "the killed run's share must come back";
    EXPECT_EQ(core_budget_share(mine, 15), 15);
    // A later member at the killed one's place (the first) starts with no
    // claim of it.
    core_budget *later = core_budget_join_at(file);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(core_budget_share(later, 15), 8);
    EXPECT_EQ(core_budget_share(mine, 15), 7);
    core_budget_leave(later);
    core_budget_leave(mine);
    close(ready[0]);
    close(ready[1]);
}

TEST(CoreBudget, NeverThroughALinkNorAFileOfAnotherKind)
{
    scratch_dir dir;
    dir.write("target", "");
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(core_budget_join_at(dir.file("link")), nullptr);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(core_budget_join_at(dir.file("folder")), nullptr);
    EXPECT_EQ(core_budget_join_at(dir.file("missing/budget")), nullptr);
}

// Pools that follow the load on the same cores take their shares of them,
// whatever other runs of the machine share them too.
TEST(CoreBudget, PoolsThatFollowTheLoadShareTheirCores)
{
    int cores = available_cores();
    if (cores < 2) GTEST_SKIP() << "one core: nothing to share";
    thread_pool *a = thread_pool_create(cores), *b = thread_pool_create(cores);
    thread_pool_follow_load(a, true);
    thread_pool_follow_load(b, true);
    int half = (cores + 1) / 2;
    int wa = thread_pool_workers_worth_using(a), wb = thread_pool_workers_worth_using(b);
    EXPECT_GE(wa, 1);
    EXPECT_GE(wb, 1);
    EXPECT_LE(wa, half);
    EXPECT_LE(wb, half);
    for (int most : {1, 1000}) {
        EXPECT_LE(thread_pool_team_size(a, most, 1e9), half) << "most " << most;
        EXPECT_LE(thread_pool_team_size(b, most, 1e9), half) << "most " << most;
    }
    thread_pool_destroy(b);
    thread_pool_destroy(a);
}
