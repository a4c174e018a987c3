/*
 * Reads cv's output line by line into a cv_curve. The first line gives the sample count, which
 * later error counts are checked against; after it, single lines are known by how they begin,
 * while a line starting with "# " opens a section whose next line names the columns and whose rows
 * run to a blank line. The read_*_row functions check a whole row before storing any of it, so the
 * curve's per-size vectors stay in step. The errors section has to come before the stability
 * section, whose rows are matched against its sizes. A fault ends the loop, and two last checks
 * catch what only shows at the end of the file.
 */
#include "tools/plot/cv_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "formats/parse_number.h"
#include "formats/text_lines.h"
#include "tools/common/tool_message.h"

namespace {

// The number that follows `prefix` in `line`, when it does.
bool number_after(std::string_view line, std::string_view prefix, double &value)
{
    // The first occurrence counts, wherever it stands in the line: with the prefix " genes, " a
    // line holding "500 genes, 72 samples" gives 72.
    size_t at = line.find(prefix);
    if (at == std::string_view::npos) return false;
    // strtod needs a closing zero, which a string_view does not promise, hence the copy. It stops
    // at the first character that is no part of a number, so text may follow the figure. It also
    // takes "inf" and "nan", so callers must check the range.
    std::string rest(line.substr(at + prefix.size()));
    char *end = nullptr;
    value = std::strtod(rest.c_str(), &end);
    return end != rest.c_str();
}

// Whether `value` can be a count of misclassified samples out of `samples`
// (a mean over repeats need not be whole).
bool possible_count(double value, int samples) { return std::isfinite(value) && value >= 0 && value <= samples; }

// Shared by the errors, the whole procedure and the permutations, so that a refused count reads
// the same wherever it stands.
std::string count_fault(const std::string &what, std::string_view text, int samples)
{
    return what + " " + quoted(text) + " is not a number from 0 to the " + std::to_string(samples) + " samples";
}

bool real_word(std::string_view word, double &value) { return parse_double(word.data(), word.data() + word.size(), value); }

// The sections of cv's output that plot reads.
enum class section { other, errors, stability, final_set, permutations };

// The errors heading must match whole, the others only at their start, since more text may follow
// them. Any other heading gives section::other, whose rows the main loop passes over.
section section_of(std::string_view line)
{
    if (line == "# errors by set size") return section::errors;
    if (line.rfind("# stability of the sets", 0) == 0) return section::stability;
    if (line.rfind("# final set: ", 0) == 0) return section::final_set;
    if (line.rfind("# permutations:", 0) == 0) return section::permutations;
    return section::other;
}

// Where the errors section's columns stand, from its line of names.
struct error_columns {
    std::size_t count = 0;
    // -1 marks a column that the line of names does not have.
    int size = -1, honest = -1, report = -1, lowest = -1, highest = -1;
};

// Names not listed here still count towards `count`, which each row must match. The line "size
// honest rate report" gives size 0, honest 1, report 3 and a count of 4, with lowest and highest
// left at -1. If a name stands twice, the later column is taken.
error_columns columns_of(std::string_view line)
{
    error_columns c;
    const std::vector<std::string_view> names = split_words(line);
    c.count = names.size();
    for (std::size_t k = 0; k < names.size(); k++) {
        const int at = static_cast<int>(k);
        if (names[k] == "size") c.size = at;
        if (names[k] == "honest") c.honest = at;
        if (names[k] == "report") c.report = at;
        if (names[k] == "lowest") c.lowest = at;
        if (names[k] == "highest") c.highest = at;
    }
    return c;
}

// What the row readers share. It holds references, so the file name, curve and error given to it
// must outlive it; the main loop sets `line` before each line is handled, and fault puts it in the
// message.
struct reading {
    const std::string &file;
    cv_curve &curve;
    std::string &error;
    long line = 0;

