/*
 * Builds the pieces of text that the figures are put together from. The head and the percentages
 * go through one printf-style helper that returns a string of any length, while axis steps are
 * plain arithmetic. The head leaves its svg element open, so the caller appends the drawing and
 * the closing tag.
 */
#include "tools/plot/svg_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "tools/plot/xml_text.h"

std::string format(const char *fmt, ...)
{
    // As long as the text is: a figure of many digits must never cut a tag.
    va_list args, again;
    va_start(args, fmt);
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy.
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    std::string text;
    if (n >= static_cast<int>(sizeof small)) {
        // n leaves out the terminating null, which vsnprintf also writes; the extra byte makes
        // room for it and is dropped afterwards.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, again);
        text.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        text.assign(small, static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

std::string percent(double rate)
{
    // The tolerance below absorbs rounding: 0.07 times 100 comes out slightly above 7 and still
    // prints as "7 %".
    double p = 100.0 * rate;
    return std::fabs(p - std::round(p)) < 1e-9 ? format("%.0f %%", p) : format("%.1f %%", p);
}

double nice_step(double most, double smallest_decade)
{
    // Candidates rise, so the first that fits is the smallest: for most 45 from decade 1, step 5
    // needs 9 steps and 10 needs 5, giving 10. smallest_decade must be above zero, or the
    // candidates never grow.
    for (double decade = smallest_decade;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (std::ceil(most / (m * decade) - 1e-9) <= 8) return m * decade;
}

std::string svg_head(double width, double height, const std::string &title)
{
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                  "font-family=\"DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif\">\n",
                  width, height, width, height);
    svg += "<title>" + xml_escaped(title) + "</title>\n";
    svg += format("<rect class=\"background\" x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
    svg += format("<text class=\"title\" x=\"%.2f\" y=\"30\" font-size=\"18\" font-weight=\"bold\" text-anchor=\"middle\" "
                  "fill=\"#111111\">",
                  width / 2) +
           xml_escaped(title) + "</text>\n";
    return svg;
}

std::string genes_text(int size) { return std::to_string(size) + (size == 1 ? " gene" : " genes"); }
