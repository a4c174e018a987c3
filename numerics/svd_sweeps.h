// The diagonalisation of svd_diagonalise.h taken a sweep step at a time,
// so that two independent diagonalisations can run in one instruction
// stream. Each is a chain of dependent divisions and square roots that
// leaves most of the processor idle: two side by side measured 1.4 to 1.75
// times the speed of one after the other (orders 128 and 94). Every value
// and every operation handed to a sink is the literal one, in the literal
// order; only the other diagonalisation's steps come between. Alone, the
// literal loop is as fast and stays in use.
#pragma once

#include "numerics/arrays.h"
#include "numerics/svd_diagonalise.h"

template <class Sink>
struct bidiagonal_sweeps {
    int n;
    dvec w, e;
    double norm;
    Sink &sink;
    int k;        // the value being converged, from n down to 1
    int pass = 0; // its sweeps so far, at most 30
    int l = 0;    // the current sweep runs over columns l..k
    int j = 0;    // its next step
    double c = 0.0, s = 0.0, f = 0.0, x = 0.0;

    bidiagonal_sweeps(int n_, dvec w_, dvec e_, double norm_, Sink &sink_)
        : n(n_), w(w_), e(e_), norm(norm_), sink(sink_), k(n_)
    {
    }

    // Runs up to the start of the next sweep: its cancellation, the
    // convergence test and the shift. False once every value is done.
    bool next_sweep()
    {
        for (; k >= 1; k--, pass = 0) {
            while (++pass <= 30) {
                bool cancel;
                l = find_split(k, w, e, norm, cancel);
                if (cancel) cancel_superdiagonal(l, k, w, e, norm, sink);
                if (converged(l, k, w, sink)) break;
                f = sweep_shift(l, k, w, e, w[k], x);
                c = s = 1.0;
                j = l;
                return true;
            }
        }
        return false;
    }

    bool sweeping() const { return j <= k - 1; }
    void step() { sweep_step(j++, w, e, sink, c, s, f, x); }

    void end_sweep()
    {
        e[l] = 0.0;
        e[k] = f;
        w[k] = x;
    }
};

// Two independent diagonalisations, their sweep steps interleaved while
// both are sweeping; each sink gets its own operations in its own order.
template <class Sink>
void diagonalise_two_by_sweeps(bidiagonal_sweeps<Sink> &a, bidiagonal_sweeps<Sink> &b)
{
    bool more_a = a.next_sweep(), more_b = b.next_sweep();
    while (more_a && more_b) {
        while (a.sweeping() && b.sweeping()) {
            a.step();
            b.step();
        }
        if (!a.sweeping()) {
            a.end_sweep();
            more_a = a.next_sweep();
        }
        if (!b.sweeping()) {
            b.end_sweep();
            more_b = b.next_sweep();
        }
    }
    for (bidiagonal_sweeps<Sink> *d : {&a, &b}) {
        bool more = d == &a ? more_a : more_b;
        while (more) {
            while (d->sweeping()) d->step();
            d->end_sweep();
            more = d->next_sweep();
        }
    }
}
