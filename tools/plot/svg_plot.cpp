/*
 * Builds the errors figure as one SVG string. choose_axes first fixes the frame and the ranges,
 * and from then on x_of and y_of turn set sizes and errors into pixels for every part. The helpers
 * append to the string in painting order, since later elements cover earlier ones: axes and grid,
 * the band, the curves, the legend, then the marker. The curves' vertices are collected on the
 * way, because the marker's label is placed clear of them. The heights set aside in frame_for must
 * agree with what legend and gene_list draw. At least one row is needed, with sizes from 1 upwards
 * in increasing order, and the honest errors, when given, must match the rows one to one.
 */
#include "tools/plot/svg_plot.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "selection/gene_selection.h"
#include "tools/plot/label_place.h"
#include "tools/plot/svg_text.h"
#include "tools/plot/xml_text.h"

namespace {

// The picture's size and the plot area in it, in pixels. The default size
// matches a common browser window so that a screenshot shows all of it;
// other sizes keep the margins and give the rest to the plot.
struct frame {
    // All in pixels from the upper left corner. left, right, top and bottom are the positions of
    // the plot's edges, not widths of margins, and bottom is the larger number of the two as y
    // grows downwards.
    double width, height;
    double left, right, top, bottom;
};

// Genes listed under the plot before the rest are only counted, in
// columns of this many.
constexpr size_t genes_listed = 10, genes_per_column = 5;

// Below the plot, from its bottom edge down (baselines): the x axis's
// title, the gene list's heading, its rows and the line of how many more,
// the sources (under the plot when the legend takes their place above) and
// the note at the foot of the picture. Each follows the one before, so no
// empty band is left between them whatever the list holds.
struct below_plot {
    // Distances below the plot's bottom edge. more and sources stay 0 when their line is not
    // drawn.
    double axis_title = 42, heading = 60, first_gene = 84, more = 0, sources = 0, note = 0;
    size_t rows = 0; // gene rows in a column
};

// `last` is the lowest baseline so far, and each part is set a fixed step under it. With twelve
// genes and two curves the fifth gene row is at 84 + 80 = 164, the line of how many more at 188,
// the sources at 212 and the note at 232. Without genes and with one curve the note is at 42 + 20
// = 62.
below_plot below_the_plot(const plot_input &input, size_t genes)
{
    below_plot b;
    double last = b.axis_title;
    if (input.gene_list && genes > 0) {
        // The first column is filled before the second starts, so it decides the height: three
        // genes need three rows, seven need five.
        b.rows = genes < genes_per_column ? genes : genes_per_column;
        last = b.first_gene + 20.0 * static_cast<double>(b.rows - 1);
        // gene_list writes the line of how many more under the same condition; change both
        // together.
        if (genes > genes_listed) {
            b.more = b.first_gene + 20.0 * genes_per_column + 4;
            last = b.more;
        }
    }
    if (!input.honest.empty()) {
        b.sources = last + 24;
        last = b.sources;
    }
    b.note = last + 20;
    return b;
}

// Declared ahead of its definition because frame_for needs the marked row's number of genes to
// know how high the list will be.
size_t marked_genes(const plot_input &input);

frame frame_for(const plot_input &input)
{
    frame f;
    f.width = input.width;
    f.height = input.height;
    f.left = 80;
    // The right margin is the same whether or not the rate axis is drawn in it.
    f.right = f.width - 90;
    // With two curves the legend's lines stand between the title and the plot.
    f.top = input.honest.empty() ? 70 : (input.procedure >= 0 ? 104 : 88) + (input.honest_lowest.empty() ? 0 : 16);
    // Counted up from the foot, so that the note's baseline falls 16 pixels above the picture's
    // lower edge, where svg_plot writes it. At a height of 600 with a note distance of 62 the plot
    // ends at 522.
    f.bottom = f.height - 16 - below_the_plot(input, marked_genes(input)).note;
    return f;
}
// Points stay this far from the ends of the x axis and the top of the y axis.
constexpr double x_inset = 14, y_inset = 10;
// Characters of a listed gene name (and its annotation) before it is cut short.
constexpr size_t name_characters = 40, annotated_characters = 48;

// Average advance of a character of the 13-pixel bold label, a little
// generous so that the box holds the whole text.
constexpr double label_character_width = 8.6;

// choose_axes makes the x range at least one decade and y_max at least one step, so x_of and y_of
// have no zero to divide by.
struct axes {
    frame f;
    double log_lo, log_hi; // x range, as log10 of set sizes
    long long y_max, y_step; // y range 0..y_max errors; wider than the counts, whose top step may pass 2^31
};

double x_of(const axes &a, double size)
{
    // Equal ratios take equal widths. On a range of 1 to 100 between the edges 80 and 810, size 10
    // lies halfway, at 94 + 0.5 * 702 = 445. The size must be above 0 for its logarithm.
    return a.f.left + x_inset + (std::log10(size) - a.log_lo) / (a.log_hi - a.log_lo) * (a.f.right - a.f.left - 2 * x_inset);
}

double y_of(const axes &a, double errors)
{
    // No errors lie on the bottom edge and y_max lies y_inset under the top. With top 70 and
    // bottom 522, y_max comes out at 522 - 442 = 80.
    return a.f.bottom - errors / static_cast<double>(a.y_max) * (a.f.bottom - a.f.top - y_inset);
}

// Takes the x range from the first and the last row, so the rows must not be empty and must be
// sorted by size.
axes choose_axes(const plot_input &input)
{
    const std::vector<report_row> &rows = input.rows;
    axes a;
    a.f = frame_for(input);
    // The axis starts at the power of ten at or below the smallest size: 3 gives 1, and 20 gives
    // 10.
    double lo = std::pow(10.0, std::floor(std::log10(static_cast<double>(rows.front().size))));
    double hi = rows.back().size;
    // Sizes 20 to 50 give lo = 10 and raise hi from 50 to 100.
    if (hi < 10 * lo) hi = 10 * lo; // at least one decade, so a short report is not stretched
    a.log_lo = std::log10(lo);
    a.log_hi = std::log10(hi);
    // The y range must hold everything drawn, so the report, the honest means, the band's upper
    // edge and the whole procedure all take part. Means are rounded up, 3.5 to 4, so that no point
    // lies above the last grid line.
    int most = 0;
    for (const report_row &row : rows) most = row.errors > most ? row.errors : most;
    for (double h : input.honest) most = std::ceil(h) > most ? static_cast<int>(std::ceil(h)) : most;
    for (double h : input.honest_highest) most = std::ceil(h) > most ? static_cast<int>(std::ceil(h)) : most;
    // An absent procedure is negative and so never raises the maximum.
    if (std::ceil(input.procedure) > most) most = static_cast<int>(std::ceil(input.procedure));
    // Whole errors: steps of at least 1.
    const long long step = static_cast<long long>(nice_step(most, 1));
    // Division rounding up: 7 errors in steps of 2 need 4 steps, which makes y_max 8.
    const long long ticks = (most + step - 1) / step;
    a.y_step = step;
    // With no errors at all the ticks come to 0; one step is kept so that the axis has a height.
    a.y_max = step * (ticks < 1 ? 1 : ticks);
    return a;
}

// Grid, ticks and labels are gathered in separate strings in one pass, then written as a group
// each with a shared style.
void x_axis(std::string &svg, const axes &a)
{
    const double left = a.f.left, right = a.f.right, top = a.f.top, bottom = a.f.bottom;
    double lo = std::pow(10.0, a.log_lo), hi = std::pow(10.0, a.log_hi);
    // Beyond three decades the labels at 2 and 5 would crowd, so only powers of ten keep theirs.
    // The extra 0.01 lets a range of exactly three decades, such as 1 to 1000, pass despite
    // rounding.
    bool many_decades = a.log_hi - a.log_lo > 3.01;
    std::string grid, ticks, labels;
    // lo and hi come back from logarithms and may be off in the last digits; the small factor
    // keeps the tick at the very end from being lost.
    for (double decade = lo; decade <= hi * 1.000001; decade *= 10) {
        for (int m = 1; m <= 9; m++) {
            double v = m * decade;
            // The last decade may be cut short: with hi = 300 the ticks are at 100, 200 and 300.
            if (v > hi * 1.000001) break;
            double x = x_of(a, v);
            bool labelled = m == 1 || (!many_decades && (m == 2 || m == 5));
            ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, bottom, x, bottom + (labelled ? 6 : 3));
            // Ticks without a label are shorter and get no grid line.
            if (!labelled) continue;
            grid += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, top, x, bottom);
            labels += format("<text x=\"%.2f\" y=\"%.2f\">%.0f</text>\n", x, bottom + 20, v);
        }
    }
    svg += "<g class=\"x-grid\" stroke=\"#e8e8e8\" stroke-width=\"1\">\n" + grid + "</g>\n";
    svg += "<g class=\"x-ticks\" stroke=\"#333333\" stroke-width=\"1\">\n" + ticks + "</g>\n";
    svg += "<g class=\"x-labels\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">\n" + labels + "</g>\n";
    svg += format("<text class=\"x-title\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" text-anchor=\"middle\" fill=\"#222222\">"
                  "Number of genes in the set (logarithmic scale)</text>\n",
                  (left + right) / 2, bottom + 42);
}

