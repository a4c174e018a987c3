#include "numerics/svd/detail/thread_scratch.h"

#include <pthread.h>

namespace {

void free_scratch(void *scratch) { delete static_cast<thread_scratch *>(scratch); }

// The key's destructor frees a thread's scratch as the thread ends; made
// once, as the program starts. Without it a thread's scratch is only
// given back with the process.
pthread_key_t scratch_key;
const bool have_key = pthread_key_create(&scratch_key, free_scratch) == 0;

// A plain pointer, which needs nothing registered.
thread_local thread_scratch *here = nullptr;

} // namespace

thread_scratch &thread_scratch_here()
{
    if (!here) {
        here = new thread_scratch;
        if (have_key) (void)pthread_setspecific(scratch_key, here);
    }
    return *here;
}

namespace {

// Records of at least this many bytes are freed after their call, and
// reserved before it. Speed and memory only.
const size_t LARGE_RECORD_BYTES = 64u << 20;

} // namespace

void ready_record(std::vector<svd_detail::column_op> &ops, int n)
{
    ops.clear();
    const size_t expected = static_cast<size_t>(n) * static_cast<size_t>(n) / 4 * 5;
    if (expected * sizeof(svd_detail::column_op) >= LARGE_RECORD_BYTES && ops.capacity() < expected)
        ops.reserve(expected);
}

void release_large_record(std::vector<svd_detail::column_op> &ops)
{
    if (ops.capacity() * sizeof(svd_detail::column_op) >= LARGE_RECORD_BYTES) std::vector<svd_detail::column_op>().swap(ops);
}
