"""The floor model of `make bench`: the least time the method's arithmetic
and memory traffic allow on this machine, to set beside genesel's times.

Operation counts. Every elimination pass on n genes x m samples decomposes
one M x N matrix (M >= N): the centred table gene-major (M = n, N = m, U
formed) when n >= m, sample-major (M = m, N = n, V formed) when n < m. With
p = N - i the columns right of column i, summed over i = 1..N:

  column step i (rows i..M):   dots 2 (M-i+1) p, update 2 (M-i+1) p flops
  row step i (rows i+1..M):    dots 2 (M-i) p,   update 2 (M-i) p flops
  U formed (rows i..M):        dots 2 (M-i) p,   update 2 (M-i+1) p flops
  V formed (N x N):            dots 2 p^2,       update 2 p^2 flops
  rotations on the factor:     N (N-1) rotations of 6 flops a factor row

  with  sum (M-i+1) p = (M-N+1) N(N-1)/2 + (N-1)N(2N-1)/6,
        sum (M-i) p   = (M-N)   N(N-1)/2 + (N-1)N(2N-1)/6,
        sum p^2       =                    (N-1)N(2N-1)/6.

That is 4MN^2 - 4N^3/3 for the bidiagonalisation and 2MN^2 - 2N^3/3 for U,
the textbook counts. The rotation count takes two implicit QR sweeps per
singular value, each over the whole active block: sum over k of 2(k-1) =
N(N-1) per factor; counted on the bench tables' own bidiagonal forms
(3051 x 38, 12625 x 128, 3000 x 500 and leave-one-out shapes) the real count
is 1.03 to 1.20 times that, so the model errs low, as a floor should. Only
the factor the caller reads is formed and rotated.

Bytes. Step i+1's dot products need every row as step i's update left it,
so at best one step's update and the next step's dot products share a
sweep over the trailing matrix: each step reads and writes it once (the
row step's work on a row fused into the same sweep), 16 (M-i+1) p bytes;
the same for each step of forming U (16 p^2 for V). The rotations are
applied to row panels that stay in cache, so the factor is read and
written once: 16 R N bytes for a factor of R rows.

Leave-one-out: every judged set (at most 99 genes) is decomposed S times,
once per fold, on S-1 samples, in the layout the method picks (sample-major
when n <= S-1, V formed; gene-major otherwise, U formed).

Rates (bench/kernel_rates.cpp, built with -O2 -ffp-contract=off, eight
doubles a vector on the widest vectors the processor has, no FMA): the dot
sweep (its sums in registers), the update (an axpy on four columns that
share the loads of one, as genesel's updates are written), a rotation chain
on a panel of rows and the bandwidth of an update in place (each element
read and written, 16 bytes), each at a ladder of working
sets per thread, on one thread and on every core at once (on every core
the larger of that and the one-thread rate times the cores: the shared
machine lowers a measurement on every core at once, and no core runs its
share faster alone than one thread does). A decomposition's share
per thread is its matrix (plus V) divided over the threads for the passes,
one fold's matrix for leave-one-out. Its bytes are charged the in-place update's
bandwidth at the smallest measured working set that holds the share; its
flops the kernels' rates at the largest measured working set no larger
than the share and than the cache a thread has (its L2 and its part of the
L3; the rotations' panels: its L2), since from memory the byte term
governs.

Dependent chains. The order of the sums is part of the result, so some
work is a chain of operations each of which waits for the one before, and
neither lanes nor threads shorten it. kernel_rates measures two latencies:
one dependent addition (t_add) and one step of the diagonalisation's
shifted QR sweep, the code genesel runs (t_step). In a decomposition, in
order:
  column step i: the scale, then the sum of squares, then the dot products
      (side by side for the p columns right of i, each a running sum): three
      chains of M-i+1 additions (two when p = 0);
  row step i: the same over the p entries of row i: three chains of p;
  forming U: step i's dot products, M-i additions, and step i-1 reads the
      columns step i updated; forming V: p additions a step;
  the diagonalisation: N (N-1) sweep steps (the rotation count above),
      which genesel runs while it forms the factor.
chain time = t_add (column and row chains)
             + max(t_add (forming chains), t_step N (N-1)).

Floor of a pass = the larger of
  throughput time = the larger of
      flop time = dot flops / dot rate + update flops / axpy rate
                  + rotation flops / rotation rate
      byte time = bytes / update bandwidth
  chain time,
summed over the passes, which each need the one before; plus the
throughput time of each judged set's folds, which are independent of one
another (genesel interleaves several on a thread, so their chains overlap).
Left out, so the floor is lower still than what is reachable: loading the
text, centring, scores and correlations (O(nm) a pass), the divisions and
square roots outside the sweep, and any wait or hand-off between threads.
The all-cores throughput time assumes every pass splits perfectly over
every core, including the passes genesel runs on one thread.
"""
import os


