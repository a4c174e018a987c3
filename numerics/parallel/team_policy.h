// How many of a pool's workers a job whose bodies wait for each other
// should use. Spinning bodies that share their cores with other programs
// hold each other up, so a pool that follows the load takes fewer workers
// while other processes keep the cores busy; a pool that does not (a
// thread count the user or a test chose) always takes its size. Only the
// calling thread may ask or report; results never depend on the answers.
#pragma once

struct thread_pool;

// Whether the pool follows the load (off when created): the front ends
// turn it on for the default thread count, so that a count the user or a
// test chose is used as it is. A pool that follows joins the budget of its
// cores; it leaves when it stops following or is destroyed.
void thread_pool_follow_load(thread_pool *pool, bool follow);

// For a pool that follows the load: its share of the cores the process may
// use beside the other pools of the machine that follow the load on the
// same cores (numerics/parallel/core_budget.h), fewer when other work kept
// those cores busy lately (at least one). Otherwise always the pool's
// size. A job of chunks claimed in turn calls no more workers than that
// share.
int thread_pool_workers_worth_using(thread_pool *pool);

// The workers for the next job whose bodies wait for each other (the tall
// decomposition's row owners), which has work for at most `most` and does
// `work` (in the unit it reports). A pool that does not follow the load:
// its size (or `most`). Otherwise the cores other work leaves free while
// that is at least half of them; beyond that one worker for a small job,
// and for others the team that measured fastest lately, found by trying
// neighbouring sizes (numerics/parallel/detail/team_size_search.h), which
// is why the job reports how much work it did in how many seconds.
int thread_pool_team_size(thread_pool *pool, int most, double work);
void thread_pool_team_report(thread_pool *pool, int team, double work, double seconds);

// Whether a job of `work` is one that thread_pool_team_size gives a single
// worker under the present load: the pool follows the load, others hold
// most of the cores, and the job is small. Such a job should wake no other
// worker for its side tasks either.
bool thread_pool_job_is_small(const thread_pool *pool, double work);
