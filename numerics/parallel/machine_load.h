// Every reading of the machine the pool makes: the cores the process may
// run on (its affinity mask and its cgroup's CPU quota) and how busy the
// kernel counted them. Linux only (sched_getaffinity, /proc/self/cgroup,
// /proc/self/mountinfo, the cgroup files, /proc/stat); where a reading
// fails it says so, and the pool then takes its own size.
#pragma once

#include <chrono>
#include <string>

// The cores the process may run on: its affinity mask, no more than its
// CPU quota rounded to the nearest whole core, and at least 1.
int available_cores();

// The CPU quota of the process's cgroup in cores (cgroup v2's cpu.max,
// v1's cpu.cfs_quota_us over cpu.cfs_period_us; the tightest along the
// path up to the top of the mount), or 0 where there is none. What
// /proc/self names is read from `proc`, the cgroup files under `root`
// before their mount points ("" for the real system), so that a test can
// hand in a made-up tree.
double cgroup_cpu_quota(const std::string &proc = "/proc/self", const std::string &root = "");

// Busy and total clock ticks of the cores the process may use, as the
// kernel counts them, and the process's own processor time, at one moment.
struct core_usage {
    bool valid = false;
    double busy_ticks = 0.0, all_ticks = 0.0;
    double own_seconds = 0.0;
    std::chrono::steady_clock::time_point when;
};
core_usage look_at_cores();

// Looks are this far apart at least: the kernel counts in ticks of 10 ms.
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(200);

// The cores that processes other than this one kept busy on average
// between two looks (never below 0), out of the cores of the affinity mask
// (only they are counted: work held to other cores is no load here);
// false when the looks cannot tell, because the kernel counted no ticks on
// those cores between them, or fewer than `least_ticks_a_core` a core.
bool others_busy_between(const core_usage &before, const core_usage &after, double &others, int &cores,
                         double least_ticks_a_core = 0.0);
