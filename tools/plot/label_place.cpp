/*
 * Chooses a label position by testing each candidate box against the polylines, segment by
 * segment, with exact sign tests of cross products. Touching counts as meeting throughout, so the
 * choice errs towards keeping labels away from curves.
 */
#include "tools/plot/label_place.h"

namespace {

bool inside(point2 p, const box &r) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Which side of the line a-b the point c is on: +1, -1 or 0.
int side(point2 a, point2 b, point2 c)
{
    double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

bool segments_cross(point2 a, point2 b, point2 c, point2 d)
{
    int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    // Both ends strictly on one side rule out a crossing; a zero, an end on the other line, does
    // not.
    if (s1 * s2 > 0 || s3 * s4 > 0) return false;
    // Collinear segments from x 0 to 2 and 3 to 5 give zeros for every side, so only their extents
    // show that they are apart.
    if (s1 == 0 && s2 == 0) { // on one line: do the extents overlap?
        auto lo = [](double u, double v) { return u < v ? u : v; };
        auto hi = [](double u, double v) { return u > v ? u : v; };
        return lo(a.x, b.x) <= hi(c.x, d.x) && lo(c.x, d.x) <= hi(a.x, b.x) && lo(a.y, b.y) <= hi(c.y, d.y) &&
               lo(c.y, d.y) <= hi(a.y, b.y);
    }
    return true;
}

bool within(const box &inner, const box &outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
}

} // namespace

bool segment_meets_box(point2 a, point2 b, const box &r)
{
    // A segment wholly inside crosses no edge, so the edge tests alone would miss it.
    if (inside(a, r) || inside(b, r)) return true;
    point2 corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (int k = 0; k < 4; k++)
        if (segments_cross(a, b, corners[k], corners[(k + 1) % 4])) return true;
    return false;
}

bool box_meets_curves(const box &r, const std::vector<std::vector<point2>> &curves)
{
    for (const std::vector<point2> &curve : curves) {
        // A curve of one point has no segments; it is tested as a segment of zero length.
        if (curve.size() == 1 && segment_meets_box(curve[0], curve[0], r)) return true;
        for (std::size_t k = 1; k < curve.size(); k++)
            if (segment_meets_box(curve[k - 1], curve[k], r)) return true;
    }
    return false;
}

std::size_t clear_place(const std::vector<box> &candidates, const std::vector<std::vector<point2>> &curves, const box &area,
                        double margin)
{
    for (std::size_t k = 0; k < candidates.size(); k++) {
        const box &c = candidates[k];
        // The margin applies to the curves only; the candidate itself, not the grown box, has to
        // fit in the area.
        const box grown{c.left - margin, c.top - margin, c.right + margin, c.bottom + margin};
        if (within(c, area) && !box_meets_curves(grown, curves)) return k;
    }
    for (std::size_t k = 0; k < candidates.size(); k++)
        if (within(candidates[k], area)) return k;
    // This is also the answer for an empty list, so a caller that indexes with the result must
    // pass at least one candidate.
    return 0;
}
