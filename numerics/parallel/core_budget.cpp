#include "numerics/parallel/core_budget.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

struct core_budget {
    int fd = -1;
    int place = -1;
};

namespace {

// Members hold one byte each, at most this many at once; a pool that finds
// every place taken counts only itself.
const int MOST_MEMBERS = 4096;

// The budget of this user, cgroup and affinity mask: runs confined to
// other cores, or under another quota, share nothing with this one.
std::string budget_name()
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::stringstream key;
    key << cgroup.rdbuf();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; c++) key << (CPU_ISSET(c, &set) ? '1' : '0');
    unsigned long long hash = 1469598103934665603ULL; // FNV-1a
    for (unsigned char ch : key.str()) hash = (hash ^ ch) * 1099511628211ULL;
    char name[80];
    std::snprintf(name, sizeof name, "genesel-cores-%u-%016llx", static_cast<unsigned>(geteuid()), hash);
    return name;
}

// The members before this one's place and after it.
void count_members(const core_budget *budget, int &before, int &after)
{
    before = after = 0;
    off_t from = 0;
    while (from < MOST_MEMBERS) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = from;
        lock.l_len = MOST_MEMBERS - from;
        // Open-file-description locks: this member's own never answers.
        if (fcntl(budget->fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) break;
        (lock.l_start < budget->place ? before : after)++;
        from = lock.l_start + (lock.l_len > 0 ? lock.l_len : 1);
    }
}

} // namespace

core_budget *core_budget_join_at(const std::string &path)
{
    // Never through a link, never a file another user made: the budget
    // says how many threads to start, and nobody else may shrink it.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    for (int place = 0; place < MOST_MEMBERS; place++) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = place;
        lock.l_len = 1;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            auto *budget = new core_budget;
            budget->fd = fd;
            budget->place = place;
            return budget;
        }
    }
    close(fd);
    return nullptr;
}

core_budget *core_budget_join()
{
    std::string name = budget_name();
    const char *tmpdir = std::getenv("TMPDIR");
    for (const char *folder : {"/dev/shm", tmpdir, "/tmp"}) {
        if (!folder || !*folder) continue;
        if (core_budget *budget = core_budget_join_at(std::string(folder) + "/" + name)) return budget;
    }
    return nullptr;
}

void core_budget_leave(core_budget *budget)
{
    if (!budget) return;
    close(budget->fd); // drops the lock
    delete budget;
}

int core_budget_members(const core_budget *budget)
{
    if (!budget) return 1;
    int before, after;
    count_members(budget, before, after);
    return before + after + 1;
}

int core_budget_share(const core_budget *budget, int cores)
{
    if (cores < 1) cores = 1;
    if (!budget) return cores;
    int before, after;
    count_members(budget, before, after);
    int members = before + after + 1;
    int share = cores / members + (before < cores % members ? 1 : 0);
    return share < 1 ? 1 : share;
}
