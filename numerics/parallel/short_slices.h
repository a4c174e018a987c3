// The hand-offs between a team's threads come every few microseconds, and
// beside programs that keep every core busy a thread the scheduler has set
// aside holds up its whole team until its turn comes again. The fair
// scheduler lets a thread ask for shorter time slices: it then waits less
// for its turn, without a larger share of the core. Scheduling only: what
// a thread computes never depends on it.
#pragma once

#include <cstdint>

// What a thread asked for before: its slice request in nanoseconds, and
// whether it was changed.
struct slice_request {
    bool changed = false;
    std::uint64_t before = 0;
};

// Asks for the shortest slices the scheduler grants the calling thread
// (0.1 ms), keeping its policy and niceness; nothing where the kernel has
// no such request (before Linux 6.12) or refuses it.
slice_request ask_for_short_slices();

// Gives the calling thread back the slice it asked for before.
void give_back_slices(const slice_request &request);
