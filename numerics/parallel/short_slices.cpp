#include "numerics/parallel/short_slices.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's struct sched_attr (glibc has no wrapper for the calls).
struct scheduling_attributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilisation_min;
    std::uint32_t utilisation_max;
};

const int NORMAL = 0, BATCH = 3;            // SCHED_OTHER, SCHED_BATCH: the fair classes
const std::uint64_t SHORTEST_SLICE = 100000; // nanoseconds

} // namespace

namespace {

bool set_slice(std::uint64_t slice, std::uint64_t *before)
{
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    scheduling_attributes now = {};
    if (syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) != 0) return false;
    if ((now.policy != NORMAL && now.policy != BATCH) || now.runtime == slice) return false;
    if (before) *before = now.runtime;
    scheduling_attributes wanted = now;
    wanted.size = sizeof wanted;
    wanted.flags = now.flags & 0x01; // SCHED_FLAG_RESET_ON_FORK, kept as it was
    wanted.runtime = slice;
    // An older kernel ignores the slice or refuses it: both leave the
    // thread as it was.
    return syscall(SYS_sched_setattr, 0, &wanted, 0) == 0;
#else
    (void)slice;
    (void)before;
    return false;
#endif
}

} // namespace

slice_request ask_for_short_slices()
{
    slice_request request;
    request.changed = set_slice(SHORTEST_SLICE, &request.before);
    return request;
}

void give_back_slices(const slice_request &request)
{
    if (request.changed) set_slice(request.before, nullptr);
}
