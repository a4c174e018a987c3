#include "tools/plot/svg_plot.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "tools/plot/xml_text.h"

namespace {

// The picture's size and the plot area in it, in pixels; the size matches a
// common browser window so that a screenshot shows all of it.
constexpr double width = 900, height = 600;
constexpr double left = 80, right = 810, top = 70, bottom = 360;
// Points stay this far from the ends of the x axis and the top of the y axis.
constexpr double x_inset = 14, y_inset = 10;
// Genes listed under the plot before the rest are only counted.
constexpr size_t genes_listed = 10;
// Characters of a listed gene name before it is cut short.
constexpr size_t name_characters = 40;

const char curve_colour[] = "#1f77b4";
const char marker_colour[] = "#d62728";

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(buffer, n < 0 ? 0 : n >= static_cast<int>(sizeof buffer) ? sizeof buffer - 1 : static_cast<size_t>(n));
}

std::string percent(double rate)
{
    double p = 100.0 * rate;
    return std::fabs(p - std::round(p)) < 1e-9 ? format("%.0f %%", p) : format("%.1f %%", p);
}

// The smallest step of 1, 2 or 5 times a power of ten, from `smallest_decade`
// up, that covers 0..most in at most 8 steps.
double nice_step(double most, double smallest_decade)
{
    for (double decade = smallest_decade;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (std::ceil(most / (m * decade) - 1e-9) <= 8) return m * decade;
}

struct axes {
    double log_lo, log_hi; // x range, as log10 of set sizes
    long long y_max, y_step; // y range 0..y_max errors; wider than the counts, whose top step may pass 2^31
};

double x_of(const axes &a, double size)
{
    return left + x_inset + (std::log10(size) - a.log_lo) / (a.log_hi - a.log_lo) * (right - left - 2 * x_inset);
}

double y_of(const axes &a, double errors) { return bottom - errors / static_cast<double>(a.y_max) * (bottom - top - y_inset); }

axes choose_axes(const std::vector<report_row> &rows)
{
    axes a;
    double lo = std::pow(10.0, std::floor(std::log10(static_cast<double>(rows.front().size))));
    double hi = rows.back().size;
    if (hi < 10 * lo) hi = 10 * lo; // at least one decade, so a short report is not stretched
    a.log_lo = std::log10(lo);
    a.log_hi = std::log10(hi);
    int most = 0;
    for (const report_row &row : rows) most = row.errors > most ? row.errors : most;
    // Whole errors: steps of at least 1.
    const long long step = static_cast<long long>(nice_step(most, 1));
    const long long ticks = (most + step - 1) / step;
    a.y_step = step;
    a.y_max = step * (ticks < 1 ? 1 : ticks);
    return a;
}

void x_axis(std::string &svg, const axes &a)
{
    double lo = std::pow(10.0, a.log_lo), hi = std::pow(10.0, a.log_hi);
    bool many_decades = a.log_hi - a.log_lo > 3.01;
    std::string grid, ticks, labels;
    for (double decade = lo; decade <= hi * 1.000001; decade *= 10) {
        for (int m = 1; m <= 9; m++) {
            double v = m * decade;
            if (v > hi * 1.000001) break;
            double x = x_of(a, v);
            bool labelled = m == 1 || (!many_decades && (m == 2 || m == 5));
            ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, bottom, x, bottom + (labelled ? 6 : 3));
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

void y_axes(std::string &svg, const axes &a, int samples)
{
    std::string grid, ticks, labels, rates;
    for (long long e = 0; e <= a.y_max; e += a.y_step) {
        double y = y_of(a, e);
        grid += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, y, right, y);
        ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left - 6, y, left, y);
        labels += format("<text x=\"%.2f\" y=\"%.2f\">%lld</text>\n", left - 10, y + 4, e);
    }
    if (samples > 0) {
        // The rate axis has round percentages of its own, placed where that
        // rate of the samples lies on the error axis.
        double most = 100.0 * static_cast<double>(a.y_max) / samples;
        double step = nice_step(most, 1e-6);
        for (int k = 0; k * step <= most * (1 + 1e-9); k++) {
            double y = y_of(a, k * step / 100.0 * samples);
            ticks += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", right, y, right + 6, y);
            rates += format("<text x=\"%.2f\" y=\"%.2f\">", right + 10, y + 4) + format("%g %%", std::round(k * step * 1e6) / 1e6) + "</text>\n";
        }
    }
    svg += "<g class=\"y-grid\" stroke=\"#e8e8e8\" stroke-width=\"1\">\n" + grid + "</g>\n";
    svg += "<g class=\"y-ticks\" stroke=\"#333333\" stroke-width=\"1\">\n" + ticks + "</g>\n";
    svg += "<g class=\"y-labels\" font-size=\"12\" text-anchor=\"end\" fill=\"#333333\">\n" + labels + "</g>\n";
    double middle = (top + bottom) / 2;
    svg += format("<text class=\"y-title\" x=\"24\" y=\"%.2f\" transform=\"rotate(-90 24 %.2f)\" font-size=\"13\" "
                  "text-anchor=\"middle\" fill=\"#222222\">Leave-one-out errors</text>\n",
                  middle, middle);
    if (samples > 0) {
        svg += "<g class=\"rate-labels\" font-size=\"12\" text-anchor=\"start\" fill=\"#333333\">\n" + rates + "</g>\n";
        svg += format("<text class=\"rate-title\" x=\"884\" y=\"%.2f\" transform=\"rotate(90 884 %.2f)\" font-size=\"13\" "
                      "text-anchor=\"middle\" fill=\"#222222\">Error rate (of %d samples)</text>\n",
                      middle, middle, samples);
    }
    std::string frame = format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, top, left, bottom) +
                        format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left, bottom, right, bottom);
    if (samples > 0) frame += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", right, top, right, bottom);
    svg += "<g class=\"axes\" stroke=\"#333333\" stroke-width=\"1.2\">\n" + frame + "</g>\n";
}

