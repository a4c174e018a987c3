/*
 * Recognises cv's output by its first line and reads it in one pass, as a small state machine: a
 * heading opens the errors section, one line of column names is skipped, and rows are taken until
 * a blank line or another heading. The three vectors of the curve grow together, so one index
 * serves them all. Whether enough was found is judged only after the file is closed.
 */
#include "tools/plot/cv_reader.h"

#include <cstdlib>

#include "formats/parse_number.h"
#include "formats/text_lines.h"
#include "tools/common/tool_message.h"

namespace {

// The number that follows `prefix` in `line`, when it does.
bool number_after(std::string_view line, std::string_view prefix, double &value)
{
    size_t at = line.find(prefix);
    if (at == std::string_view::npos) return false;
    // strtod needs a terminated string, which a view into the line does not promise, hence the
    // copy.
    std::string rest(line.substr(at + prefix.size()));
    char *end = nullptr;
    value = std::strtod(rest.c_str(), &end);
    return end != rest.c_str();
}

} // namespace

bool looks_like_cv_output(const std::string &file)
{
    text_lines lines;
    std::string error;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    bool cv = next_line(lines, line) && line.rfind("data: ", 0) == 0;
    text_lines_close(lines);
    return cv;
}

bool read_cv_output(const std::string &file, cv_curve &curve, std::string &error)
{
    curve = cv_curve();
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    bool in_errors = false, columns_next = false, ok = true;
    while (ok && next_line(lines, line)) {
        double value;
        if (lines.number == 1) {
            // Leaving here keeps ok true and samples at 0, so the check after the loop gives the
            // message.
            if (!number_after(line, " genes, ", value)) break;
            curve.samples = static_cast<int>(value);
        } else if (line.rfind("whole procedure: ", 0) == 0) {
            // The longer prefix is tried first: "whole procedure: mean 3.5" has no number right
            // after the shorter one. If neither fits, procedure stays -1.
            if (number_after(line, "whole procedure: mean ", value) || number_after(line, "whole procedure: ", value))
                curve.procedure = value;
        } else if (line.rfind("# ", 0) == 0) {
            in_errors = line == "# errors by set size";
            columns_next = in_errors;
        } else if (columns_next) {
            columns_next = false;
        } else if (in_errors && !line.empty()) {
            std::vector<std::string_view> words = split_words(line);
            long size = 0, report = 0;
            double honest = 0;
            // Four words are required, as in "8 3.5 0.07 4": size 8, honest errors 3.5, report
            // errors 4. The rate is not parsed, and a size that repeats or falls is refused, which
            // keeps sizes strictly increasing.
            ok = words.size() == 4 && parse_whole_number(words[0], size) && parse_whole_number(words[3], report) &&
                 parse_double(words[1].data(), words[1].data() + words[1].size(), honest) &&
                 (curve.sizes.empty() || size > curve.sizes.back());
            if (!ok) {
                error = file_message(tools_speaker, file, line_place(lines.number),
                                     "expected a row of size, honest errors, rate and report errors, found " + quoted(line));
                break;
            }
            curve.sizes.push_back(static_cast<int>(size));
            curve.honest.push_back(honest);
            curve.report.push_back(static_cast<int>(report));
        } else if (line.empty()) {
            in_errors = false;
        }
    }
    // next_line also returns false when reading fails, so a shortened curve must not pass for a
    // whole one.
    if (ok && lines.failed) {
        error = read_error_message(lines);
        ok = false;
    }
    text_lines_close(lines);
    if (ok && (curve.samples <= 0 || curve.sizes.empty())) {
        error = file_message(tools_speaker, file, "", "expected the output of genesel-tools cv (a data line and the errors section)");
        ok = false;
    }
    return ok;
}
