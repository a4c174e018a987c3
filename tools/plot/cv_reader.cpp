#include "tools/plot/cv_reader.h"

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
    size_t at = line.find(prefix);
    if (at == std::string_view::npos) return false;
    std::string rest(line.substr(at + prefix.size()));
    char *end = nullptr;
    value = std::strtod(rest.c_str(), &end);
    return end != rest.c_str();
}

// Whether `value` can be a count of misclassified samples out of `samples`
// (a mean over repeats need not be whole).
bool possible_count(double value, int samples) { return std::isfinite(value) && value >= 0 && value <= samples; }

std::string count_fault(const std::string &what, std::string_view text, int samples)
{
    return what + " " + quoted(text) + " is not a number from 0 to the " + std::to_string(samples) + " samples";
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
            if (!number_after(line, " genes, ", value)) break;
            if (!(value >= 1 && value <= INT_MAX && value == std::floor(value))) {
                error = file_message(tools_speaker, file, line_place(lines.number), "the sample count is not a whole number from 1 to 2147483647");
                ok = false;
                break;
            }
            curve.samples = static_cast<int>(value);
        } else if (line.rfind("whole procedure: ", 0) == 0) {
            std::string_view figure = line.substr(line.rfind("whole procedure: mean ", 0) == 0 ? 22 : 17);
            figure = figure.substr(0, figure.find(' '));
            ok = parse_double(figure.data(), figure.data() + figure.size(), value) && possible_count(value, curve.samples);
            if (!ok) {
                error = file_message(tools_speaker, file, line_place(lines.number),
                                     count_fault("the whole procedure's error count", figure, curve.samples));
                break;
            }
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
            ok = words.size() == 4 && parse_whole_number(words[0], size) && parse_whole_number(words[3], report) &&
                 parse_double(words[1].data(), words[1].data() + words[1].size(), honest) &&
                 (curve.sizes.empty() || size > curve.sizes.back());
            if (!ok) {
                error = file_message(tools_speaker, file, line_place(lines.number),
                                     "expected a row of size, honest errors, rate and report errors, found " + quoted(line));
                break;
            }
            std::string fault;
            if (size < 1 || size > INT_MAX)
                fault = "the set size " + quoted(words[0]) + " is not a whole number from 1 to 2147483647";
            else if (!possible_count(honest, curve.samples))
                fault = count_fault("the honest error count", words[1], curve.samples);
            else if (!possible_count(static_cast<double>(report), curve.samples))
                fault = count_fault("the report error count", words[3], curve.samples);
            if (!fault.empty()) {
                error = file_message(tools_speaker, file, line_place(lines.number), fault);
                ok = false;
                break;
            }
            curve.sizes.push_back(static_cast<int>(size));
            curve.honest.push_back(honest);
            curve.report.push_back(static_cast<int>(report));
            curve.lines.push_back(lines.number);
        } else if (line.empty()) {
            in_errors = false;
        }
    }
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