void y_axes(std::string &svg, const axes &a, int samples, bool two_curves)
{
    const double left = a.f.left, right = a.f.right, top = a.f.top, bottom = a.f.bottom;
    std::string grid, ticks, labels, rates;
    // y_max is a whole multiple of y_step, so the last tick falls exactly on it. The counter is a
    // long long like both of them, since the top step may not fit an int.
    for (long long e = 0; e <= a.y_max; e += a.y_step) {
        double y = y_of(a, e);
        grid += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, y, right, y);
        ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left - 6, y, left, y);
        labels += format("<text x=\"%.2f\" y=\"%.2f\">%lld</text>\n", left - 10, y + 4, e);
        // The rate axis ticks on the same grid lines, each the rate of that
        // many errors, so that both axes read off one line.
        if (samples > 0) {
            ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", right, y, right + 6, y);
            rates += format("<text class=\"rate\" data-errors=\"%lld\" x=\"%.2f\" y=\"%.2f\">", e, right + 10, y + 4) +
                     percent(static_cast<double>(e) / samples) + "</text>\n";
        }
    }
    svg += "<g class=\"y-grid\" stroke=\"#e8e8e8\" stroke-width=\"1\">\n" + grid + "</g>\n";
    svg += "<g class=\"y-ticks\" stroke=\"#333333\" stroke-width=\"1\">\n" + ticks + "</g>\n";
    svg += "<g class=\"y-labels\" font-size=\"12\" text-anchor=\"end\" fill=\"#333333\">\n" + labels + "</g>\n";
    double middle = (top + bottom) / 2;
    // The text is turned about its own anchor, so the y given to rotate must equal its y
    // attribute; otherwise the title would swing away from the middle.
    svg += format("<text class=\"y-title\" x=\"24\" y=\"%.2f\" transform=\"rotate(-90 24 %.2f)\" font-size=\"13\" "
                  "text-anchor=\"middle\" fill=\"#222222\">%s</text>\n",
                  middle, middle, two_curves ? "Misclassified samples" : "Leave-one-out errors");
    if (samples > 0) {
        svg += "<g class=\"rate-labels\" font-size=\"12\" text-anchor=\"start\" fill=\"#333333\">\n" + rates + "</g>\n";
        const double x = a.f.width - 16;
        svg += format("<text class=\"rate-title\" x=\"%.2f\" y=\"%.2f\" transform=\"rotate(90 %.2f %.2f)\" font-size=\"13\" "
                      "text-anchor=\"middle\" fill=\"#222222\">Error rate (of %d samples)</text>\n",
                      x, middle, x, middle, samples);
    }
    // This string hides the type `frame` for the rest of the function. It is written last so that
    // the axis lines lie over the ends of the grid lines.
    std::string frame = format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, top, left, bottom) +
                        format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, bottom, right, bottom);
    // The right edge is drawn only when it serves as the rate axis.
    if (samples > 0) frame += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", right, top, right, bottom);
    svg += "<g class=\"axes\" stroke=\"#333333\" stroke-width=\"1.2\">\n" + frame + "</g>\n";
}

