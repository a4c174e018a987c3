/*
 * Joins a sheet to the table's samples by name, giving one class per table sample. The header
 * settles the delimiter and the two column positions; the rows after it fill a map from sample to
 * class, with a list beside it that keeps the sheet's order for messages. A failure while reading
 * ends the loop but not the function, so that the file is closed in one place. The join accepts
 * only an exact match: a name found on one side alone is an error.
 */
#include "tools/import/sample_sheet.h"

#include <algorithm>
#include <unordered_map>

#include "formats/text_lines.h"
#include "tools/common/tool_message.h"
#include "tools/import/cells.h"

namespace {

// Five names give the first three and then ", ...", which keeps a large mismatch on one short
// line.
constexpr size_t names_listed = 3;

std::string listing(const std::vector<std::string> &names)
{
    std::string out;
    for (size_t k = 0; k < names.size() && k < names_listed; k++) out += (k ? ", " : "") + quoted(names[k]);
    if (names.size() > names_listed) out += ", ...";
    return out;
}

// Without a name the fallback position is only checked against the header's width, so a header of
// one cell fails for the class column at 1. With a name the match is exact, and the first of two
// equal headings wins.
bool column_of(const std::vector<std::string> &header, const std::string *name, size_t fallback, const char *option,
               const std::string &file, size_t &column, std::string &error)
{
    if (!name) {
        column = fallback;
        if (column < header.size()) return true;
        error = file_message(tools_speaker, file, "line 1", "the header has " + std::to_string(header.size()) +
                                                             " columns; a sample sheet needs a sample and a class column");
        return false;
    }
    auto at = std::find(header.begin(), header.end(), *name);
    if (at == header.end()) {
        error = file_message(tools_speaker, file, "line 1", "no column is named " + quoted(*name) + " (" + option + ")");
        return false;
    }
    column = static_cast<size_t>(at - header.begin());
    return true;
}

} // namespace

bool read_sample_sheet(const std::string &file, const std::string *sample_column, const std::string *class_column,
                       const std::vector<std::string> &table_samples, sample_labels &labels, std::string &error)
{
    labels = sample_labels();
    labels.source = file;
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    std::vector<std::string> cells;
    std::unordered_map<std::string, std::string> class_of;
    std::vector<std::string> sheet_order;
    size_t sample_at = 0, class_at = 1, bad = 0;
    char delimiter = '\t';
    std::string fault;
    bool ok = next_table_row(lines, delimiter, line, error);
    if (ok) {
        // One tab anywhere in the header makes the sheet tab-separated, even beside commas, and
        // the choice holds for the later rows.
        delimiter = line.find('\t') != std::string_view::npos ? '\t' : ',';
        ok = split_cells(line, delimiter, true, cells, bad, fault) &&
             column_of(cells, sample_column, 0, "--sample-column", file, sample_at, error) &&
             column_of(cells, class_column, 1, "--class-column", file, class_at, error);
    } else if (error.empty()) {
        error = file_message(tools_speaker, file, "", "the sample sheet is empty");
    }
    while (ok && next_table_row(lines, delimiter, line, error)) {
        if (!split_cells(line, delimiter, true, cells, bad, fault)) {
            ok = false;
            break;
        }
        // Columns 0 and 3 need at least four cells, which must be known before either cell is
        // indexed.
        if (cells.size() <= std::max(sample_at, class_at)) {
            error = file_message(tools_speaker, file, line_place(lines.number), "the row has no cell in the sample or class column");
            ok = false;
        } else if (!class_of.emplace(cells[sample_at], cells[class_at]).second) {
            // emplace keeps the first entry and reports false, so a repeat is refused even when
            // its class is the same.
            error = file_message(tools_speaker, file, line_place(lines.number),
                                 "the sample " + quoted(cells[sample_at]) + " is listed a second time");
            ok = false;
        } else {
            sheet_order.push_back(cells[sample_at]);
        }
    }
    // The fault text has no place in it; the line is added here for header and rows alike, while
    // lines.number still stands at the failing row.
    if (!fault.empty()) error = file_message(tools_speaker, file, line_place(lines.number), fault);
    // A failed read ends the loop just as the end of the file does; a message in error tells them
    // apart.
    if (ok && !error.empty()) ok = false;
    text_lines_close(lines);
    if (!ok) return false;

    std::vector<std::string> not_in_sheet, not_in_table;
    // Walking the table's samples puts the labels in table order, whatever order the sheet has.
    for (const std::string &sample : table_samples) {
        auto found = class_of.find(sample);
        if (found == class_of.end())
            not_in_sheet.push_back(sample);
        else
            labels.labels.push_back(found->second);
    }
    std::unordered_map<std::string, bool> in_table;
    for (const std::string &sample : table_samples) in_table[sample] = true;
    for (const std::string &sample : sheet_order)
        if (!in_table.count(sample)) not_in_table.push_back(sample);
    if (!not_in_sheet.empty()) {
        error = file_message(tools_speaker, file, "",
                             std::to_string(not_in_sheet.size()) + " of the table's samples " +
                                 (not_in_sheet.size() == 1 ? "is" : "are") + " not in the sample sheet: " + listing(not_in_sheet));
        return false;
    }
    if (!not_in_table.empty()) {
        error = file_message(tools_speaker, file, "",
                             std::to_string(not_in_table.size()) + " of the sheet's samples " +
                                 (not_in_table.size() == 1 ? "is" : "are") + " not in the table: " + listing(not_in_table));
        return false;
    }
    return true;
}
