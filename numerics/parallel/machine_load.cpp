// Every reading of the machine the pool makes, in one place.
#include "numerics/parallel/machine_load.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

int available_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n >= 1 ? static_cast<int>(n) : 1;
}

core_usage look_at_cores()
{
    core_usage u;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return u;
    std::FILE *f = std::fopen("/proc/stat", "r");
    if (!f) return u;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu;
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (std::strncmp(line, "cpu", 3) != 0) break;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9)
            continue; // the line of all cores together
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        double busy = static_cast<double>(user + nice + system + irq + softirq + steal);
        u.busy_ticks += busy;
        u.all_ticks += busy + static_cast<double>(idle + iowait);
    }
    std::fclose(f);
    timespec own;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0) return u;
    u.own_seconds = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
    u.when = std::chrono::steady_clock::now();
    u.valid = u.all_ticks > 0.0;
    return u;
}

bool others_busy_between(const core_usage &before, const core_usage &after, double &others, int &cores)
{
    if (!before.valid || !(after.all_ticks > before.all_ticks)) return false;
    double seconds = std::chrono::duration<double>(after.when - before.when).count();
    cores = 0;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
    // Cores kept busy on average, less what this process used itself.
    double busy = (after.busy_ticks - before.busy_ticks) / (after.all_ticks - before.all_ticks) * cores;
    double own = seconds > 0.0 ? (after.own_seconds - before.own_seconds) / seconds : 0.0;
    others = busy - own;
    if (!(others > 0.0)) others = 0.0;
    return true;
}

int others_running_now()
{
    std::FILE *f = std::fopen("/proc/loadavg", "r");
    if (!f) return 0;
    double l1, l5, l15;
    int running = 0, threads = 0;
    // The fourth field: runnable threads / all threads.
    bool read = std::fscanf(f, "%lf %lf %lf %d/%d", &l1, &l5, &l15, &running, &threads) == 5;
    std::fclose(f);
    if (!read || running <= 1) return 0;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int mine = available_cores();
    if (online <= mine) return running - 1;
    return static_cast<int>(static_cast<double>(running - 1) * mine / static_cast<double>(online) + 0.5);
}