    // The result is false in every case, so a row reader can report and give up in one return
    // statement.
    bool fault(const std::string &what)
    {
        error = file_message(tools_speaker, file, line_place(line), what);
        return false;
    }
};

bool read_error_row(reading &r, const error_columns &c, std::string_view line)
{
    cv_curve &curve = r.curve;
    std::vector<std::string_view> words = split_words(line);
    long size = 0, report = 0;
    double honest = 0, low = 0, high = 0;
    // The range is read only when both of its columns are there; one alone is ignored.
    const bool ranged = c.lowest >= 0 && c.highest >= 0;
    // The order matters: the columns must exist and the row must have as many words as there are
    // names before any word is indexed. Sizes must strictly increase, so a repeated size is
    // refused here too.
    bool ok = c.size >= 0 && c.honest >= 0 && c.report >= 0 && words.size() == c.count &&
              parse_whole_number(words[static_cast<size_t>(c.size)], size) &&
              parse_whole_number(words[static_cast<size_t>(c.report)], report) &&
              real_word(words[static_cast<size_t>(c.honest)], honest) && (curve.sizes.empty() || size > curve.sizes.back()) &&
              (!ranged || (real_word(words[static_cast<size_t>(c.lowest)], low) && real_word(words[static_cast<size_t>(c.highest)], high)));
    if (!ok) return r.fault("expected a row of size, honest errors, rate and report errors, found " + quoted(line));
    // Checked while size is still a long, before it is narrowed to int below.
    if (size < 1 || size > INT_MAX)
        return r.fault("the set size " + quoted(words[static_cast<size_t>(c.size)]) + " is not a whole number from 1 to 2147483647");
    if (!possible_count(honest, curve.samples))
        return r.fault(count_fault("the honest error count", words[static_cast<size_t>(c.honest)], curve.samples));
    if (!possible_count(static_cast<double>(report), curve.samples))
        return r.fault(count_fault("the report error count", words[static_cast<size_t>(c.report)], curve.samples));
    // A mean lies between its extremes: lowest 3, honest 3.5 and highest 4 pass, while lowest 4
    // with honest 3.5 is refused.
    if (ranged && !(possible_count(low, curve.samples) && possible_count(high, curve.samples) && low <= honest && honest <= high))
        return r.fault("the lowest and highest honest errors of a repeat, " + quoted(words[static_cast<size_t>(c.lowest)]) +
                       " and " + quoted(words[static_cast<size_t>(c.highest)]) + ", do not hold the mean " +
                       quoted(words[static_cast<size_t>(c.honest)]) + " between them within the samples");
    // Nothing is stored until every check has passed, so that one index reaches the same row in
    // each of these vectors.
    curve.sizes.push_back(static_cast<int>(size));
    curve.honest.push_back(honest);
    curve.report.push_back(static_cast<int>(report));
    curve.lines.push_back(r.line);
    if (ranged) {
        curve.lowest.push_back(low);
        curve.highest.push_back(high);
    }
    return true;
}

// A row "size index" of the stability section; "-" where the index is not
// defined.
bool read_stability_row(reading &r, std::string_view line)
{
    std::vector<std::string_view> words = split_words(line);
    // The number of indices read so far is also the place of the size this row must carry: the
    // third row has to name the third size of the errors section. A row too many fails on p before
    // sizes[p] is read.
    const size_t p = r.curve.kuncheva.size();
    long size = 0;
    // Stays NaN when the word is "-", so an undefined index still takes its place in the vector.
    double index = std::nan("");
    bool ok = words.size() == 2 && parse_whole_number(words[0], size) && p < r.curve.sizes.size() && size == r.curve.sizes[p] &&
              (words[1] == "-" || (real_word(words[1], index) && index >= -1 && index <= 1));
    if (!ok) return r.fault("expected a set size of the errors section and Kuncheva's index from -1 to 1, found " + quoted(line));
    r.curve.kuncheva.push_back(index);
    return true;
}

// A row "rank folds share gene" of the final set's section.
bool read_final_row(reading &r, std::string_view line)
{
    std::vector<std::string_view> words = split_words(line);
    long rank = 0, folds = 0;
    double share = 0;
    // Ranks must run 1, 2, 3 without a gap, which ties a gene's place in the vector to its rank.
    // The number of folds must parse but is not kept.
    bool ok = words.size() == 4 && parse_whole_number(words[0], rank) && parse_whole_number(words[1], folds) &&
              real_word(words[2], share) && rank == static_cast<long>(r.curve.final_genes.size()) + 1 && share >= 0 && share <= 1;
    if (!ok) return r.fault("expected a rank, a number of folds, their share from 0 to 1 and a gene, found " + quoted(line));
    r.curve.final_genes.emplace_back(words[3]);
    r.curve.final_shares.push_back(share);
    return true;
}

bool read_permutation_row(reading &r, std::string_view line)
{
    std::vector<std::string_view> words = split_words(line);
    long number = 0;
    double errors = 0;
    // Numbers must count up from 1, so a lost or doubled row is noticed. The third word has to be
    // there, but its content is not looked at.
    bool ok = words.size() == 3 && parse_whole_number(words[0], number) && real_word(words[1], errors) &&
              number == static_cast<long>(r.curve.null_errors.size()) + 1;
    if (!ok) return r.fault("expected a permutation's number, errors and labels, found " + quoted(line));
    if (!possible_count(errors, r.curve.samples)) return r.fault(count_fault("the permuted run's error count", words[1], r.curve.samples));
    r.curve.null_errors.push_back(errors);
    return true;
}

} // namespace