std::string errors_text(int errors, int samples)
{
    std::string text = std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (samples > 0) text += " (" + percent(static_cast<double>(errors) / samples) + ")";
    return text;
}

// Whole values go to the int version, so a mean of exactly 3 reads "3 errors" and one of 3.5 reads
// "3.50 errors".
std::string errors_text(double errors, int samples)
{
    if (errors == std::floor(errors)) return errors_text(static_cast<int>(errors), samples);
    std::string text = format("%.2f errors", errors);
    if (samples > 0) text += " (" + percent(errors / samples) + ")";
    return text;
}

// One curve: its polyline and a circle per point, of classes `line_class`
// and `point_class`; the vertices go into `vertices` for the label's place.
void curve_and_points(std::string &svg, const axes &a, const std::vector<report_row> &rows, const std::vector<double> &errors,
                      int samples, const char *line_class, const char *point_class, const char *colour, const char *dash,
                      std::vector<point2> &vertices)
{
    std::string points;
    // errors[k] belongs to rows[k], so errors must be at least as long as rows.
    for (size_t k = 0; k < rows.size(); k++) {
        point2 p{x_of(a, rows[k].size), y_of(a, errors[k])};
        vertices.push_back(p);
        points += format("%.2f,%.2f ", p.x, p.y);
    }
    // Drops the blank after the last vertex. There must be at least one row, as pop_back on an
    // empty string is undefined.
    points.pop_back();
    svg += format("<polyline class=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" stroke-linejoin=\"round\"%s points=\"",
                  line_class, colour, dash) +
           points + "\"/>\n";
    // The group's class is the point's with an "s" added: "point" circles stand in a group
    // "points".
    svg += format("<g class=\"%ss\" fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"1\">\n", point_class, colour);
    for (size_t k = 0; k < rows.size(); k++) {
        svg += format("<circle class=\"%s\" data-size=\"%d\" data-errors=\"%g\" cx=\"%.2f\" cy=\"%.2f\" r=\"4\">", point_class,
                      rows[k].size, errors[k], x_of(a, rows[k].size), y_of(a, errors[k]));
        // A title inside a circle is what browsers show when the pointer rests on it.
        svg += "<title>" + genes_text(rows[k].size) + ": " + errors_text(errors[k], samples) + "</title></circle>\n";
    }
    svg += "</g>\n";
}

