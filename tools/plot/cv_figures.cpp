/*
 * Draws two figures from a cross-validation curve, each returned as one complete SVG string: the
 * stability of the chosen gene sets, and the permuted labellings' errors beside the real one. Both
 * fix a panel in pixels, scale their values into it, collect bars and labels in separate strings
 * so that each lands in its own group, and end with the same two foot lines. Later elements are
 * painted over earlier ones, so the order of appending matters.
 */
#include "tools/plot/cv_figures.h"

#include <algorithm>
#include <cmath>

#include "tools/plot/svg_text.h"
#include "tools/plot/xml_text.h"

namespace {

constexpr char bar_colour[] = "#8da0cb";

// A horizontal axis of `ticks` labelled values under [left, right] at
// `bottom`, with its grid up to `top`.
struct panel {
    // Edges in pixels. SVG's y grows downwards, so bottom is the larger number and a value's
    // height is subtracted from it.
    double left, top, right, bottom;
};

// Lines and labels are gathered in one pass but written as two groups, since their attributes
// differ. hi must lie above lo, as the scale divides by their difference; label_format must take
// exactly one double. With bottom 400, top 100 and a range of 0 to 1, the value 0.25 is drawn at
// 400 - 0.25 * 300 = 325.
std::string y_grid(const panel &p, double lo, double hi, double step, const char *label_format)
{
    std::string svg = "<g class=\"y-grid\" stroke=\"#e8e8e8\" stroke-width=\"1\">\n", labels;
    // The small tolerance keeps the top line when repeated adding leaves v a hair above hi.
    for (double v = lo; v <= hi + 1e-9; v += step) {
        const double y = p.bottom - (v - lo) / (hi - lo) * (p.bottom - p.top);
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", p.left, y, p.right, y);
        labels += format("<text x=\"%.2f\" y=\"%.2f\">", p.left - 8, y + 4) + format(label_format, v) + "</text>\n";
    }
    svg += "</g>\n<g class=\"y-labels\" font-size=\"12\" text-anchor=\"end\" fill=\"#333333\">\n" + labels + "</g>\n";
    svg += format("<g class=\"axes\" stroke=\"#333333\" stroke-width=\"1.2\">\n<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n"
                  "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n</g>\n",
                  p.left, p.top, p.left, p.bottom, p.left, p.bottom, p.right, p.bottom);
    return svg;
}

// Only `text` is escaped; the other strings go into the tag as they are. `extra` follows a closing
// quote directly, so it has to begin with a space.
std::string text_at(const char *cls, double x, double y, const char *anchor, int size, const std::string &text,
                    const char *fill = "#222222", const char *extra = "")
{
    return format("<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" font-size=\"%d\" text-anchor=\"%s\" fill=\"%s\"%s>", cls, x, y, size,
                  anchor, fill, extra) +
           xml_escaped(text) + "</text>\n";
}

std::string foot(const figure_frame &f, const std::string &note)
{
    return text_at("subtitle", f.width / 2.0, f.height - 32, "middle", 12, shortened(f.source, 100), "#555555") +
           text_at("note", 80, f.height - 16, "start", 11, note, "#666666");
}

} // namespace