bool looks_like_cv_output(const std::string &file)
{
    text_lines lines;
    std::string error;
    // The message is dropped: a file that cannot be opened is simply not taken for cv's output.
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    bool cv = next_line(lines, line) && line.rfind("data: ", 0) == 0;
    text_lines_close(lines);
    return cv;
}

bool read_cv_output(const std::string &file, cv_curve &curve, std::string &error)
{
    // Nothing of an earlier reading may remain, since the rows are appended. After a failure the
    // curve can be partly filled and is not for use.
    curve = cv_curve();
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    reading r{file, curve, error};
    std::string_view line;
    section in = section::other;
    bool columns_next = false, ok = true;
    error_columns columns;
    while (ok && next_line(lines, line)) {
        r.line = lines.number;
        double value;
        if (lines.number == 1) {
            // Leaving with ok still true keeps samples at 0, so the general message after the loop
            // is given instead of one about a number.
            if (!number_after(line, " genes, ", value)) break;
            if (!(value >= 1 && value <= INT_MAX && value == std::floor(value))) {
                ok = r.fault("the sample count is not a whole number from 1 to 2147483647");
                break;
            }
            curve.samples = static_cast<int>(value);
        } else if (line.rfind("whole procedure: ", 0) == 0) {
            // 22 and 17 are the lengths of the two openings, with and without "mean ". From "whole
            // procedure: mean 4.5 errors" this leaves "4.5 errors", and the next line cuts it at
            // the blank to "4.5".
            std::string_view figure = line.substr(line.rfind("whole procedure: mean ", 0) == 0 ? 22 : 17);
            figure = figure.substr(0, figure.find(' '));
            // The sample count is known by now, since the first line either sets it or ends the
            // loop.
            ok = real_word(figure, value) && possible_count(value, curve.samples);
            if (!ok) r.fault(count_fault("the whole procedure's error count", figure, curve.samples));
            curve.procedure = value;
        } else if (line.rfind("repeats: honest errors are means over the ", 0) == 0) {
            // Comparing with the floor refuses a fraction such as 2.5, which the cast below would
            // silently cut to 2.
            ok = number_after(line, "over the ", value) && value >= 2 && value <= 10000 && value == std::floor(value);
            if (!ok) r.fault("the number of repeats is not a whole number from 2 to 10000");
            curve.repeats = static_cast<int>(value);
        } else if (line.rfind("final set: ", 0) == 0) {
            ok = number_after(line, "final set: ", value) && value >= 1 && value <= INT_MAX && value == std::floor(value);
            if (!ok) r.fault("the final set's size is not a whole number from 1 to 2147483647");
            curve.final_size = static_cast<int>(value);
        } else if (line.rfind("permutations: p = ", 0) == 0) {
            ok = number_after(line, "p = ", value) && value > 0 && value <= 1;
            if (!ok) r.fault("the permutation p-value is not a number above 0 and at most 1");
            curve.p_value = value;
        } else if (line.rfind("# ", 0) == 0) {
            in = section_of(line);
            // The number of folds is optional: a heading without it leaves folds at 0 and is no
            // fault.
            if (in == section::stability && number_after(line, "across the ", value) && value >= 1 && value <= INT_MAX)
                curve.folds = static_cast<int>(value);
            // The line after a known heading holds column names and must not reach a row reader.
            columns_next = in != section::other;
        } else if (columns_next) {
            columns_next = false;
            // Only the errors section finds its columns by name; the other sections have a fixed
            // order, so their line of names is passed over.
            if (in == section::errors) columns = columns_of(line);
        } else if (line.empty()) {
            in = section::other;
        } else if (in == section::errors) {
            ok = read_error_row(r, columns, line);
        } else if (in == section::stability) {
            ok = read_stability_row(r, line);
        } else if (in == section::final_set) {
            ok = read_final_row(r, line);
        } else if (in == section::permutations) {
            ok = read_permutation_row(r, line);
        }
    }
    // Looked at only when no line was at fault, so the first message is not overwritten.
    if (ok && lines.failed) {
        error = read_error_message(lines);
        ok = false;
    }
    text_lines_close(lines);
    // Catches a file whose first line is not cv's as well as one without a single row of errors.
    if (ok && (curve.samples <= 0 || curve.sizes.empty())) {
        error = file_message(tools_speaker, file, "", "expected the output of genesel-tools cv (a data line and the errors section)");
        ok = false;
    }
    // The row reader has already matched each index to its size, so what can still differ is a
    // stability section that stops early. No section at all is allowed.
    if (ok && !curve.kuncheva.empty() && curve.kuncheva.size() != curve.sizes.size()) {
        error = file_message(tools_speaker, file, "", "the stability section has " + std::to_string(curve.kuncheva.size()) +
                                                          " sizes but the errors section " + std::to_string(curve.sizes.size()));
        ok = false;
    }
    return ok;
}
