// How many workers a job whose bodies wait for each other takes.
#include "numerics/parallel/team_policy.h"

#include <chrono>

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

int thread_pool_workers_worth_using(thread_pool *pool)
{
    if (!pool || pool->size < 2) return 1;
    load_policy &load = pool->load;
    if (!load.follows) return pool->size;
    auto now = std::chrono::steady_clock::now();
    if (load.last_look.valid && now - load.last_look.when < LOOK_INTERVAL) return load.worth_using;
    core_usage u = look_at_cores();
    if (!u.valid) return pool->size;
    double others;
    int cores;
    if (others_busy_between(load.last_look, u, others, cores))
        load.worth_using = within_pool(static_cast<int>(static_cast<double>(cores) - others + 0.5), pool->size);
    else
        load.worth_using = pool->size;
    load.last_look = u;
    return load.worth_using;
}

void thread_pool_follow_load(thread_pool *pool, bool follow)
{
    if (!pool) return;
    pool->load.follows = follow;
    if (!follow) return;
    // Until the first look over an interval: the cores the snapshot at the
    // pool's creation left free.
    pool->load.worth_using = within_pool(available_cores() - pool->load.others_at_start, pool->size);
}

int thread_pool_team_size(thread_pool *pool, int most, double work)
{
    int free_cores = thread_pool_workers_worth_using(pool);
    if (most < 1) most = 1;
    if (!pool || !pool->load.follows) return free_cores < most ? free_cores : most;
    team_size_search &search = pool->load.search;
    // The search runs while others hold more than half of the cores and
    // stops once they hold less than a quarter; in between it keeps its
    // state, because the look moves with our own team (others get what it
    // leaves them). It starts at a quarter of the pool at least: climbing
    // from one worker would spend the largest passes on too few.
    if (!search.active && free_cores * 2 < pool->size) {
        int quarter = (pool->size + 3) / 4;
        team_size_search_start(search, pool->size, free_cores > quarter ? free_cores : quarter);
    }
    if (search.active && free_cores * 4 > 3 * pool->size) search.active = false;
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
