/*
 * Reads a report back into rows, checking each line and stopping at the first fault with a message
 * that names its place. read_report opens the lines, lets read_report_lines walk them and closes
 * them on either outcome. Rows are taken only with strictly increasing set sizes and exactly as
 * many names as the size says. After a failure `rows` may still hold the rows before the fault, so
 * only a true result makes them usable.
 */
#include "formats/report_reader.h"

#include <charconv>
#include <climits>

#include "formats/message.h"
#include "formats/quoted_text.h"
#include "formats/text_lines.h"

namespace {

// The whole word must be the number: "12" is taken, while "12x", "+3" and a value too large for an
// int are refused.
bool parse_int(std::string_view word, int &value)
{
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && ptr == word.data() + word.size();
}

bool read_report_lines(text_lines &lines, std::vector<report_row> &rows, std::string &error)
{
    std::string_view line;
    if (!next_line(lines, line)) {
        // next_line returns false both at the end of the text and on a read error; lines.failed
        // tells them apart, here and after the loop.
        error = lines.failed ? read_error_message(lines) : file_message(lines.speaker, lines.name, "", "the file is empty; it is not a genesel report");
        return false;
    }
    const std::vector<std::string_view> header = {"No", "of", "genes", "error", "Gene", "names"};
    // Compared word by word, so the spacing between the captions does not matter.
    if (split_words(line) != header) {
        error = file_message(lines.speaker, lines.name, "line 1",
                             "expected the report header \" No of genes    error   Gene names\", found " + quoted(line));
        return false;
    }
    while (next_line(lines, line)) {
        std::vector<std::string_view> w = split_words(line);
        if (w.empty()) continue;
        report_row row;
        row.line = lines.number;
        std::string place = line_place(lines.number);
        if (!parse_int(w[0], row.size) || row.size < 1) {
            error = file_message(lines.speaker, lines.name, place, "the set size " + quoted(w[0]) + " is not a whole number of at least 1");
            return false;
        }
        // The count of words is tested first, so w[1] is not touched on a line with the size
        // alone.
        if (w.size() < 2 || !parse_int(w[1], row.errors) || row.errors < 0) {
            error = file_message(lines.speaker, lines.name, place, "the error count " + (w.size() < 2 ? "is missing" : quoted(w[1]) + " is not a whole number of at least 0"));
            return false;
        }
        // At least two words are certain here, so the subtraction cannot wrap. "3 0 a b" has four
        // words, hence two names against a size of 3, and is refused.
        if (w.size() - 2 != static_cast<size_t>(row.size)) {
            error = file_message(lines.speaker, lines.name, place,
                                 "the set size is " + std::to_string(row.size) + " but " + std::to_string(w.size() - 2) +
                                     (w.size() == 3 ? " gene name follows" : " gene names follow"));
            return false;
        }
        // An equal size is refused too: after a row of size 3 the next must have at least 4.
        if (!rows.empty() && row.size <= rows.back().size) {
            error = file_message(lines.speaker, lines.name, place,
                                 "the set size " + std::to_string(row.size) + " does not exceed the " +
                                     std::to_string(rows.back().size) + " of " + line_place(rows.back().line));
            return false;
        }
        for (size_t i = 2; i < w.size(); i++) {
            if (w[i].find('\0') != std::string_view::npos) {
                // Names start at w[2], so i - 1 numbers them from 1.
                error = file_message(lines.speaker, lines.name, place, "the name of gene " + std::to_string(i - 1) + " contains a NUL byte");
                return false;
            }
            row.genes.emplace_back(w[i]);
        }
        rows.push_back(std::move(row));
    }
    if (lines.failed) {
        error = read_error_message(lines);
        return false;
    }
    if (rows.empty()) {
        error = file_message(lines.speaker, lines.name, "", "the report has no rows");
        return false;
    }
    return true;
}

} // namespace

bool read_report(std::string_view speaker, const std::string &file, std::vector<report_row> &rows, std::string &error)
{
    rows.clear();
    text_lines lines;
    if (!text_lines_open(lines, speaker, file, error)) return false;
    bool ok = read_report_lines(lines, rows, error);
    text_lines_close(lines);
    return ok;
}