// Draws the ring around the marked point and finds a place for its label. `curves` must already
// hold every line the label should keep clear of, so this is called after all of them are drawn.
void marker(std::string &svg, const axes &a, int size, double errors, int samples, bool honest,
            const std::vector<std::vector<point2>> &curves)
{
    double x = x_of(a, size), y = y_of(a, errors);
    svg += format("<circle class=\"marker\" data-size=\"%d\" data-errors=\"%g\" cx=\"%.2f\" cy=\"%.2f\" r=\"9\" fill=\"none\" "
                  "stroke=\"%s\" stroke-width=\"2.5\"/>\n",
                  size, errors, x, y, marker_colour);
    const std::string text = genes_text(size) + ", " + errors_text(errors, samples) + (honest ? ", honest" : "");
    // The text cannot be measured here, so its width is estimated from its length: 20 characters
    // give a box 172 pixels wide.
    const double w = label_character_width * static_cast<double>(text.size()), h = 16;
    // Places around the mark, nearest first: beside it, then further up or
    // down and sideways. The first that crosses no curve (nor the mark) and
    // stays in the plot wins.
    struct place {
        // The square of the distance, which sorts in the same order as the distance itself.
        double distance;
        box where;
        bool to_the_left;
    };
    std::vector<place> around;
    // The heights run in steps of 6 pixels over more than the whole plot, the sideways shifts in
    // quarters of the label's width up to three widths. Many of these places lie outside the plot;
    // clear_place prefers those within the area.
    for (double dy = -a.f.bottom; dy <= a.f.bottom; dy += 6)
        for (double shift = 0; shift <= 3 * w; shift += w / 4)
            for (bool left_side : {false, true}) {
                // `base` is the text's baseline and `start` its left end. The box reaches from 12
                // above the baseline to 4 below it, which is why the text is later written at the
                // box's top + 12.
                double base = y + dy, start = left_side ? x - 14 - w - shift : x + 14 + shift;
                around.push_back({dy * dy + shift * shift, {start, base - 12, start + w, base + h - 12}, left_side});
            }
    // Being stable, the sort keeps the order of creation among equal distances, so the right side
    // is tried before the left at the same height and shift.
    std::stable_sort(around.begin(), around.end(), [](const place &p, const place &q) { return p.distance < q.distance; });
    // clear_place takes bare boxes and returns an index, so the sides go into a second list in the
    // same order.
    std::vector<box> places;
    std::vector<bool> to_the_left;
    for (const place &p : around) {
        places.push_back(p.where);
        to_the_left.push_back(p.to_the_left);
    }
    std::vector<std::vector<point2>> obstacles = curves;
    // The mark itself becomes an obstacle, as a closed square of 20 pixels around its centre.
    obstacles.push_back({{x - 10, y - 10}, {x + 10, y - 10}, {x + 10, y + 10}, {x - 10, y + 10}, {x - 10, y - 10}});
    const box area{a.f.left + 2, a.f.top, a.f.right - 2, a.f.bottom - 2};
    // Points have a radius of 4 and lines a width of 2: keep 6 pixels clear.
    const size_t k = clear_place(places, obstacles, area, 6);
    const bool left_side = to_the_left[k];
    // A label pushed away from its mark points back to it.
    const box &b = places[k];
    // The point of the box nearest to the mark: each coordinate of the mark is held within the
    // box's edges.
    const double near_x = x < b.left ? b.left : x > b.right ? b.right : x, near_y = y < b.top ? b.top : y > b.bottom ? b.bottom : y;
    const double gap = std::hypot(near_x - x, near_y - y);
    // A near label needs no line, and the condition also keeps the division by gap away from zero.
    // The line ends 10 pixels from the mark's centre, just outside the ring: with the mark at x =
    // 100 and the box starting at 140 on the same height, gap is 40 and the line runs from 140 to
    // 110.
    if (gap > 30)
        svg += format("<line class=\"marker-leader\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                      "stroke-width=\"1\"/>\n",
                      near_x, near_y, x + (near_x - x) * 10 / gap, y + (near_y - y) * 10 / gap, marker_colour);
    // The white outline is painted before the fill, which keeps the text readable where it lies on
    // grid lines.
    svg += format("<text class=\"marker-label\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" font-weight=\"bold\" fill=\"%s\" "
                  "stroke=\"#ffffff\" stroke-width=\"4\" stroke-linejoin=\"round\" paint-order=\"stroke\" text-anchor=\"%s\" "
                  "data-box=\"%.2f %.2f %.2f %.2f\">",
                  left_side ? places[k].right : places[k].left, places[k].top + 12, marker_colour, left_side ? "end" : "start",
                  places[k].left, places[k].top, places[k].right, places[k].bottom) +
           text + "</text>\n";
}

