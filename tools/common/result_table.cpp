/*
 * Builds typed cells and turns tables of them into tab-separated text or a JSON object. A command
 * fills a result_document, read_format_request settles the format and table from the options, and
 * formatted_document picks the writer. Both writers print real numbers through real_text, so a
 * value reads the same in either, and both take the summary from summary_table as a table of one
 * row.
 */
#include "tools/common/result_table.h"

#include <cmath>
#include <cstdio>

#include "tools/common/tool_message.h"
#include "tools/common/utf8_text.h"

table_cell cell(long long number)
{
    table_cell c;
    c.kind = table_cell::whole;
    c.number = number;
    return c;
}

table_cell cell(int number) { return cell(static_cast<long long>(number)); }

table_cell cell(double value)
{
    table_cell c;
    // The cell returned here is still missing, its default kind; JSON has no number for NaN or
    // infinity.
    if (!std::isfinite(value)) return c;
    c.kind = table_cell::real;
    c.value = value;
    return c;
}

table_cell cell(const std::string &words)
{
    table_cell c;
    c.kind = table_cell::text;
    c.words = words;
    return c;
}

table_cell cell(const char *words) { return cell(std::string(words)); }

table_cell no_cell() { return table_cell(); }

table_cell annotation_cell(const std::vector<std::string> &annotations, int g)
{
    if (annotations.empty() || g < 0 || static_cast<size_t>(g) >= annotations.size()) return no_cell();
    return cell(annotations[static_cast<size_t>(g)]);
}

namespace {

std::string real_text(double value)
{
    char text[40];
    // Seventeen digits show the stored value rather than the shortest form: 0.1 comes out as
    // 0.10000000000000001. The longest result, about 24 characters, fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string tsv_cell(const table_cell &c)
{
    switch (c.kind) {
    case table_cell::missing: return "";
    case table_cell::whole: return std::to_string(c.number);
    case table_cell::real: return real_text(c.value);
    case table_cell::text: break;
    }
    // Only text gets this far. A tab or line break left in it would shift the columns or split the
    // row.
    std::string out = c.words;
    for (char &ch : out)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return out;
}

std::string json_string(const std::string &text)
{
    std::string out = "\"";
    // Each step decodes one UTF-8 sequence. Where none is valid, a single byte is replaced and
    // decoding resumes at the next, so one bad byte does not swallow the good text after it.
    for (size_t pos = 0; pos < text.size();) {
        unsigned code = 0;
        const size_t length = utf8_sequence(text, pos, code);
        if (length == 0) {
            out += utf8_replacement;
            pos++;
            continue;
        }
        // Both characters are ASCII, so the code fits the cast to char.
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        } else {
            out.append(text, pos, length);
        }
        pos += length;
    }
    return out + "\"";
}

std::string json_cell(const table_cell &c)
{
    switch (c.kind) {
    case table_cell::missing: return "null";
    case table_cell::whole: return std::to_string(c.number);
    case table_cell::real: return real_text(c.value);
    case table_cell::text: break;
    }
    return json_string(c.words);
}

std::string json_row(const std::vector<std::string> &columns, const std::vector<table_cell> &row)
{
    std::string out = "{";
    // The loop runs over the columns, so row must have at least as many cells; tsv_text goes by
    // the length of the row instead.
    for (size_t k = 0; k < columns.size(); k++) out += (k ? ", " : "") + json_string(columns[k]) + ": " + json_cell(row[k]);
    return out + "}";
}

} // namespace

std::string tsv_text(const result_table &table)
{
    std::string out;
    for (size_t k = 0; k < table.columns.size(); k++) out += (k ? "\t" : "") + table.columns[k];
    out += "\n";
    for (const std::vector<table_cell> &row : table.rows) {
        for (size_t k = 0; k < row.size(); k++) out += (k ? "\t" : "") + tsv_cell(row[k]);
        out += "\n";
    }
    return out;
}

result_table summary_table(const result_document &document)
{
    result_table t;
    t.name = "summary";
    // The row is added before the loop so that an empty summary still has a rows[0], which
    // json_text reads.
    t.rows.emplace_back();
    for (const auto &[name, value] : document.summary) {
        t.columns.push_back(name);
        t.rows[0].push_back(value);
    }
    return t;
}

std::string json_text(const result_document &document)
{
    const result_table summary = summary_table(document);
    std::string out = "{\"command\": " + json_string(document.command) + ",\n\"summary\": " +
                      json_row(summary.columns, summary.rows[0]) + ",\n\"tables\": {";
    for (size_t t = 0; t < document.tables.size(); t++) {
        const result_table &table = document.tables[t];
        out += (t ? ",\n" : "\n") + json_string(table.name) + ": [";
        for (size_t r = 0; r < table.rows.size(); r++) out += (r ? ",\n  " : "\n  ") + json_row(table.columns, table.rows[r]);
        // A table without rows closes on the same line as "[]"; otherwise the bracket goes on a
        // line of its own.
        out += table.rows.empty() ? "]" : "\n]";
    }
    return out + "\n}}\n";
}

bool read_format_request(const std::string &command, const std::string *format, const std::string *table,
                         const std::vector<std::string> &tables, format_request &request, std::string &error)
{
    // Starting from the defaults makes text the format when --format is not given.
    request = format_request();
    if (format) {
        if (*format == "text")
            request.format = output_format::text;
        else if (*format == "tsv")
            request.format = output_format::tsv;
        else if (*format == "json")
            request.format = output_format::json;
        else {
            error = usage_message(command, "--format must be text, tsv or json, not " + quoted(*format));
            return false;
        }
    }
    if (!table) {
        request.table = tables.empty() ? "" : tables[0];
        return true;
    }
    // This is reached only when --table was given, so it is refused with text, the default format,
    // as well as with json.
    if (request.format != output_format::tsv) {
        error = usage_message(command, "--table picks the table of --format tsv; JSON holds every table");
        return false;
    }
    // The names passed over during the search gather here, so a search that finds nothing already
    // has the list for its message.
    std::string names;
    for (const std::string &name : tables) {
        if (name == *table || *table == "summary") {
            request.table = *table;
            return true;
        }
        names += (names.empty() ? "" : ", ") + name;
    }
    error = usage_message(command, "--table " + quoted(*table) + ": the tables are " + names + " and summary");
    return false;
}

// Meant for tsv and json requests: a text request is not told apart and would come out as TSV.
std::string formatted_document(const result_document &document, const format_request &request)
{
    if (request.format == output_format::json) return json_text(document);
    if (request.table == "summary") return tsv_text(summary_table(document));
    for (const result_table &table : document.tables)
        if (table.name == request.table) return tsv_text(table);
    // An empty or unmatched table name falls back to the first table, so the document must hold at
    // least one here.
    return tsv_text(document.tables.front());
}
