// What the figures of plot share: printf into a string of any length, the
// document's head, percentages and the steps of an axis.
#pragma once

#include <string>

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "13.2 %", or "5 %" for a whole percentage.
std::string percent(double rate);

// The smallest step of 1, 2 or 5 times a power of ten, from `smallest_decade`
// up, that covers 0..most in at most 8 steps.
double nice_step(double most, double smallest_decade);

// The SVG document's start: the XML declaration, the <svg> element of the
// given size, its <title>, a white background and the title centred on top.
std::string svg_head(double width, double height, const std::string &title);

// "3 genes", "1 gene".
std::string genes_text(int size);

// The curves' colours, one for each thing drawn in every figure.
inline constexpr char curve_colour[] = "#1f77b4";
inline constexpr char marker_colour[] = "#d62728";
inline constexpr char honest_colour[] = "#ff7f0e";
inline constexpr char procedure_colour[] = "#2ca02c";