// One line for each thing drawn, from the top down. frame_for sets aside 16 pixels for each
// optional entry, so an entry added here needs room there as well.
void legend(std::string &svg, const axes &a, double procedure, int samples, int repeats, bool band)
{
    struct entry {
        const char *colour, *dash;
        std::string text;
    };
    std::vector<entry> entries = {
        {honest_colour, "", std::string("Honest: the selection repeated in each fold without its held-out samples") +
                                (repeats > 1 ? ", mean of " + std::to_string(repeats) + " repeats" : "")},
    };
    // This entry's `dash` carries its own stroke width, to show a broad pale stripe like the band.
    if (band)
        entries.push_back({honest_colour, " stroke-width=\"9\" stroke-opacity=\"0.25\"",
                           "Spread of the honest errors over the repeats, lowest to highest"});
    entries.push_back({curve_colour, "", "Report: leave-one-out on genes chosen with every sample (optimistic)"});
    if (procedure >= 0)
        entries.push_back({procedure_colour, " stroke-dasharray=\"6 4\"",
                           "Whole procedure, each fold choosing its own size: " + errors_text(procedure, samples)});
    svg += "<g class=\"legend\" font-size=\"12\" fill=\"#222222\">\n";
    for (size_t k = 0; k < entries.size(); k++) {
        // Counted upwards from the plot, the last entry 8 pixels above it. The first comes out at
        // 64 with two entries (88 - 8 - 16) and also with four (120 - 8 - 48), so the title above
        // keeps its distance.
        double y = a.f.top - 8 - 16.0 * static_cast<double>(entries.size() - 1 - k);
        // An attribute may stand only once in an XML element, so the usual width is left out when
        // the entry brings its own.
        const bool wide = entries[k].dash[0] != '\0' && std::string(entries[k].dash).find("stroke-width") != std::string::npos;
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"%s%s/>\n", a.f.left, y - 4,
                      a.f.left + 24, y - 4, entries[k].colour, wide ? "" : " stroke-width=\"2.5\"", entries[k].dash);
        svg += format("<text class=\"legend-entry\" x=\"%.2f\" y=\"%.2f\">", a.f.left + 30, y) + xml_escaped(entries[k].text) +
               "</text>\n";
    }
    svg += "</g>\n";
}

