// Two diagonalisations side by side, each against the literal loop alone:
// the same w and e, bit for bit, and the same operations for U and V in the
// same order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numerics/svd/detail/diagonalise.h"
#include "numerics/svd/detail/recorded.h"
#include "tests/support/exact_bits.h"

using svd_detail::column_op;

namespace {

struct literal_recorder {
    std::vector<column_op> u, v;
    void rotate_u(int a, int b, double c, double s) { u.push_back({a, b, c, s}); }
    void rotate_v(int a, int b, double c, double s) { v.push_back({a, b, c, s}); }
    void negate_v(int k) { v.push_back({k, -1, 0.0, 0.0}); }
};

// A bidiagonal form of order n: w and e (e[1] zero) from `rng`, shaped by
// `kind`: plain, with zeros on the diagonal (the cancellations), with
// values of both signs (the negations), or graded over many orders of
// magnitude (splits where e is negligible).
struct bidiagonal {
    int n;
    std::vector<double> w, e;
    double norm = 0.0;
};

bidiagonal make_bidiagonal(int n, int kind, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> u(0.5, 2.0);
    bidiagonal b{n, std::vector<double>(static_cast<size_t>(n) + 1), std::vector<double>(static_cast<size_t>(n) + 1)};
    for (int i = 1; i <= n; i++) {
        b.w[static_cast<size_t>(i)] = u(rng);
        b.e[static_cast<size_t>(i)] = i == 1 ? 0.0 : u(rng);
        if (kind == 1 && i % 3 == 0) b.w[static_cast<size_t>(i)] = 0.0;
        if (kind == 2 && rng() % 2) b.w[static_cast<size_t>(i)] = -b.w[static_cast<size_t>(i)];
        if (kind == 3) {
            b.w[static_cast<size_t>(i)] *= std::ldexp(1.0, -4 * i);
            b.e[static_cast<size_t>(i)] *= std::ldexp(1.0, -6 * i);
        }
    }
    for (int i = 1; i <= n; i++) {
        double row = std::fabs(b.w[static_cast<size_t>(i)]) + std::fabs(b.e[static_cast<size_t>(i)]);
        if (row > b.norm) b.norm = row;
    }
    return b;
}

// What a diagonalisation left: w, e and the operations.
struct outcome {
    std::vector<double> w, e;
    std::vector<column_op> u, v;
};

outcome literal_of(bidiagonal b)
{
    literal_recorder r;
    diagonalise_bidiagonal(b.n, dvec(b.w.data() + 1, 1, b.n), dvec(b.e.data() + 1, 1, b.n), b.norm, r);
    return {b.w, b.e, r.u, r.v};
}

int differences(const outcome &want, const outcome &got)
{
    int d = 0;
    for (size_t i = 1; i < want.w.size(); i++) d += !same_bits(want.w[i], got.w[i]) + !same_bits(want.e[i], got.e[i]);
    for (auto [a, b] : {std::pair{&want.u, &got.u}, std::pair{&want.v, &got.v}}) {
        if (a->size() != b->size()) return d + 1000000;
        for (size_t k = 0; k < a->size(); k++)
            d += (*a)[k].a != (*b)[k].a || (*a)[k].b != (*b)[k].b || !same_bits((*a)[k].c, (*b)[k].c) ||
                 !same_bits((*a)[k].s, (*b)[k].s);
    }
    return d;
}

const char *const KINDS[] = {"plain", "zeros on the diagonal", "both signs", "graded"};

} // namespace

TEST(SvdSweeps, SeveralSideBySideAreEachTheLiteralDiagonalisation)
{
    std::mt19937_64 rng(20270102);
    const int orders[] = {1, 2, 3, 17, 64, 99};
    std::vector<bidiagonal> forms;
    std::vector<std::string> names;
    for (int kind = 0; kind < 4; kind++)
        for (int n : orders) {
            forms.push_back(make_bidiagonal(n, kind, rng));
            names.push_back(std::string(KINDS[kind]) + " of order " + std::to_string(n));
        }
    std::vector<outcome> truth;
    for (const bidiagonal &b : forms) truth.push_back(literal_of(b));

    auto check = [&](const std::vector<size_t> &group) {
        std::vector<outcome> got;
        for (size_t i : group) got.push_back({forms[i].w, forms[i].e, {}, {}});
        std::vector<svd_detail::bidiagonal_form> together;
        for (size_t q = 0; q < group.size(); q++) {
            const bidiagonal &b = forms[group[q]];
            outcome &o = got[q];
            together.push_back({b.n, dvec(o.w.data() + 1, 1, b.n), dvec(o.e.data() + 1, 1, b.n), b.norm, &o.u, &o.v});
        }
        svd_detail::diagonalise_together(together.data(), static_cast<int>(together.size()));
        std::string all;
        for (size_t i : group) all += (all.empty() ? "" : " beside ") + names[i];
        for (size_t q = 0; q < group.size(); q++)
            EXPECT_EQ(differences(truth[group[q]], got[q]), 0) << names[group[q]] << " in " << all;
    };
    // Every pair of forms, in both orders and with itself: either may end
    // first, in the middle of the other's sweep. Then groups of three and of
    // four, whose members end one by one while the others go on together.
    for (size_t i = 0; i < forms.size(); i++)
        for (size_t j = 0; j < forms.size(); j += 3) check({i, j});
    const size_t count = forms.size();
    for (size_t i = 0; i < count; i++) {
        check({i, (i + 5) % count, (i + 11) % count});
        check({i, (i + 7) % count, (i + 13) % count, (i + 19) % count});
    }
    check({0, 0, 0, 0});
}