// Reads kuncheva in step with sizes, and final_shares in step with final_genes, so each pair must
// match in length. A size whose index is NaN gets no bar but keeps its place on the axis.
std::string stability_svg(const cv_curve &curve, int final_size, const figure_frame &f)
{
    const std::string title = f.title.empty() ? "Stability of the folds' gene sets" : f.title;
    std::string svg = svg_head(f.width, f.height, title);
    const size_t genes = std::min<size_t>(curve.final_genes.size(), 10);
    // The index on top; the final set's genes below it, a row of 20 pixels
    // each, right above the foot's two lines.
    const double below = genes ? 84.0 + 20.0 * static_cast<double>(genes) : 26.0;
    const panel top{80, 70, f.width - 40.0, f.height - 64 - below};
    // The axis starts at 0 unless an index is negative; then it starts at the quarter at or below
    // the lowest one: -0.3 gives floor(-1.2) / 4 = -0.5.
    double lowest = 0;
    for (double k : curve.kuncheva)
        if (!std::isnan(k)) lowest = std::min(lowest, std::floor(k * 4) / 4);
    svg += y_grid(top, lowest, 1, 0.25, "%.2f");
    svg += format("<text class=\"y-title\" x=\"24\" y=\"%.2f\" transform=\"rotate(-90 24 %.2f)\" font-size=\"13\" "
                  "text-anchor=\"middle\" fill=\"#222222\">Kuncheva's index</text>\n",
                  (top.top + top.bottom) / 2, (top.top + top.bottom) / 2);
    const size_t n = curve.sizes.size();
    const double slot = (top.right - top.left) / static_cast<double>(n ? n : 1);
    // Bars grow from zero, not from the panel's foot, so negative ones hang down. With lowest -0.5
    // and a panel from 100 to 400, zero is at 300 and -0.3 at 360: the rectangle starts at 300 and
    // is 60 high.
    const double zero_y = top.bottom - (0 - lowest) / (1 - lowest) * (top.bottom - top.top);
    std::string bars, labels;
    const size_t every = n > 30 ? 3 : n > 15 ? 2 : 1;
    for (size_t p = 0; p < n; p++) {
        const double x = top.left + slot * static_cast<double>(p);
        const double k = curve.kuncheva[p];
        if (!std::isnan(k)) {
            const double y = top.bottom - (k - lowest) / (1 - lowest) * (top.bottom - top.top);
            bars += format("<rect class=\"kuncheva-bar\" data-size=\"%d\" data-index=\"%.4f\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                           "height=\"%.2f\" fill=\"%s\"><title>%s: %.4f</title></rect>\n",
                           curve.sizes[p], k, x + slot * 0.15, std::min(y, zero_y), slot * 0.7, std::fabs(zero_y - y),
                           curve.sizes[p] == final_size ? marker_colour : curve_colour, genes_text(curve.sizes[p]).c_str(), k);
        }
        // Crowded axes label every second or third size, but the final size is labelled even when
        // it falls between.
        if (p % every == 0 || curve.sizes[p] == final_size)
            labels += format("<text x=\"%.2f\" y=\"%.2f\">%d</text>\n", x + slot / 2, top.bottom + 18, curve.sizes[p]);
    }
    svg += "<g class=\"kuncheva-bars\">\n" + bars + "</g>\n";
    svg += "<g class=\"x-labels\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">\n" + labels + "</g>\n";
    svg += text_at("x-title", (top.left + top.right) / 2, top.bottom + 38, "middle", 13,
                   "Number of genes in the set; the final set (" + genes_text(final_size) + ") in red");
    if (genes) {
        const double heading = top.bottom + 70;
        svg += text_at("best-heading", top.left, heading, "start", 14,
                       "The final set's genes: the share of the " + std::to_string(curve.folds) + " folds whose " +
                           std::to_string(final_size) + "-gene set holds each",
                       "#222222", " font-weight=\"bold\"");
        // Names get the 330 pixels before the bars; the 60 after them leave room for the
        // percentage, which starts 6 pixels past the end of even a full bar.
        const double bar_left = top.left + 330, bar_right = top.right - 60;
        for (size_t g = 0; g < genes; g++) {
            const double y = heading + 14 + 20.0 * static_cast<double>(g);
            const auto note = f.annotations.find(curve.final_genes[g]);
            const std::string name = note == f.annotations.end() || note->second.empty()
                                         ? curve.final_genes[g]
                                         : curve.final_genes[g] + " (" + note->second + ")";
            svg += text_at("gene", top.left, y + 12, "start", 13, std::to_string(g + 1) + ". " + shortened(name, 44));
            const double w = (bar_right - bar_left) * curve.final_shares[g];
            svg += format("<rect class=\"share-bar\" data-gene=\"%s\" data-share=\"%.4f\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                          "height=\"14\" fill=\"%s\"/>\n",
                          xml_escaped(curve.final_genes[g]).c_str(), curve.final_shares[g], bar_left, y + 1, w, bar_colour);
            svg += text_at("share", bar_left + w + 6, y + 12, "start", 12, percent(curve.final_shares[g]));
        }
    }
    svg += foot(f, "Kuncheva's index: 1 when every fold chose the same genes, about 0 when they share no more than chance gives.");
    return svg + "</svg>\n";
}