def size_schedule(genes):
    """genesel's schedule: each size 0.9 times the last (the double
    nearest 0.9), truncated, down to 1."""
    sizes = [genes]
    while int(sizes[-1] * 0.9):
        sizes.append(int(sizes[-1] * 0.9))
    return sizes


def chain_counts(M, N, form_u):
    """(additions of the column and row steps' chains, additions of the
    forming chains, sweep steps) of one decomposition of an M x N matrix
    (M >= N) forming U or V, as the docstring counts them."""
    bidiagonal = forming = 0
    for i in range(1, N + 1):
        p = N - i
        bidiagonal += (3 if p else 2) * (M - i + 1)
        if p:
            bidiagonal += 3 * p
            forming += (M - i) if form_u else p
    return bidiagonal, forming, N * (N - 1)


def decomposition(M, N, form_u):
    """(dot flops, update flops, rotation flops, bytes, working-set bytes)
    of one decomposition of an M x N matrix (M >= N) forming U or V."""
    sum_p2 = (N - 1) * N * (2 * N - 1) // 6
    col_rows = (M - N + 1) * N * (N - 1) // 2 + sum_p2  # sum of (M-i+1) p
    row_rows = (M - N) * N * (N - 1) // 2 + sum_p2  # sum of (M-i) p
    dot = 2 * col_rows + 2 * row_rows
    update = 2 * col_rows + 2 * row_rows
    moved = 16 * col_rows
    if form_u:
        dot += 2 * row_rows
        update += 2 * col_rows
        moved += 16 * col_rows
        factor_rows, working_set = M, 8 * M * N
    else:
        dot += 2 * sum_p2
        update += 2 * sum_p2
        moved += 16 * sum_p2
        factor_rows, working_set = N, 8 * M * N + 8 * N * N
    rotations = 6 * factor_rows * N * (N - 1)
    moved += 16 * factor_rows * N
    return dot, update, rotations, moved, working_set


def pass_shape(n, m):
    """The matrix an elimination pass on n genes x m samples decomposes."""
    return (n, m, True) if n >= m else (m, n, False)


def judged_shape(n, training):
    """The matrix one leave-one-out fold of an n-gene set decomposes."""
    return (training, n, False) if n <= training else (n, training, True)


class Rates(list):
    """kernel_rates' measurements: the list of (working set, [dot, axpy,
    rotation, update on one thread, the same on every core]) in flops or
    bytes a second, with the chains' latencies in seconds beside it:
    add[every_core] for one dependent addition, step[every_core] for one
    sweep step."""

    def __init__(self, rows, add, step):
        super().__init__(rows)
        self.add = add
        self.step = step


def parse_rates(text):
    """kernel_rates' output: the latency line (nanoseconds per addition and
    per sweep step, one thread then every core), then a line per working
    set: dot, axpy, rotation (GFLOP/s) and update (GB/s) on one thread, then
    the same on every core."""
    rows = []
    add = step = (0.0, 0.0)
    for line in text.strip().splitlines():
        fields = line.split()
        if fields[0] == "latency":
            a1, s1, at, st = (float(v) * 1e-9 for v in fields[1:5])
            add, step = (a1, at), (s1, st)
            continue
        rows.append((int(fields[0]), [float(v) * 1e9 for v in fields[1:9]]))
    return Rates(rows, add, step)


