// Delimited matrices (TSV, CSV): the first line names the samples, every
// other line is a gene name followed by its values.
#include <vector>

#include "formats/text_lines.h"
#include "tools/common/tool_message.h"
#include "tools/import/cells.h"
#include "tools/import/table_readers.h"

namespace {

bool split_row(text_lines &lines, std::string_view line, char delimiter, std::vector<std::string> &cells, std::string &error)
{
    std::string fault;
    size_t column = 0;
    if (!split_cells(line, delimiter, true, cells, column, fault)) {
        error = file_message(tools_speaker, lines.name, line_place(lines.number) + ", column " + std::to_string(column), fault);
        return false;
    }
    return true;
}

bool read_matrix_lines(text_lines &lines, char delimiter, const std::string *label_row, imported_table &table,
                       std::string &error)
{
    std::string_view line;
    std::vector<std::string> header, cells;
    if (!next_table_row(lines, delimiter, line, error)) {
        if (error.empty()) error = file_message(tools_speaker, lines.name, "", "the file holds no table");
        return false;
    }
    long header_line = lines.number;
    if (!split_row(lines, line, delimiter, header, error)) return false;
    drop_trailing_empty_cells(header, 1);

    bool have_row = next_table_row(lines, delimiter, line, error);
    if (!error.empty()) return false;
    if (have_row && !split_row(lines, line, delimiter, cells, error)) return false;
    if (have_row) drop_trailing_empty_cells(cells, header.size() + 1);

    // R writes row names without a header cell of their own: the rows are
    // one cell longer than the header. A delimiter at the end of every line
    // also lengthens them, but by an empty cell.
    size_t first_sample = have_row && cells.size() == header.size() + 1 && !cells.back().empty() ? 0 : 1;
    const long first_row_line = lines.number;
    const size_t first_row_cells = cells.size();
    table.samples.assign(header.begin() + static_cast<long>(first_sample), header.end());
    if (table.samples.empty()) {
        error = file_message(tools_speaker, lines.name, line_place(header_line), "the header names no samples");
        return false;
    }
    if (!check_sample_names(table.samples, lines.name, header_line, first_sample, error)) return false;
    const size_t width = table.samples.size() + 1;

    missing_cells missing;
    while (have_row) {
        drop_trailing_empty_cells(cells, width);
        // A later row as long as the header: it was the first row that had a
        // value too many, not the header that lacked the name's cell.
        if (first_sample == 0 && cells.size() == header.size() && lines.number != first_row_line) {
            error = file_message(tools_speaker, lines.name, line_place(first_row_line),
                                 "the row has " + std::to_string(first_row_cells) + " cells, one more than the header (" +
                                     std::to_string(header.size()) + ") and " + line_place(lines.number));
            return false;
        }
        if (cells.size() != width) {
            error = file_message(tools_speaker, lines.name, line_place(lines.number),
                                 "the row has " + std::to_string(cells.size()) + " cells; the header makes it " +
                                     std::to_string(width) + " (the gene name and " + std::to_string(width - 1) +
                                     (width == 2 ? " sample)" : " samples)"));
            return false;
        }
        if (label_row && cells[0] == *label_row) {
            if (!take_label_row(table, cells, 1, *label_row, lines.name, lines.number, error)) return false;
        } else {
            table.genes.push_back(cells[0]);
            table.gene_lines.push_back(lines.number);
            if (!append_gene_values(table, cells, 1, lines.number, missing, error)) return false;
        }
        have_row = next_table_row(lines, delimiter, line, error);
        if (!error.empty()) return false;
        if (have_row && !split_row(lines, line, delimiter, cells, error)) return false;
    }
    if (missing.count > 0) {
        error = missing_cells_message(lines.name, missing);
        return false;
    }
    return true;
}

} // namespace

bool read_matrix(const std::string &file, char delimiter, const std::string *label_row, imported_table &table,
                 std::string &error)
{
    table = imported_table();
    table.file = file;
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    bool ok = read_matrix_lines(lines, delimiter, label_row, table, error);
    text_lines_close(lines);
    return ok;
}
