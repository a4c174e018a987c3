/*
 * Cuts table lines into trimmed cells and steps over lines without content. A reader calls
 * next_table_row for a line, split_cells to cut it, and drop_trailing_empty_cells before it
 * compares the cell count with the width it expects.
 */
#include "tools/import/cells.h"

namespace {

// A tab that serves as the delimiter is no blank; trimming it would swallow empty cells.
bool is_blank(char c, char delimiter) { return (c == ' ' || c == '\t') && c != delimiter; }

} // namespace

bool split_cells(std::string_view line, char delimiter, bool quotes, std::vector<std::string> &cells,
                 size_t &bad_column, std::string &what)
{
    cells.clear();
    size_t pos = 0;
    const size_t n = line.size();
    // Each pass adds one cell, so an empty line gives one empty cell, and "a,b," gives three, the
    // last one empty.
    while (true) {
        while (pos < n && is_blank(line[pos], delimiter)) pos++;
        std::string cell;
        // A quote counts only as the first character after the blanks; elsewhere in a cell it is
        // plain text.
        if (quotes && pos < n && line[pos] == '"') {
            size_t opened = pos++;
            bool closed = false;
            while (pos < n) {
                if (line[pos] == '"') {
                    // A doubled quote is looked for first, otherwise its first half would close
                    // the cell.
                    if (pos + 1 < n && line[pos + 1] == '"') {
                        cell += '"';
                        pos += 2;
                        continue;
                    }
                    pos++;
                    closed = true;
                    break;
                }
                cell += line[pos++];
            }
            if (!closed) {
                // The faulty cell is not in the list yet, hence the + 1.
                bad_column = cells.size() + 1;
                what = "the quote opened at character " +
                       std::to_string(opened + 1) + " is not closed on this line";
                return false;
            }
            while (pos < n && is_blank(line[pos], delimiter)) pos++;
            if (pos < n && line[pos] != delimiter) {
                bad_column = cells.size() + 1;
                what = "text follows the closing quote at character " +
                       std::to_string(pos);
                return false;
            }
        } else {
            size_t start = pos;
            while (pos < n && line[pos] != delimiter) pos++;
            size_t stop = pos;
            while (stop > start && is_blank(line[stop - 1], delimiter)) stop--;
            cell.assign(line.substr(start, stop - start));
        }
        cells.push_back(std::move(cell));
        if (pos >= n) break;
        pos++; // the delimiter
    }
    return true;
}

// With width 3, the cells a, b and three empty ones shrink to a, b and one empty. A filled surplus
// cell stops the loop and stays for the caller's width check.
void drop_trailing_empty_cells(std::vector<std::string> &cells, size_t width)
{
    while (cells.size() > width && cells.back().empty()) cells.pop_back();
}

bool is_blank_line(std::string_view line, char delimiter)
{
    for (char c : line)
        if (c != delimiter && c != ' ' && c != '\t') return false;
    return true;
}

bool next_table_row(text_lines &lines, char delimiter, std::string_view &line, std::string &error)
{
    while (next_line(lines, line))
        if (!is_blank_line(line, delimiter)) return true;
    // The error is set only when a read failed, so callers tell that from the plain end by finding
    // it empty.
    if (lines.failed) error = read_error_message(lines);
    return false;
}
