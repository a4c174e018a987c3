/*
 * Settles whether a table is read as GCT, TSV or CSV. A format asked for by name is taken at once,
 * without opening the file; otherwise one line is read and tested for a GCT version, then a tab,
 * then a comma, and the file's name decides last.
 */
#include "tools/import/table_format.h"

#include "formats/text_lines.h"
#include "tools/common/tool_message.h"

bool choose_format(const std::string &file, const std::string *asked, table_format &format, std::string &error)
{
    if (asked) {
        if (*asked == "gct") format = table_format::gct;
        else if (*asked == "tsv") format = table_format::tsv;
        else if (*asked == "csv") format = table_format::csv;
        else {
            error = usage_message("import", "--format must be gct, tsv or csv, not " + quoted(*asked));
            return false;
        }
        return true;
    }
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    std::string first;
    if (next_line(lines, line)) first = line;
    bool failed = lines.failed;
    if (failed) error = read_error_message(lines);
    text_lines_close(lines);
    if (failed) return false;
    // Cut at the first blank or tab, so a version line padded with delimiters, such as #1.2
    // followed by two tabs, still counts as GCT and not as TSV.
    std::string version = first.substr(0, first.find_first_of(" \t"));
    if (version == "#1.2" || version == "#1.3") format = table_format::gct;
    else if (first.find('\t') != std::string::npos) format = table_format::tsv;
    else if (first.find(',') != std::string::npos) format = table_format::csv;
    else {
        bool csv_name = file.size() >= 4 && (file.substr(file.size() - 4) == ".csv" || file.substr(file.size() - 4) == ".CSV");
        format = csv_name ? table_format::csv : table_format::tsv;
    }
    return true;
}

