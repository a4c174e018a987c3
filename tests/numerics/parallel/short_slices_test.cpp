// A pool's threads ask for short time slices and nothing else: the policy
// and niceness stay, and the thread that made the pool has its own slice
// back once the pool is gone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "numerics/parallel/short_slices.h"
#include "numerics/parallel/thread_pool.h"

namespace {

struct attributes {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
    std::uint32_t utilisation_min, utilisation_max;
};

bool read_attributes(attributes &a)
{
    a = {};
    return syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0;
}

} // namespace

TEST(ShortSlices, OnlyTheSliceChangesAndTheCreatorGetsItsOwnBack)
{
    // On a thread of its own, so that the test runner's thread keeps its
    // scheduling whatever happens.
    std::thread([] {
        attributes before;
        if (!read_attributes(before)) GTEST_SKIP() << "no sched_getattr";
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5), 0);
        slice_request asked = ask_for_short_slices();
        attributes during;
        ASSERT_TRUE(read_attributes(during));
        EXPECT_EQ(during.nice, 5) << "the niceness must stay";
        EXPECT_EQ(during.policy, before.policy);
        if (!asked.changed) GTEST_SKIP() << "this kernel takes no slice request";
        EXPECT_EQ(during.runtime, 100000u);
        give_back_slices(asked);
        attributes after;
        ASSERT_TRUE(read_attributes(after));
        EXPECT_EQ(after.runtime, before.runtime);
        EXPECT_EQ(after.nice, 5);

        thread_pool *pool = thread_pool_create(3);
        attributes with_pool;
        ASSERT_TRUE(read_attributes(with_pool));
        EXPECT_EQ(with_pool.runtime, 100000u) << "the creator is worker 0 of the pool's jobs";
        thread_pool_destroy(pool);
        ASSERT_TRUE(read_attributes(after));
        EXPECT_EQ(after.runtime, before.runtime);
        EXPECT_EQ(after.nice, 5);
    }).join();
}
