// The diagonalisation of detail/diagonalise.h taken a sweep step at a time,
// so that several independent diagonalisations can run in one instruction
// stream. Each is a chain of dependent divisions and square roots that
// leaves most of the processor idle, so several side by side take little
// longer than one. Every value and every operation
// handed to a sink is the literal one, in the literal order; only the other
// diagonalisations' steps come between. Alone, the literal loop is as fast
// and stays in use.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/diagonalise.h"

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

// The most diagonalisations taken side by side.
const int MOST_SWEPT_TOGETHER = 4;

// Up to MOST_SWEPT_TOGETHER independent diagonalisations, their sweep steps
// interleaved while all that are left are sweeping; each sink gets its own
// operations in its own order. One that has ended drops out, and the rest
// go on together. Each count has its own loop, so that the carried values
// of every form stay in registers.
template <class Sink>
void diagonalise_by_sweeps(bidiagonal_sweeps<Sink> *const *forms, int count)
{
    bidiagonal_sweeps<Sink> *left[MOST_SWEPT_TOGETHER];
    int alive = 0;
    for (int q = 0; q < count; q++)
        if (forms[q]->next_sweep()) left[alive++] = forms[q];
    while (alive > 0) {
        if (alive == 4) {
            bidiagonal_sweeps<Sink> &a = *left[0], &b = *left[1], &c = *left[2], &d = *left[3];
            while (a.sweeping() && b.sweeping() && c.sweeping() && d.sweeping()) {
                a.step();
                b.step();
                c.step();
                d.step();
            }
        } else if (alive == 3) {
            bidiagonal_sweeps<Sink> &a = *left[0], &b = *left[1], &c = *left[2];
            while (a.sweeping() && b.sweeping() && c.sweeping()) {
                a.step();
                b.step();
                c.step();
            }
        } else if (alive == 2) {
            bidiagonal_sweeps<Sink> &a = *left[0], &b = *left[1];
            while (a.sweeping() && b.sweeping()) {
                a.step();
                b.step();
            }
        } else {
            bidiagonal_sweeps<Sink> &a = *left[0];
            while (a.sweeping()) a.step();
        }
        int kept = 0;
        for (int q = 0; q < alive; q++) {
            bidiagonal_sweeps<Sink> *d = left[q];
            if (!d->sweeping()) {
                d->end_sweep();
                if (!d->next_sweep()) continue;
            }
            left[kept++] = d;
        }
        alive = kept;
    }
}
