// GCT files. Cells are separated by tabs and never quoted; the counts on the
// dimensions line are checked against what follows, so that a truncated
// file or a shifted column is caught.
#include <vector>

#include "formats/parse_number.h"
#include "formats/text_lines.h"
#include "tools/common/tool_message.h"
#include "tools/import/cells.h"
#include "tools/import/table_readers.h"

namespace {

// What the first two lines of the file fix for all the rest: the counts that later lines are
// checked against, and where the annotations end and the samples begin.
struct gct_layout {
    int version_minor = 2;  // 2 or 3
    long rows = 0;
    long columns = 0;       // samples
    long row_annotations = 0;
    long column_annotations = 0;
    size_t first_sample = 0; // cell index of the first sample
};

bool read_layout(text_lines &lines, gct_layout &layout, std::string &error)
{
    std::string_view line;
    if (!next_line(lines, line)) {
        error = lines.failed ? read_error_message(lines) : file_message(tools_speaker, lines.name, "", "the file is empty");
        return false;
    }
    std::vector<std::string_view> version = split_words(line);
    if (version.size() != 1 || (version[0] != "#1.2" && version[0] != "#1.3")) {
        error = file_message(tools_speaker, lines.name, "line 1", "expected the version line \"#1.2\" or \"#1.3\", found " + quoted(line));
        return false;
    }
    layout.version_minor = version[0] == "#1.3" ? 3 : 2;
    if (!next_line(lines, line)) {
        error = lines.failed ? read_error_message(lines) : file_message(tools_speaker, lines.name, "", "the file ends before the dimensions line");
        return false;
    }
    std::vector<std::string_view> counts = split_words(line);
    size_t wanted = layout.version_minor == 3 ? 4 : 2;
    // Version 1.2 fills only the first two, so its annotation counts stay 0 and the code below
    // needs no case of its own for them.
    long values[4] = {0, 0, 0, 0};
    bool ok = counts.size() == wanted;
    // Runs only when the number of counts is right, so the index stays in range, and stops at the
    // first one that is no whole number.
    for (size_t i = 0; ok && i < wanted; i++) ok = parse_whole_number(counts[i], values[i]);
    if (!ok) {
        error = file_message(tools_speaker, lines.name, "line 2",
                             std::string("expected the dimensions line ") +
                                 (wanted == 4 ? "\"genes samples row-annotations column-annotations\""
                                              : "\"genes samples\"") +
                                 ", found " + quoted(line));
        return false;
    }
    layout.rows = values[0];
    layout.columns = values[1];
    layout.row_annotations = values[2];
    layout.column_annotations = values[3];
    if (layout.rows < 1 || layout.columns < 1) {
        error = file_message(tools_speaker, lines.name, "line 2", "the table must have at least one gene and one sample");
        return false;
    }
    layout.first_sample = layout.version_minor == 3 ? 1 + static_cast<size_t>(layout.row_annotations) : 2;
    return true;
}

// Splits a line and insists on the width from the dimensions line, so callers can index any cell
// below `width` without a check. `what` names the kind of line in the message.
bool split_row(text_lines &lines, std::string_view line, size_t width, const char *what, std::vector<std::string> &cells,
               std::string &error)
{
    std::string fault;
    size_t column = 0;
    split_cells(line, '\t', false, cells, column, fault); // cannot fail without quotes
    // Removes only empty cells beyond the width: with a width of 16, a 17th empty cell goes, a
    // 17th with text is refused, and an empty 16th stays as a missing value.
    drop_trailing_empty_cells(cells, width);
    if (cells.size() != width) {
        error = file_message(tools_speaker, lines.name, line_place(lines.number),
                             std::string(what) + " has " + std::to_string(cells.size()) + " cells; the dimensions line makes it " +
                                 std::to_string(width));
        return false;
    }
    return true;
}

// The cell that holds each gene's annotation, from the header: 0 for none.
bool annotation_column(const gct_layout &layout, const std::vector<std::string> &header, const std::string *asked,
                     const std::string &file, long line, size_t &cell, std::string &error)
{
    cell = 0;
    const std::string wanted = asked ? *asked : "Description";
    // Starts at 1 because cell 0 is the gene's name, which leaves 0 free to mean none. Unless a
    // name is asked for, version 1.2 takes its one annotation column whatever the header calls it.
    // If a name occurs twice, the last one counts.
    for (size_t k = 1; k < layout.first_sample; k++)
        if (header[k] == wanted || (layout.version_minor == 2 && !asked)) cell = k;
    // Only a column that was asked for must exist; a file without a Description column is read
    // without annotations.
    if (cell == 0 && asked) {
        error = file_message(tools_speaker, file, line_place(line),
                             "no annotation column is named " + quoted(*asked) + " (--annotation)" +
                                 (layout.version_minor == 2 ? "; a GCT 1.2 file has Description only" : ""));
        return false;
    }
    return true;
}

// Follows the order of the file: layout, header, column annotations, rows. Each step uses the
// width and positions found before it, and the first fault ends the reading.
bool read_gct_lines(text_lines &lines, const std::string *label_row, imported_table &table, std::string &error,
                    const std::string *annotation)
{
    gct_layout layout;
    if (!read_layout(lines, layout, error)) return false;
    const size_t width = layout.first_sample + static_cast<size_t>(layout.columns);

    std::string_view line;
    std::vector<std::string> cells;
    if (!next_table_row(lines, '\t', line, error)) {
        // An empty message means that the file ended; a failed read has already put its own there.
        if (error.empty()) error = file_message(tools_speaker, lines.name, "", "the file ends before the header line");
        return false;
    }
    if (!split_row(lines, line, width, "the header", cells, error)) return false;
    // `cells` is used again for every line, so the sample names and the annotation's position must
    // be taken from the header before the next line is split.
    table.samples.assign(cells.begin() + static_cast<long>(layout.first_sample), cells.end());
    if (!check_sample_names(table.samples, lines.name, lines.number, layout.first_sample, error)) return false;
    size_t annotated = 0;
    if (!annotation_column(layout, cells, annotation, lines.name, lines.number, annotated, error)) return false;

    // Exactly the declared number of lines is taken here. One line too few in the count would let
    // an annotation through as a gene. Version 1.2 declares none and goes straight to the rows.
    for (long k = 0; k < layout.column_annotations; k++) {
        if (!next_table_row(lines, '\t', line, error)) {
            if (error.empty())
                error = file_message(tools_speaker, lines.name, "", "the file ends after " + std::to_string(k) + " of " +
                                                         std::to_string(layout.column_annotations) + " column annotations");
            return false;
        }
        if (!split_row(lines, line, width, "the column annotation", cells, error)) return false;
        // In version 1.3 the labels may be one of these lines; the other column annotations are
        // checked for width and then dropped.
        if (label_row && cells[0] == *label_row &&
            !take_label_row(table, cells, layout.first_sample, *label_row, lines.name, lines.number, error))
            return false;
    }

    long rows = 0;
    missing_cells missing;
    while (next_table_row(lines, '\t', line, error)) {
        // Counted before the label row is set aside, as the declared number covers every row: with
        // 100 declared, a label row among them leaves 99 genes.
        rows++;
        if (!split_row(lines, line, width, "the row", cells, error)) return false;
        if (label_row && cells[0] == *label_row) {
            if (!take_label_row(table, cells, layout.first_sample, *label_row, lines.name, lines.number, error)) return false;
            continue;
        }
        table.genes.push_back(cells[0]);
        table.gene_lines.push_back(lines.number);
        // Pushed for every gene or for none, in step with the names.
        if (annotated) table.annotations.push_back(cells[annotated]);
        if (!append_gene_values(table, cells, layout.first_sample, lines.number, missing, error)) return false;
    }
    // The loop ends both at the end of the file and on a failed read. This must come before the
    // count, or a failed read would be reported as too few rows.
    if (!error.empty()) return false;
    if (rows != layout.rows) {
        error = file_message(tools_speaker, lines.name, "line 2",
                             "the dimensions line declares " + std::to_string(layout.rows) + " rows but " +
                                 std::to_string(rows) + " follow");
        return false;
    }
    // Missing cells are gathered over all rows and reported once at the end, so a wrong width or
    // row count is reported first.
    if (missing.count > 0) {
        error = missing_cells_message(lines.name, missing);
        return false;
    }
    return true;
}

} // namespace

// Starts from a fresh table and sets its options before any row is read, since append_gene_values
// is given only the table. The reading has its own function so that its many early returns all
// lead back here and the file is closed. After a failure the table may be partly filled and is not
// to be used.
bool read_gct(const std::string &file, const std::string *label_row, bool drop_missing, imported_table &table,
              std::string &error, const std::string *annotation)
{
    table = imported_table();
    table.file = file;
    table.drop_missing = drop_missing;
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    bool ok = read_gct_lines(lines, label_row, table, error, annotation);
    text_lines_close(lines);
    return ok;
}
