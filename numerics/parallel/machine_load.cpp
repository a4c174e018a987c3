// Every reading of the machine the pool makes, in one place.
#include "numerics/parallel/machine_load.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Falls back in steps: the calling thread's affinity mask, then the hardware's count, then 1,
// because hardware_concurrency may return 0 when it cannot tell. Callers can therefore rely on at
// least 1.
int cores_of_the_mask()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n >= 1 ? static_cast<int>(n) : 1;
}

// A file that cannot be opened gives an empty string, which the callers below turn into no mounts,
// no cgroup lines or no quota.
std::string text_of(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Empty text gives no parts at all, not one empty part; cgroup_cpu_quota relies on that to
// recognise v2's empty controller field.
std::vector<std::string> split(const std::string &text, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(text);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// Compares whole items, so "cpuset" or "cpuacct" does not pass for "cpu".
bool has(const std::vector<std::string> &list, const std::string &item)
{
    for (const std::string &s : list)
        if (s == item) return true;
    return false;
}

// A cgroup file system mounted in this namespace: where, which cgroup its
// top shows, its type and its options.
struct cgroup_mount {
    std::string point, top, type;
    std::vector<std::string> options;
};

std::vector<cgroup_mount> cgroup_mounts(const std::string &mountinfo)
{
    std::vector<cgroup_mount> mounts;
    for (const std::string &line : split(mountinfo, '\n')) {
        // ID PARENT MAJOR:MINOR TOP POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER_OPTIONS
        std::vector<std::string> fields = split(line, ' ');
        // The number of optional tags varies, so the fields after them can only be found from the
        // lone dash.
        size_t dash = 0;
        while (dash < fields.size() && fields[dash] != "-") dash++;
        // Fields 3 and 4 must stand before the dash and three more after it; a shorter line, such
        // as an empty one, is skipped.
        if (dash < 5 || dash + 3 >= fields.size()) continue;
        const std::string &type = fields[dash + 1];
        if (type == "cgroup" || type == "cgroup2")
            mounts.push_back({fields[4], fields[3], type, split(fields[dash + 3], ',')});
    }
    return mounts;
}

// The quota a cgroup folder sets, in cores, or 0.
double v2_quota(const std::string &folder)
{
    std::stringstream in(text_of(folder + "/cpu.max"));
    std::string quota;
    double period = 0.0;
    // "max 100000" means no limit and gives 0; "240000 100000" gives 2.4 cores.
    if (!(in >> quota >> period) || quota == "max" || !(period > 0.0)) return 0.0;
    double q = std::atof(quota.c_str());
    return q > 0.0 ? q / period : 0.0;
}

double v1_quota(const std::string &folder)
{
    double quota = std::atof(text_of(folder + "/cpu.cfs_quota_us").c_str());
    double period = std::atof(text_of(folder + "/cpu.cfs_period_us").c_str());
    // A quota of -1 is v1's way to say unlimited; it gives 0, as does a file that could not be
    // read.
    return quota > 0.0 && period > 0.0 ? quota / period : 0.0;
}

// The tightest of the quotas along `path` (as the mount shows it) and its
// ancestors up to the mount's top.
double tightest_quota(const std::string &point, const std::string &top, std::string path,
                      const std::function<double(const std::string &)> &quota_of)
{
    // The mount point already stands for `top`, so that prefix is cut: with top "/a" and path
    // "/a/b", the folder is point + "/b".
    if (top != "/" && path.compare(0, top.size(), top) == 0) path = path.substr(top.size());
    double best = 0.0;
    for (;;) {
        double q = quota_of(point + path);
        // 0 stands for no quota, so the first real one is taken whatever its size and later ones
        // only when smaller.
        if (q > 0.0 && (best == 0.0 || q < best)) best = q;
        size_t slash = path.find_last_of('/');
        // The test comes after the reading, so the mount point itself is read too: "/a/b" is
        // followed by "/a", then by the empty path, which ends the walk.
        if (path.empty() || slash == std::string::npos) break;
        path = path.substr(0, slash);
    }
    return best;
}

} // namespace

double cgroup_cpu_quota(const std::string &proc, const std::string &root)
{
    std::vector<cgroup_mount> mounts = cgroup_mounts(text_of(proc + "/mountinfo"));
    double best = 0.0;
    for (const std::string &line : split(text_of(proc + "/cgroup"), '\n')) {
        // HIERARCHY:CONTROLLERS:PATH, and cgroup v2's 0::PATH.
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        std::vector<std::string> controllers = split(line.substr(first + 1, second - first - 1), ',');
        std::string path = line.substr(second + 1);
        // In "0::/a" nothing stands between the colons, so the controller list is empty.
        bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        for (const cgroup_mount &m : mounts) {
            double q = 0.0;
            if (v2 && m.type == "cgroup2")
                q = tightest_quota(root + m.point, m.top, path, v2_quota);
            else if (!v2 && m.type == "cgroup" && has(controllers, "cpu") && has(m.options, "cpu"))
                q = tightest_quota(root + m.point, m.top, path, v1_quota);
            if (q > 0.0 && (best == 0.0 || q < best)) best = q;
        }
    }
    return best;
}

int available_cores()
{
    int cores = cores_of_the_mask();
    // A quota of 2.4 cores runs 2 threads without the kernel holding them
    // back; 2.6 lets a third do most of its share.
    double quota = cgroup_cpu_quota();
    if (quota > 0.0) {
        // Rounds halves up, so 2.5 gives 3; a quota of 0.3 gives 0, which the return raises to 1.
        long whole = std::lround(quota);
        if (whole < cores) cores = static_cast<int>(whole);
    }
    return cores < 1 ? 1 : cores;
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
        // The kernel puts the cpu lines first, so the first other line ends the reading.
        if (std::strncmp(line, "cpu", 3) != 0) break;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9)
            continue; // the line of all cores together
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        // Steal, the time a hypervisor gave to others, counts as busy, while waiting for I/O
        // counts as idle below.
        double busy = static_cast<double>(user + nice + system + irq + softirq + steal);
        u.busy_ticks += busy;
        u.all_ticks += busy + static_cast<double>(idle + iowait);
    }
    std::fclose(f);
    timespec own;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0) return u;
    u.own_seconds = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
    u.when = std::chrono::steady_clock::now();
    // Set last, so that every early return above leaves the look marked as unusable.
    u.valid = u.all_ticks > 0.0;
    return u;
}

bool others_busy_between(const core_usage &before, const core_usage &after, double &others, int &cores,
                         double least_ticks_a_core)
{
    cores = cores_of_the_mask();
    double ticks = after.all_ticks - before.all_ticks;
    // `cores` is already set when this returns false, but `others` is left untouched.
    if (!before.valid || !after.valid || !(ticks > 0.0) || ticks < least_ticks_a_core * cores) return false;
    double seconds = std::chrono::duration<double>(after.when - before.when).count();
    // Cores kept busy on average, less what this process used itself.
    double busy = (after.busy_ticks - before.busy_ticks) / (after.all_ticks - before.all_ticks) * cores;
    double own = seconds > 0.0 ? (after.own_seconds - before.own_seconds) / seconds : 0.0;
    others = busy - own;
    // Ticks and the process clock differ in resolution and are read at slightly different moments,
    // so the difference can fall just below 0.
    if (!(others > 0.0)) others = 0.0;
    return true;
}
