// The runs that share the same cores split them evenly. Every pool that
// follows the load (a run at the default thread count, a library call that
// makes one) is a member of the budget of its user, cgroup and affinity
// mask: it holds a lock on one byte of a file in /dev/shm (or the folder
// TMPDIR names, or /tmp), and the kernel drops that lock when the pool
// leaves or its process ends, however it ends, so a killed run never keeps
// a share. Counting the members is a few system calls, the answer is true
// the moment it is given, and no file ever needs cleaning. Each member also
// writes there the threads it claims: runs that start a few milliseconds
// apart then never take more cores together than there are, although the
// first to start took every core before the others came.
#pragma once

#include <string>

struct core_budget;

// Joins the budget of the process's cores; null where no budget file can
// be had (the pool then counts only itself). core_budget_join_at takes the
// file's path (for tests).
core_budget *core_budget_join();
core_budget *core_budget_join_at(const std::string &path);
void core_budget_leave(core_budget *budget);

// Live members, this one included (1 for a null budget).
int core_budget_members(const core_budget *budget);

// This member's share of `cores` now: the cores split evenly over the live
// members, the first (cores % members) of them by their place in the file
// one more, but no more than the other members' claims leave, and at least
// one; all of them for a null budget.
// `even`, when given, receives the even split alone.
int core_budget_share(const core_budget *budget, int cores, int *even = nullptr);

// The threads this member now runs with, which the other members' shares
// leave to it until it claims fewer.
void core_budget_claim(core_budget *budget, int threads);
