// How many workers a job whose bodies wait for each other takes.
#include "numerics/parallel/team_policy.h"

#include <chrono>
#include <thread>

#include "numerics/parallel/core_budget.h"
#include "numerics/parallel/detail/pool_state.h"
#include "numerics/parallel/detail/team_size_search.h"
#include "numerics/parallel/machine_load.h"

namespace {

int within_pool(int idle, int size) { return idle < 1 ? 1 : (idle > size ? size : idle); }

// Jobs of less work than this run on one worker while others hold most of
// the cores: beside a busy program a single slow hand-off can cost more
// than such a job takes alone.
const double SMALLEST_SEARCHED_WORK = 2e7;

} // namespace

namespace {

// The pool's share of the cores beside the other members of its budget,
// counted anew at every ask (a few system calls, against a job's
// milliseconds): runs come and go, and runs that start together join the
// budget within milliseconds of each other.
void count_the_share(thread_pool *pool)
{
    load_policy &load = pool->load;
    int even = load.cores;
    int share = core_budget_share(load.budget, load.cores, &even);
    load.share = share > pool->size ? pool->size : share;
    load.even_share = even > pool->size ? pool->size : even;
    core_budget_claim(load.budget, load.share);
}

// The cores nobody else kept busy since the last look, once an interval
// has passed. The first look may come soon after the one the pool made
// when it began to follow, but not before the kernel has counted about a
// tick on each core: each core's tick then says whether it was busy.
void look_again(load_policy &load)
{
    core_usage u = look_at_cores();
    if (!u.valid) return;
    double others;
    int cores;
    if (others_busy_between(load.last_look, u, others, cores, load.looked ? 0.0 : 1.0)) {
        load.free_cores = static_cast<int>(static_cast<double>(cores) - others + 0.5);
        load.looked = true;
        load.last_look = u;
    } else if (load.looked) {
        load.last_look = u;
    }
}

// A pool that joined while another member still holds the cores it took
// when it ran alone waits for them, at most this long in all: that member
// gives them back when its next job starts, and a first pass (the largest)
// runs better on the share a little later than on one core at once.
constexpr auto MOST_WAIT_FOR_CLAIMS = std::chrono::milliseconds(50);
constexpr auto CLAIMS_LOOK_INTERVAL = std::chrono::milliseconds(1);

void wait_for_claims(thread_pool *pool)
{
    load_policy &load = pool->load;
    while (load.share < load.even_share && load.waited_for_claims < MOST_WAIT_FOR_CLAIMS) {
        std::this_thread::sleep_for(CLAIMS_LOOK_INTERVAL);
        load.waited_for_claims += CLAIMS_LOOK_INTERVAL;
        count_the_share(pool);
    }
}

} // namespace

int thread_pool_workers_worth_using(thread_pool *pool)
{
    if (!pool || pool->size < 2) return 1;
    load_policy &load = pool->load;
    if (!load.follows) return pool->size;
    count_the_share(pool);
    if (!load.looked || std::chrono::steady_clock::now() - load.last_look.when >= LOOK_INTERVAL) look_again(load);
    // Of the free cores no more than the pool's share: the other members of
    // the budget are among the others, and a quota caps the share, not the
    // cores free to run on. Until the first look, the share alone.
    return within_pool(load.looked ? load.free_cores : load.share, load.share);
}

void thread_pool_follow_load(thread_pool *pool, bool follow)
{
    if (!pool) return;
    load_policy &load = pool->load;
    if (follow == load.follows) return;
    load.follows = follow;
    if (!follow) {
        core_budget_leave(load.budget);
        load.budget = nullptr;
        return;
    }
    // Until the first look over an interval: the pool's share of its cores,
    // as if nothing but the other members ran on them.
    load.budget = core_budget_join();
    load.cores = available_cores();
    count_the_share(pool);
    load.looked = false;
    load.last_look = look_at_cores();
}

int thread_pool_team_size(thread_pool *pool, int most, double work)
{
    if (pool && pool->size > 1 && pool->load.follows) {
        count_the_share(pool);
        wait_for_claims(pool);
    }
    int free_cores = thread_pool_workers_worth_using(pool);
    if (most < 1) most = 1;
    if (!pool || !pool->load.follows) return free_cores < most ? free_cores : most;
    team_size_search &search = pool->load.search;
    const int share = pool->load.share;
    // The search runs while other work holds more than half of the pool's
    // share and stops once it holds less than a quarter; in between it
    // keeps its state, because the look moves with our own team (others
    // get what it leaves them). It starts on the whole share: with short
    // slices that is the fastest team beside programs that never wait, and
    // climbing from fewer would spend the largest passes on too few;
    // beside programs that wait, it steps down once it has measured.
    if (!search.active && free_cores * 2 < share) team_size_search_start(search, share, share);
    if (search.active && free_cores * 4 > 3 * share) search.active = false;
    if (search.active) return thread_pool_job_is_small(pool, work) ? 1 : team_size_search_next(search, most);
    return free_cores < most ? free_cores : most;
}

bool thread_pool_job_is_small(const thread_pool *pool, double work)
{
    return pool && pool->load.follows && pool->load.search.active && work < SMALLEST_SEARCHED_WORK;
}

void thread_pool_team_report(thread_pool *pool, int team, double work, double seconds)
{
    if (pool && pool->load.search.active && seconds > 0.0) team_size_search_report(pool->load.search, team, work / seconds);
}
