// The cores the process may use: a cgroup's CPU quota read from the files
// a container, a batch system or systemd write, on made-up trees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "numerics/parallel/machine_load.h"
#include "tests/support/run_program.h"

namespace {

// Makes every folder on the path from the top down, since mkdir makes one level at a time. Results
// are ignored because most levels exist already; a folder that could not be made shows when put()
// opens its file.
void make_folders(const std::string &path)
{
    // The search starts at 1 to pass over the leading slash: "/a/b/c" makes "/a" and "/a/b" here,
    // and the full path after the loop.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// One cgroup file under `root`, in a folder made as needed.
void put(const std::string &root, const std::string &path, const std::string &text)
{
    size_t slash = path.find_last_of('/');
    make_folders(root + path.substr(0, slash));
    FILE *f = std::fopen((root + path).c_str(), "w");
    // A failed ASSERT returns from put() alone, which therefore has to be void; the calling test
    // carries on.
    ASSERT_NE(f, nullptr) << root + path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// In a mountinfo line the fourth field is the folder of the file system that is mounted, the fifth
// the place it is mounted at, and the type follows the dash.
const char *V2_MOUNT = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
const char *V1_MOUNTS = "32 25 0:28 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                        "33 25 0:29 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

} // namespace

TEST(CgroupQuota, TheTightestQuotaAlongThePathInCores)
{
    struct quota_case {
        const char *name;
        std::string mountinfo, cgroup;
        std::vector<std::pair<std::string, std::string>> files;
        // Quota divided by period, 200000 / 100000 being 2.0; 0.0 stands for no limit.
        double cores;
    };
    // A limit on any folder along the path counts and the smallest wins: 4.0 on the slice and 0.5
    // on the job give 0.5. For the container, the mount already shows /docker/abc, so its file is
    // looked for at the mount's top and not below it.
    const std::vector<quota_case> cases = {
        {"v2, two cores", V2_MOUNT, "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "200000 100000\n"}}, 2.0},
        {"v2, no limit", V2_MOUNT, "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}}, 0.0},
        {"v2, a parent's limit holds", V2_MOUNT, "0::/slice/job\n",
         {{"/sys/fs/cgroup/slice/cpu.max", "150000 100000\n"}, {"/sys/fs/cgroup/slice/job/cpu.max", "max 100000\n"}},
         1.5},
        {"v2, the tighter of two", V2_MOUNT, "0::/slice/job\n",
         {{"/sys/fs/cgroup/slice/cpu.max", "400000 100000\n"}, {"/sys/fs/cgroup/slice/job/cpu.max", "50000 100000\n"}},
         0.5},
        {"v1, cpu with cpuacct", V1_MOUNTS, "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "400000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         4.0},
        {"v1, no quota (-1)", V1_MOUNTS, "4:cpu,cpuacct:/docker/abc\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         0.0},
        {"a container's own cgroup at the mount's top",
         "40 30 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/docker/abc\n",
         {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3.0},
        {"no cgroup files at all", V2_MOUNT, "0::/job\n", {}, 0.0},
        {"no cgroup file system", "", "0::/\n", {}, 0.0},
    };
    for (const quota_case &c : cases) {
        // A new folder for each case, so no quota file of an earlier case is found.
        scratch_dir dir;
        std::string root = dir.path + "/root";
        // An empty text still makes the file, so "no cgroup file system" means an empty mount
        // list, not an absent one.
        put(dir.path, "/proc/mountinfo", c.mountinfo);
        put(dir.path, "/proc/cgroup", c.cgroup);
        for (const auto &[path, text] : c.files) put(root, path, text);
        EXPECT_DOUBLE_EQ(cgroup_cpu_quota(dir.path + "/proc", root), c.cores) << c.name;
    }
}

TEST(CgroupQuota, TheProcessMayUseNoMoreCoresThanItsQuota)
{
    double quota = cgroup_cpu_quota();
    int cores = available_cores();
    EXPECT_GE(cores, 1);
    if (quota > 0.0) {
        // The half leaves room for rounding to the nearest core: a quota of 1.5 allows 2 cores,
        // 2.4 allows no more than 2.
        EXPECT_LE(cores, quota + 0.5);
    }
}
