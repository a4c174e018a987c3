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

Bytes. Per Householder column the trailing matrix is swept twice: once read
for the dot products and once read and written by the update (the row
step's work on a row fused into the same sweeps): 24 (M-i+1) p bytes; the
same for each step of forming U (24 p^2 for V). The rotations are applied
to row panels that stay in cache, so the factor is read and written once:
16 R N bytes for a factor of R rows.

Leave-one-out: every judged set (at most 99 genes) is decomposed S times,
once per fold, on S-1 samples, in the layout the method picks (sample-major
when n <= S-1, V formed; gene-major otherwise, U formed).

Rates (bench/kernel_rates.cpp, built with -O2 -ffp-contract=off, four-lane
vectors, no FMA): the dot sweep, the update (an axpy on four columns
that share the loads of one, as genesel's updates are written), a rotation
chain on a panel of rows and a triad's bandwidth, each at a ladder of
working sets per thread, on one thread and on every core at once. A decomposition's share
per thread is its matrix (plus V) divided over the threads for the passes,
one fold's matrix for leave-one-out. Its bytes are charged the triad's
bandwidth at the smallest measured working set that holds the share; its
flops the kernels' rates at the largest measured working set no larger
than the share and than the cache a thread has (its L2 and its part of the
L3; the rotations' panels: its L2), since from memory the byte term
governs.

Floor of a decomposition (or of a set's folds together) = the larger of
  flop time = dot flops / dot rate + update flops / axpy rate
              + rotation flops / rotation rate
  byte time = bytes / triad bandwidth,
summed over the passes and the judged sets. Left out, so the floor is lower
still than what is reachable: loading the text, centring, scores and
correlations (O(nm) a pass), the diagonalisation's serial scalar recurrence
(about 28 ns a rotation on one core, O(N^2) a pass), and any wait between
threads. The all-cores floor assumes every pass splits perfectly over every
core, including the passes genesel runs on one thread.
"""
import os


def size_schedule(genes):
    """genesel's schedule: each size 0.9 times the last (the double
    nearest 0.9), truncated, down to 1."""
    sizes = [genes]
    while int(sizes[-1] * 0.9):
        sizes.append(int(sizes[-1] * 0.9))
    return sizes


def decomposition(M, N, form_u):
    """(dot flops, update flops, rotation flops, bytes, working-set bytes)
    of one decomposition of an M x N matrix (M >= N) forming U or V."""
    sum_p2 = (N - 1) * N * (2 * N - 1) // 6
    col_rows = (M - N + 1) * N * (N - 1) // 2 + sum_p2  # sum of (M-i+1) p
    row_rows = (M - N) * N * (N - 1) // 2 + sum_p2  # sum of (M-i) p
    dot = 2 * col_rows + 2 * row_rows
    update = 2 * col_rows + 2 * row_rows
    moved = 24 * col_rows
    if form_u:
        dot += 2 * row_rows
        update += 2 * col_rows
        moved += 24 * col_rows
        factor_rows, working_set = M, 8 * M * N
    else:
        dot += 2 * sum_p2
        update += 2 * sum_p2
        moved += 24 * sum_p2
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


def parse_rates(text):
    """kernel_rates' lines: working set, then dot, axpy, rotation
    (GFLOP/s) and triad (GB/s) on one thread, then the same on every core."""
    rows = []
    for line in text.strip().splitlines():
        fields = line.split()
        rows.append((int(fields[0]), [float(v) * 1e9 for v in fields[1:9]]))
    return rows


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


def column(values, every_core, kernel):
    return values[(4 if every_core else 0) + kernel]


def flop_rate(rates, working_set, limit, every_core, kernel):
    """A kernel's rate at the largest measured working set that is no larger
    than the data (nor than `limit`, the cache it can have): from memory the
    byte term governs, so flops are charged at the cache's rate."""
    chosen = rates[0][1]
    for size, values in rates:
        if size <= min(working_set, limit):
            chosen = values
    return column(chosen, every_core, kernel)


def bandwidth(rates, working_set, every_core):
    """The triad's bandwidth at the smallest measured working set that holds
    `working_set` bytes per thread."""
    chosen = rates[-1][1]
    for size, values in reversed(rates):
        if size >= working_set:
            chosen = values
    return column(chosen, every_core, 3)


def floor_seconds(counts, share, rates, threads):
    """The larger of the flop time and the byte time of `counts` with
    `share` bytes of data per thread."""
    dot, update, rotations, moved = counts
    every_core = threads > 1
    cache = cache_share(threads)
    flops = (dot / flop_rate(rates, share, cache, every_core, 0) +
             update / flop_rate(rates, share, cache, every_core, 1) +
             rotations / flop_rate(rates, share, cache_bytes(2, 512 << 10), every_core, 2))
    return max(flops, moved / bandwidth(rates, share, every_core))


def floor(genes, samples, rates, threads):
    """Floor in seconds of a whole run on `threads` threads (1 or every
    core, as kernel_rates measured)."""
    total = 0.0
    sizes = size_schedule(genes)
    for n in sizes[:-1]:
        *counts, working_set = decomposition(*pass_shape(n, samples))
        total += floor_seconds(counts, working_set / threads, rates, threads)
    for n in sizes:
        if n > 99:
            continue
        *counts, working_set = decomposition(*judged_shape(n, samples - 1))
        total += floor_seconds([samples * c for c in counts], working_set, rates, threads)
    return total
