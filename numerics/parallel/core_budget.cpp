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

// Past the locked bytes, each place has a word of the threads its member
// claims, which only live members' words count for.
const off_t CLAIMS_START = MOST_MEMBERS;

off_t claim_offset(int place) { return CLAIMS_START + static_cast<off_t>(place) * static_cast<off_t>(sizeof(int)); }

int claim_at(int fd, int place)
{
    int claim = 0;
    if (pread(fd, &claim, sizeof claim, claim_offset(place)) != static_cast<ssize_t>(sizeof claim)) return 0;
    return claim;
}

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

// The members before this one's place and after it, and the threads the
// others claim (each claim bounded by `cores`).
void count_members(const core_budget *budget, int &before, int &after, int cores = 0, long *claimed = nullptr)
{
    before = after = 0;
    if (claimed) *claimed = 0;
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
        if (claimed) {
            int claim = claim_at(budget->fd, static_cast<int>(lock.l_start));
            *claimed += claim < 0 ? 0 : (claim > cores ? cores : claim);
        }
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
            core_budget_claim(budget, 0); // a killed member's claim is not this one's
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

int core_budget_share(const core_budget *budget, int cores, int *even)
{
    if (cores < 1) cores = 1;
    if (even) *even = cores;
    if (!budget) return cores;
    int before, after;
    long claimed;
    count_members(budget, before, after, cores, &claimed);
    int members = before + after + 1;
    int share = cores / members + (before < cores % members ? 1 : 0);
    if (even) *even = share;
    // A member that joined alone may still hold more than its share until
    // its next job: take no more than it leaves, so that the threads of
    // all members never outnumber the cores by more than a thread a member.
    long left = static_cast<long>(cores) - claimed;
    if (left < share) share = static_cast<int>(left);
    return share < 1 ? 1 : share;
}

void core_budget_claim(core_budget *budget, int threads)
{
    if (!budget || claim_at(budget->fd, budget->place) == threads) return;
    if (pwrite(budget->fd, &threads, sizeof threads, claim_offset(budget->place)) != static_cast<ssize_t>(sizeof threads)) {
        // A budget file that cannot hold claims (a full /dev/shm) still
        // splits the cores evenly.
    }
}
