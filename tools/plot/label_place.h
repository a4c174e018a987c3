// Where a text label may go without crossing a curve.
#pragma once

#include <cstddef>
#include <vector>

struct box {
    double left, top, right, bottom;
};

struct point2 {
    double x, y;
};

// Whether the segment a-b meets the box (edges included).
bool segment_meets_box(point2 a, point2 b, const box &r);

// Whether any segment of any of the polylines meets the box.
bool box_meets_curves(const box &r, const std::vector<std::vector<point2>> &curves);

// The first of `candidates` that, grown by `margin` on every side (for the
// width of the lines and points), meets no curve and lies inside `area`;
// the first inside `area` when every one meets a curve; else the first.
std::size_t clear_place(const std::vector<box> &candidates, const std::vector<std::vector<point2>> &curves, const box &area,
                        double margin);
