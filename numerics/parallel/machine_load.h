// Every reading of the machine the pool makes: the cores the process may
// run on, how busy the kernel counted them, and how many other threads
// were runnable. Linux only (sched_getaffinity, /proc/stat,
// /proc/loadavg); where a reading fails it says so, and the pool then
// takes its own size.
#pragma once

#include <chrono>

// The cores the process may run on (its affinity mask), at least 1.
int available_cores();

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
// between two looks (never below 0), out of the cores the process may use
// now; false when the looks cannot tell (`after` is not later).
bool others_busy_between(const core_usage &before, const core_usage &after, double &others, int &cores);

// Other processes' runnable threads on the process's cores right now: the
// kernel's count of runnable threads on the whole machine less the caller
// itself, and of those the share that falls on the cores the process may
// use (a run held to 2 of 15 cores must not count the work on the other
// 13). A snapshot, for a pool until its first look over an interval.
int others_running_now();