void gene_list(std::string &svg, const frame &f, const below_plot &below, const report_row &best, double errors, int samples,
               bool honest, const std::map<std::string, std::string> &annotations)
{
    const std::string what = honest ? "The report's set at the fewest honest errors: "
                                    : "Smallest set with the fewest errors: ";
    // Without honest errors and with a known sample count, the heading says how many of the
    // samples were misclassified; otherwise it uses the same wording as the marker's label.
    std::string heading = what + genes_text(best.size) + ", " +
                          (samples > 0 && !honest ? std::to_string(best.errors) + " of " + std::to_string(samples) +
                                                        " samples misclassified (" +
                                                        percent(static_cast<double>(best.errors) / samples) + ")"
                                                  : errors_text(errors, samples) + (honest ? " honest" : ""));
    const double top = f.bottom + below.heading;
    svg += format("<text class=\"best-heading\" x=\"%.2f\" y=\"%.2f\" font-size=\"14\" font-weight=\"bold\" fill=\"#222222\">",
                  f.left, top) +
           xml_escaped(heading) + "</text>\n";
    svg += "<g class=\"best-genes\" font-size=\"13\" fill=\"#222222\">\n";
    size_t shown = best.genes.size() < genes_listed ? best.genes.size() : genes_listed;
    const size_t per_column = genes_per_column;
    for (size_t k = 0; k < shown; k++) {
        // The first five genes go left, the next five 380 pixels further right. The eighth gene
        // has k = 7, so it stands in the second column, third row. There are only these two
        // columns, so genes_listed must not exceed twice genes_per_column.
        double x = f.left + (k < per_column ? 0 : 380);
        double y = f.bottom + below.first_gene + 20 * static_cast<double>(k % per_column);
        const auto note = annotations.find(best.genes[k]);
        // A gene without an annotation, or with an empty one, is shown by its name alone and cut
        // at the shorter length.
        const std::string label = note == annotations.end() || note->second.empty()
                                      ? shortened(best.genes[k], name_characters)
                                      : shortened(best.genes[k] + " (" + note->second + ")", annotated_characters);
        svg += format("<text class=\"gene\" x=\"%.2f\" y=\"%.2f\">%zu. ", x, y, k + 1) + xml_escaped(label) + "</text>\n";
    }
    if (best.genes.size() > shown) {
        // With 37 genes this says 27 more. The literal is in two pieces because the "a" of "and"
        // is a hexadecimal digit and would otherwise be read as part of the escape before it.
        svg += format("<text class=\"more\" x=\"%.2f\" y=\"%.2f\" font-style=\"italic\">", f.left, f.bottom + below.more) +
               "\xE2\x80\xA6" "and " + std::to_string(best.genes.size() - shown) + " more</text>\n";
    }
    svg += "</g>\n";
}

size_t marked_genes(const plot_input &input)
{
    // Without rows there is nothing to index, since marked_row then gives 0 as well.
    return input.rows.empty() ? 0 : input.rows[marked_row(input)].genes.size();
}

} // namespace

// Both the layout and the drawing ask this function, so the room kept for the gene list and the
// genes listed come from the same row. Honest errors decide when they are given, the report's
// otherwise.
size_t marked_row(const plot_input &input)
{
    std::vector<int> sizes;
    std::vector<double> errors;
    for (size_t k = 0; k < input.rows.size(); k++) {
        sizes.push_back(input.rows[k].size);
        errors.push_back(input.honest.empty() ? input.rows[k].errors : input.honest[k]);
    }
    const int best = smallest_with_fewest(sizes, errors);
    // 0 also stands for finding no row, so callers must make sure that there is one before using
    // it as an index.
    return best < 0 ? 0 : static_cast<size_t>(best);
}

