// A value that threads hand to each other: one sets it, others wait for
// it. The bodies of one run_together job (numerics/parallel/thread_pool.h)
// wait for their peers through these words.
//
// A wait spins for a while, then gives its core up between looks, then
// sleeps in the kernel until it is woken. The common wait is a hand-off
// between the row owners of the tall decomposition, which hand on many
// times a step: a thread that slept or yielded sooner would wait for
// another program's time slice to end before it ran again. What keeps the
// spinning from crowding out other programs is the number of threads a job
// takes (numerics/parallel/team_policy.h). Speed only: which thread waits
// how never changes a result.
#pragma once

#include <atomic>

// `sleepers` counts the threads asleep on the word, so that setting it
// costs no system call when nobody sleeps.
struct sync_word {
    std::atomic<int> value{0};
    std::atomic<int> sleepers{0};
};

// Sets the word (or adds to it) and wakes whoever sleeps on it.
void sync_set(sync_word &word, int value);
void sync_add(sync_word &word, int delta);
// Waits until the word holds `value`. Inside a job whose body has thrown,
// leaves with an exception that the pool swallows, so that no body waits
// for a peer that has given up.
void sync_wait(sync_word &word, int value);
// Waits until the word holds anything but `value`, and returns what it
// holds: for a count that only grows.
int sync_wait_past(sync_word &word, int value);
