// How many row owners a tall matrix makes, and their parts' lives.
#include "numerics/svd/detail/tall_owners.h"

#include <algorithm>
#include <cmath>

#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"

namespace svd_detail {

namespace {

// A worker's share of a step is its rows times the trailing columns, while
// a hand-off costs the same however wide the matrix: so the rows that make
// an owner worth its hand-offs shrink as the matrix widens, to
// MIN_OWNED_ELEMENTS / n within FEWEST_OWNED_ROWS .. MIN_OWNED_ROWS. Speed
// only: the number of owners never changes a result.
const int MIN_OWNED_ROWS = 256;
const int FEWEST_OWNED_ROWS = 64;
const long MIN_OWNED_ELEMENTS = 256L * 128;

} // namespace

int rows_worth_an_owner(int n)
{
    long rows = MIN_OWNED_ELEMENTS / (n > 0 ? n : 1);
    if (rows < FEWEST_OWNED_ROWS) rows = FEWEST_OWNED_ROWS;
    if (rows > MIN_OWNED_ROWS) rows = MIN_OWNED_ROWS;
    return static_cast<int>(rows);
}

namespace {

// Each owner adds its hand-offs to every step's relays, which run through
// the owners one after the other, while it takes its share of the step's
// arithmetic off the others: a step takes about a m n / T + b T on T
// owners, least at T = sqrt(a m n / b), which svd_tuning's
// elements_per_hand_off stands for as b / a. Speed only.
int owners_worth_their_hand_offs(int m, int n, double elements_per_hand_off)
{
    if (elements_per_hand_off <= 0.0) return m;
    int owners = static_cast<int>(std::sqrt(static_cast<double>(m) * n / elements_per_hand_off) + 0.5);
    return owners > 1 ? owners : 1;
}

// Frees owner t's parts, if it holds them.
void free_owned_parts(owned_matrix &M, int t)
{
    if (static_cast<size_t>(t) >= M.blocks.size() || !M.blocks[static_cast<size_t>(t)]) return;
    dmat &block = M.blocks[static_cast<size_t>(t)];
    matrix_in_one_block_free(block, 1, M.n, 1, M.end(t) - M.begin(t));
    block = dmat();
    for (int j = 1; j <= M.n; j++) M.part_slot(t, j) = nullptr;
}

} // namespace

void free_parts(owned_matrix &M)
{
    for (int t = 0; t < M.owners; t++) free_owned_parts(M, t);
}

// From the caller every free would look through the other workers'
// records of the ledger and reach into their heaps.
void release_parts(thread_pool *pool, owned_matrix &M)
{
    if (M.owners == 1)
        free_owned_parts(M, 0);
    else
        run_together(pool, M.owners, [&](int t) { free_owned_parts(M, t); });
}

namespace {

// The diagonalisation is serial, and runs while U is formed when a worker
// is left free for it (decompose_owned). Keeping one back from
// the row owners pays while it costs the owners less than the
// diagonalisation takes: about n^2 rotations of a scalar recurrence,
// against the owners' share of the two sweeps over the matrix that one
// fewer owner adds, 6 m n^2 flops / (T (T - 1)). With the time of a
// rotation some six hundred flops of a core, one is kept back while
// m < DIAGONALISATION_ROWS T (T - 1).
// Speed only: which worker does what never changes a result.
const int DIAGONALISATION_ROWS = 100;

bool keep_worker_for_diagonalisation(int m, int workers)
{
    return workers > 2 && static_cast<long long>(m) < static_cast<long long>(DIAGONALISATION_ROWS) * workers * (workers - 1);
}

} // namespace

owned_matrix owners_for(thread_pool *pool, int m, int n, const svd_tuning &tuning)
{
    owned_matrix M;
    M.m = m;
    M.n = n;
    int most = std::min(m / rows_worth_an_owner(n), owners_worth_their_hand_offs(m, n, tuning.elements_per_hand_off));
    int workers = thread_pool_size(pool);
    if (most > workers - 1 && keep_worker_for_diagonalisation(m, workers)) most = workers - 1;
    // Every step waits for every owner, so owners that share their cores
    // with other work would hold each other up: only as many as the load
    // leaves room for.
    M.owners = thread_pool_team_size(pool, most, step_work(m, n));
    M.first.resize(static_cast<size_t>(M.owners) + 1);
    for (int t = 0; t < M.owners; t++) M.first[static_cast<size_t>(t)] = static_cast<int>(static_cast<long long>(m) * t / M.owners);
    M.first[static_cast<size_t>(M.owners)] = m;
    M.parts.assign(static_cast<size_t>(M.owners) * (n + 1), nullptr);
    return M;
}

tall_columns view_of(const owned_matrix &M)
{
    return tall_columns{M.n, M.owners, M.first.data(), M.parts.data()};
}

// Each owner allocates and fills its own parts, which are then in its
// caches when the first step begins. An owner's columns lie in one block
// of its own (matrix_in_one_block: long columns each from a cache line on,
// huge pages where the system gives them): one allocation rather than one
// a column, whose growing of the workers' heaps the kernel serves one at a
// time.
void fill_parts(thread_pool *pool, owned_matrix &M, const std::function<void(const tall_columns &, int owner)> &fill,
                const svd_tuning &tuning)
{
    const tall_columns view = view_of(M);
    M.blocks.assign(static_cast<size_t>(M.owners), dmat());
    auto take_part = [&](int t) {
        dmat &block = M.blocks[static_cast<size_t>(t)];
        block = matrix_in_one_block(1, M.n, 1, M.end(t) - M.begin(t));
        for (int j = 1; j <= M.n; j++) {
            if (tuning.before_owned_part) tuning.before_owned_part(t, j);
            M.part_slot(t, j) = block[j].data();
        }
        fill(view, t);
    };
    if (M.owners == 1)
        take_part(0);
    else
        run_together(pool, M.owners, take_part);
}

void gather_row_steps(thread_pool *pool, const owned_matrix &M, dmat R)
{
    const int n = M.n, rows = M.m < n - 1 ? M.m : n - 1;
    auto gather = [&](int t) {
        const int a = M.begin(t), b = M.end(t) < rows ? M.end(t) : rows;
        // Row r (0-based) has the columns j >= r + 2.
        for (int j = 2; j <= n; j++) {
            const double *part = M.part(t, j);
            const int top = b < j - 1 ? b : j - 1;
            for (int r = a; r < top; r++) R[r + 1][j] = part[r - a];
        }
    };
    if (M.owners == 1)
        gather(0);
    else
        run_together(pool, M.owners, gather);
}

} // namespace svd_detail
