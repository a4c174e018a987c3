// The address space the threads of a run take beside its data. Each thread
// that allocates would otherwise get a malloc arena of its own, and the C
// library reserves 64 MB of address space for every arena; with a thread
// per core on a large machine that alone can pass a limit on the address
// space (ulimit -v, a cluster's h_vmem) that the data is far from needing.
// Likewise each thread's stack is reserved at the size of the main
// thread's limit, 8 MB by default, while the workers need a few kilobytes.
#pragma once

// The arenas shared by all threads: this many at most.
constexpr int MOST_MALLOC_ARENAS = 4;
// The stack of each thread started from now on, at most.
constexpr unsigned long THREAD_STACK_BYTES = 1ul << 20;

// How many of `wanted` threads to start: as many as keep their stacks within
// a quarter of the limit on the address space, if there is one, so that a
// large thread count under a tight limit leaves the data its room (the
// results are the same for any count). At least 1.
int threads_the_address_space_allows(int wanted);

// Bounds both for the rest of the process. An arena count the user set for
// the C library (MALLOC_ARENA_MAX, or arena_max in GLIBC_TUNABLES) is left
// as it is. Programs call it at their start, before any thread exists; a
// host that embeds the libraries keeps its own settings.
void bound_thread_memory();
