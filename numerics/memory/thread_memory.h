// The address space the threads of a run take beside its data. Each thread
// that allocates gets a malloc arena of its own, up to eight per core, and
// the C library reserves 64 MB of address space for every arena; each
// thread's stack is reserved at the size of the main thread's limit, 8 MB
// by default, while the workers need a few kilobytes. Under a limit on the
// address space (ulimit -v, a cluster's h_vmem) that alone can pass what the
// data is far from needing. Without a limit, reserved address space costs
// nothing, and the arenas stay as they are: sharing fewer of them slows
// the threads down.
#pragma once

// The address space the C library reserves for each malloc arena.
constexpr unsigned long long MALLOC_ARENA_BYTES = 64ull << 20;
// The stack of each thread started from now on, at most.
constexpr unsigned long THREAD_STACK_BYTES = 1ul << 20;

// Bounds both for the rest of the process: the stacks to THREAD_STACK_BYTES,
// and under a limit on the address space the arenas to as many as take a
// quarter of it (at least one). An arena count the user set for the C
// library (MALLOC_ARENA_MAX, or arena_max in GLIBC_TUNABLES) is left as it
// is. Programs call it at their start, before any thread exists; a host
// that embeds the libraries keeps its own settings.
void bound_thread_memory();

// How many of `wanted` threads to start: as many as keep their stacks within
// a quarter of the limit on the address space, if there is one, so that a
// large thread count under a tight limit leaves the data its room (the
// results are the same for any count). At least 1.
int threads_the_address_space_allows(int wanted);