// A histogram of the permuted errors with the real error as a vertical line. It expects at least
// one permuted error, because bar heights are divided by an axis top taken from the highest count.
std::string permutations_svg(const cv_curve &curve, const figure_frame &f)
{
    const std::string title = f.title.empty() ? "The whole procedure's error against permuted labels" : f.title;
    std::string svg = svg_head(f.width, f.height, title);
    const std::vector<double> &null = curve.null_errors;
    // The range starts from the real error, so its line stays on the axis even when it lies
    // outside all the permuted ones.
    double lo = curve.procedure, hi = curve.procedure;
    bool whole = true;
    for (double e : null) {
        lo = std::min(lo, e);
        hi = std::max(hi, e);
        whole = whole && e == std::floor(e);
    }
    // Whole counts get a bin each; means over repeats bins of a round width.
    const double width = whole ? 1 : std::max(nice_step(hi - lo + 1e-9, 0.01) / 2, 0.01);
    // Bins start at a multiple of the width, and the added one holds hi itself: errors from 7.3 to
    // 9 with width 0.5 give start 7 and five bins, 7 to 9.
    const double start = std::floor(lo / width) * width;
    const size_t bins = static_cast<size_t>(std::floor((hi - start) / width)) + 1;
    std::vector<int> counts(bins, 0);
    // The nudge puts an error that divides to just under a whole number into its proper bin. The
    // number of bins was worked out without it, so min keeps the index from passing the last one.
    for (double e : null) counts[std::min(bins - 1, static_cast<size_t>(std::floor((e - start) / width + 1e-9)))]++;
    const int most = *std::max_element(counts.begin(), counts.end());
    const double step = nice_step(most, 1);
    // Rounded up to a whole step so that the top grid line is at or above the highest bar: 23 with
    // a step of 5 gives 25.
    const double top_count = step * std::ceil(most / step);
    const panel p{80, 90, f.width - 40.0, f.height - 110.0};
    svg += y_grid(p, 0, top_count, step, "%.0f");
    svg += format("<text class=\"y-title\" x=\"24\" y=\"%.2f\" transform=\"rotate(-90 24 %.2f)\" font-size=\"13\" "
                  "text-anchor=\"middle\" fill=\"#222222\">Permuted labellings</text>\n",
                  (p.top + p.bottom) / 2, (p.top + p.bottom) / 2);
    // One bin more than is drawn. Bars are centred on their bin's lower end, so the real error can
    // lie almost a whole bin right of the last centre; the spare width keeps its line inside the
    // panel.
    const double span = width * static_cast<double>(bins + 1);
    auto x_of = [&](double errors) { return p.left + (errors - start + width / 2) / span * (p.right - p.left); };
    std::string bars, labels;
    // Keeps the labels to twelve at most: 11 bins label each one, 12 to 23 every second.
    const size_t every = std::max<size_t>(1, bins / 12 + 1);
    for (size_t b = 0; b < bins; b++) {
        const double e = start + width * static_cast<double>(b);
        const double h = counts[b] / top_count * (p.bottom - p.top);
        bars += format("<rect class=\"null-bar\" data-errors=\"%g\" data-count=\"%d\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                       "height=\"%.2f\" fill=\"%s\"/>\n",
                       e, counts[b], x_of(e) - width / span * (p.right - p.left) * 0.45, p.bottom - h,
                       width / span * (p.right - p.left) * 0.9, h, bar_colour);
        if (b % every == 0) labels += format("<text x=\"%.2f\" y=\"%.2f\">%g</text>\n", x_of(e), p.bottom + 18, e);
    }
    svg += "<g class=\"null-bars\">\n" + bars + "</g>\n";
    svg += "<g class=\"x-labels\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">\n" + labels + "</g>\n";
    svg += text_at("x-title", (p.left + p.right) / 2, p.bottom + 38, "middle", 13,
                   "Misclassified samples of the whole procedure (of " + std::to_string(curve.samples) + ")");
    const double x = x_of(curve.procedure);
    svg += format("<line class=\"observed\" data-errors=\"%g\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                  "stroke-width=\"2.5\"/>\n",
                  curve.procedure, x, p.top - 6, x, p.bottom, marker_colour);
    char figure[96];
    std::snprintf(figure, sizeof figure, "the real labels: %g errors; p = %.4g over %zu permutations", curve.procedure,
                  curve.p_value, null.size());
    // The label runs towards the wider side of the line, and its white outline, painted before the
    // fill, keeps it readable over the bars.
    const bool right_half = x > (p.left + p.right) / 2;
    svg += text_at("observed-label", right_half ? x - 8 : x + 8, p.top + 6, right_half ? "end" : "start", 13, figure, marker_colour,
                   " font-weight=\"bold\" stroke=\"#ffffff\" stroke-width=\"4\" paint-order=\"stroke\"");
    svg += foot(f, "Each permuted labelling keeps the classes' sizes; the procedure, folds and size choice included, ran on each.");
    return svg + "</svg>\n";
}