std::string errors_text(int errors, int samples)
{
    std::string text = std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (samples > 0) text += " (" + percent(static_cast<double>(errors) / samples) + ")";
    return text;
}

std::string genes_text(int size) { return std::to_string(size) + (size == 1 ? " gene" : " genes"); }

void curve_and_points(std::string &svg, const axes &a, const std::vector<report_row> &rows, int samples)
{
    std::string points;
    for (const report_row &row : rows) points += format("%.2f,%.2f ", x_of(a, row.size), y_of(a, row.errors));
    points.pop_back();
    svg += "<polyline class=\"curve\" fill=\"none\" stroke=\"" + std::string(curve_colour) +
           "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
    svg += "<g class=\"points\" fill=\"" + std::string(curve_colour) + "\" stroke=\"#ffffff\" stroke-width=\"1\">\n";
    for (const report_row &row : rows) {
        svg += format("<circle class=\"point\" data-size=\"%d\" data-errors=\"%d\" cx=\"%.2f\" cy=\"%.2f\" r=\"4\">", row.size,
                      row.errors, x_of(a, row.size), y_of(a, row.errors));
        svg += "<title>" + genes_text(row.size) + ": " + errors_text(row.errors, samples) + "</title></circle>\n";
    }
    svg += "</g>\n";
}