def cache_bytes(level, default):
    """Size of the CPU's cache of the given level, from sysfs."""
    base = "/sys/devices/system/cpu/cpu0/cache"
    try:
        for index in sorted(os.listdir(base)):
            with open(os.path.join(base, index, "level")) as f:
                if int(f.read()) != level:
                    continue
            with open(os.path.join(base, index, "type")) as f:
                if f.read().strip() == "Instruction":
                    continue
            with open(os.path.join(base, index, "size")) as f:
                text = f.read().strip()
            scale = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(text[-1], 1)
            return int(text.rstrip("KMG")) * scale
    except OSError:
        pass
    return default


def cache_share(threads):
    """Cache a thread can count on: its L2 and its part of the shared L3."""
    return cache_bytes(2, 512 << 10) + cache_bytes(3, 32 << 20) // threads


def column(values, threads, kernel):
    """A kernel's rate on `threads` threads at one working set: on every
    core, the larger of the rate measured on every core at once and the
    one-thread rate times the threads. Each core has its own first- and
    second-level cache, so no core runs a share faster than one thread runs
    it alone, while the measurement on every core at once is lowered by
    whatever else the shared machine runs, and a floor made from a lowered
    rate is no floor."""
    if threads <= 1:
        return values[kernel]
    return max(values[4 + kernel], threads * values[kernel])


def flop_rate(rates, working_set, limit, threads, kernel):
    """A kernel's rate at the largest measured working set that is no larger
    than the data (nor than `limit`, the cache it can have): from memory the
    byte term governs, so flops are charged at the cache's rate."""
    chosen = rates[0][1]
    for size, values in rates:
        if size <= min(working_set, limit):
            chosen = values
    return column(chosen, threads, kernel)


def bandwidth(rates, working_set, threads):
    """The update's bandwidth at the smallest measured working set that holds
    `working_set` bytes per thread."""
    chosen = rates[-1][1]
    for size, values in reversed(rates):
        if size >= working_set:
            chosen = values
    return column(chosen, threads, 3)


def throughput_seconds(counts, share, rates, threads):
    """The larger of the flop time and the byte time of `counts` with
    `share` bytes of data per thread."""
    dot, update, rotations, moved = counts
    cache = cache_share(threads)
    flops = (dot / flop_rate(rates, share, cache, threads, 0) +
             update / flop_rate(rates, share, cache, threads, 1) +
             rotations / flop_rate(rates, share, cache_bytes(2, 512 << 10), threads, 2))
    return max(flops, moved / bandwidth(rates, share, threads))


def chain_seconds(shape, rates):
    """The time of a decomposition's dependent chains, which no thread
    count shortens."""
    bidiagonal, forming, steps = chain_counts(*shape)
    # A latency is the core's, whatever the others do: the lower of the two
    # measurements (every core busy at once may clock them down).
    add, step = min(rates.add), min(rates.step)
    return add * bidiagonal + max(add * forming, step * steps)


def floor_terms(genes, samples, rates, threads):
    """(throughput time, chain time, floor) in seconds of a whole run on
    `threads` threads (1 or every core, as kernel_rates measured): the
    throughput and the chain time each summed over the run, and the floor,
    pass by pass the larger of the two, plus the judged sets' throughput."""
    throughput = chains = total = 0.0
    sizes = size_schedule(genes)
    for n in sizes[:-1]:
        shape = pass_shape(n, samples)
        *counts, working_set = decomposition(*shape)
        t = throughput_seconds(counts, working_set / threads, rates, threads)
        c = chain_seconds(shape, rates)
        throughput += t
        chains += c
        total += max(t, c)
    for n in sizes:
        if n > 99:
            continue
        *counts, working_set = decomposition(*judged_shape(n, samples - 1))
        t = throughput_seconds([samples * c for c in counts], working_set, rates, threads)
        throughput += t
        total += t
    return throughput, chains, total


def floor(genes, samples, rates, threads):
    """Floor in seconds of a whole run on `threads` threads."""
    return floor_terms(genes, samples, rates, threads)[2]