std::string svg_plot(const plot_input &input)
{
    const std::vector<report_row> &rows = input.rows;
    const bool two_curves = !input.honest.empty();
    axes a = choose_axes(input);
    const frame &f = a.f;
    // The same index is used for the rows and for the honest errors.
    const size_t marked = marked_row(input);
    const report_row &best = rows[marked];
    const std::string title = !input.title.empty() ? input.title
                              : two_curves         ? "Honest and report errors by number of genes"
                                                   : "Leave-one-out errors by number of genes";

    std::string svg = svg_head(f.width, f.height, title);
    std::string subtitle = input.source + (input.samples > 0 ? ", " + std::to_string(input.samples) + " samples" : "");
    // The legend takes the subtitle's place above the plot.
    const below_plot below = below_the_plot(input, best.genes.size());
    // With one curve the subtitle stands above the plot, at 50; below.sources is set only when
    // there are honest errors.
    const double subtitle_y = two_curves ? f.bottom + below.sources : 50;
    svg += format("<text class=\"subtitle\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" text-anchor=\"middle\" fill=\"#555555\">",
                  f.width / 2, subtitle_y) +
           xml_escaped(shortened(subtitle, 100)) + "</text>\n";
    y_axes(svg, a, input.samples, two_curves);
    x_axis(svg, a);
    // Both lists must be as long as the rows, because the loops below index them by row.
    const bool band = two_curves && input.honest_lowest.size() == rows.size() && input.honest_highest.size() == rows.size();
    if (band) {
        // Behind the curves: up along the highest counts, back along the lowest.
        std::string points;
        for (size_t k = 0; k < rows.size(); k++) points += format("%.2f,%.2f ", x_of(a, rows[k].size), y_of(a, input.honest_highest[k]));
        // Going back along the lowest counts closes the outline without crossing it. k is
        // unsigned, so it is tested before it is lowered; a test of k >= 0 would never end the
        // loop.
        for (size_t k = rows.size(); k-- > 0;) points += format("%.2f,%.2f ", x_of(a, rows[k].size), y_of(a, input.honest_lowest[k]));
        points.pop_back();
        svg += format("<polygon class=\"honest-band\" fill=\"%s\" fill-opacity=\"0.22\" stroke=\"none\" points=\"", honest_colour) +
               points + "\"/>\n";
    }
    std::vector<std::vector<point2>> curves(1);
    std::vector<double> report_errors;
    for (const report_row &row : rows) report_errors.push_back(row.errors);
    curve_and_points(svg, a, rows, report_errors, input.samples, "curve", "point", curve_colour, "", curves[0]);
    if (two_curves) {
        if (input.procedure >= 0) {
            double y = y_of(a, input.procedure);
            // The dashed line is also an obstacle for the marker's label, from edge to edge.
            curves.push_back({{f.left, y}, {f.right, y}});
            svg += format("<line class=\"procedure\" data-errors=\"%g\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                          "stroke-width=\"2\" stroke-dasharray=\"6 4\"/>\n",
                          input.procedure, f.left, y, f.right, y, procedure_colour);
        }
        // The new entry must exist before the call, which fills it through curves.back(). Drawn
        // after the report's curve, the honest one lies on top where they meet.
        curves.emplace_back();
        curve_and_points(svg, a, rows, input.honest, input.samples, "honest-curve", "honest-point", honest_colour, "",
                         curves.back());
        legend(svg, a, input.procedure, input.samples, input.repeats, band);
    }
    // The ring has to sit on the curve that chose the row, so it takes the honest errors when
    // there are two curves.
    const double marked_errors = two_curves ? input.honest[marked] : best.errors;
    marker(svg, a, best.size, marked_errors, input.samples, two_curves, curves);
    if (input.gene_list && !best.genes.empty())
        gene_list(svg, f, below, best, marked_errors, input.samples, two_curves, input.annotations);
    const char *note = two_curves ? "Honest errors are cv's: the genes were chosen again in each fold without its held-out samples."
                                  : "The genes were chosen using all samples, so these leave-one-out errors are optimistic.";
    // f.height - 16 is the same place as the plot's bottom plus below.note, from which frame_for
    // worked out the bottom edge.
    svg += format("<text class=\"note\" x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#666666\">", f.left, f.height - 16) +
           note + "</text>\n";
    svg += "</svg>\n";
    return svg;
}