void marker(std::string &svg, const axes &a, const report_row &best, int samples)
{
    double x = x_of(a, best.size), y = y_of(a, best.errors);
    svg += format("<circle class=\"marker\" data-size=\"%d\" data-errors=\"%d\" cx=\"%.2f\" cy=\"%.2f\" r=\"9\" fill=\"none\" "
                  "stroke=\"%s\" stroke-width=\"2.5\"/>\n",
                  best.size, best.errors, x, y, marker_colour);
    // Beside the mark, on whichever side has room.
    bool to_the_left = x > right - 200;
    double label_x = to_the_left ? x - 14 : x + 14;
    double label_y = y - 24 < top + 14 ? y + 30 : y - 24;
    // A white outline keeps the label readable where it crosses the curve.
    svg += format("<text class=\"marker-label\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" font-weight=\"bold\" fill=\"%s\" "
                  "stroke=\"#ffffff\" stroke-width=\"4\" stroke-linejoin=\"round\" paint-order=\"stroke\" text-anchor=\"%s\">",
                  label_x, label_y, marker_colour, to_the_left ? "end" : "start") +
           genes_text(best.size) + ", " + errors_text(best.errors, samples) + "</text>\n";
}

void gene_list(std::string &svg, const report_row &best, int samples)
{
    std::string heading = "Smallest set with the fewest errors: " + genes_text(best.size) + ", " +
                          (samples > 0 ? std::to_string(best.errors) + " of " + std::to_string(samples) +
                                             " samples misclassified (" +
                                             percent(static_cast<double>(best.errors) / samples) + ")"
                                       : errors_text(best.errors, 0));
    svg += format("<text class=\"best-heading\" x=\"%.2f\" y=\"420\" font-size=\"14\" font-weight=\"bold\" fill=\"#222222\">",
                  left) +
           xml_escaped(heading) + "</text>\n";
    svg += "<g class=\"best-genes\" font-size=\"13\" fill=\"#222222\">\n";
    size_t shown = best.genes.size() < genes_listed ? best.genes.size() : genes_listed;
    const size_t per_column = genes_listed / 2;
    for (size_t k = 0; k < shown; k++) {
        double x = left + (k < per_column ? 0 : 380);
        double y = 444 + 20 * static_cast<double>(k % per_column);
        svg += format("<text class=\"gene\" x=\"%.2f\" y=\"%.2f\">%zu. ", x, y, k + 1) +
               xml_escaped(shortened(best.genes[k], name_characters)) + "</text>\n";
    }
    if (best.genes.size() > shown) {
        svg += format("<text class=\"more\" x=\"%.2f\" y=\"%.2f\" font-style=\"italic\">", left,
                      444 + 20.0 * per_column + 4) +
               "\xE2\x80\xA6" "and " + std::to_string(best.genes.size() - shown) + " more</text>\n";
    }
    svg += "</g>\n";
}

} // namespace

std::string svg_plot(const plot_input &input)
{
    const std::vector<report_row> &rows = input.rows;
    axes a = choose_axes(rows);
    const report_row &best = rows[best_row(rows)];
    const std::string title = "Leave-one-out errors by number of genes";

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                  "font-family=\"DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif\">\n",
                  width, height, width, height);
    svg += "<title>" + title + "</title>\n";
    svg += format("<rect class=\"background\" x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
    svg += format("<text class=\"title\" x=\"%.2f\" y=\"30\" font-size=\"18\" font-weight=\"bold\" text-anchor=\"middle\" "
                  "fill=\"#111111\">",
                  width / 2) +
           title + "</text>\n";
    std::string subtitle = input.source + (input.samples > 0 ? ", " + std::to_string(input.samples) + " samples" : "");
    svg += format("<text class=\"subtitle\" x=\"%.2f\" y=\"50\" font-size=\"12\" text-anchor=\"middle\" fill=\"#555555\">",
                  width / 2) +
           xml_escaped(shortened(subtitle, 100)) + "</text>\n";
    y_axes(svg, a, input.samples);
    x_axis(svg, a);
    curve_and_points(svg, a, rows, input.samples);
    marker(svg, a, best, input.samples);
    gene_list(svg, best, input.samples);
    svg += format("<text class=\"note\" x=\"%.2f\" y=\"584\" font-size=\"11\" fill=\"#666666\">", left) +
           "The genes were chosen using all samples, so these leave-one-out errors are optimistic.</text>\n";
    svg += "</svg>\n";
    return svg;
}
