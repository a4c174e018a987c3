// U formed in the owners' parts from the bidiagonalised matrix, with the
// diagonalisation beside it. Internal to numerics/svd.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/tall_owners.h"

struct thread_pool;

namespace svd_detail {

// Once bidiagonalise_owned has left the bidiagonal form in w and e (with
// its yardstick `norm`) and the reflectors in the owners' parts: U in the
// parts and the singular values in w. e is scratch from then on.
void form_u_and_diagonalise(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, double norm,
                            const svd_tuning &tuning);

} // namespace svd_detail
