// The tables genesel-tools writes for pipelines (--format tsv or json): a
// stated set of columns per table, so that a workflow reads them without
// parsing the console layout. docs/formats.md lists every table.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One cell: missing (an empty TSV cell, JSON null), a whole number, a real
// number (17 significant digits, so it reads back as the same double; NaN
// and infinities are missing) or text.
struct table_cell {
    enum kind_of { missing, whole, real, text } kind = missing;
    long long number = 0;
    double value = 0;
    std::string words;
};
table_cell cell(long long number);
table_cell cell(int number);
table_cell cell(double value);
table_cell cell(const std::string &words);
table_cell cell(const char *words);
table_cell no_cell();
// Gene g's annotation, or missing when the data has no annotation file.
table_cell annotation_cell(const std::vector<std::string> &annotations, int g);

struct result_table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<table_cell>> rows; // each as long as columns
};

// What one command writes: its name, the figures of the run (one value
// each), and its tables.
struct result_document {
    std::string command;
    std::vector<std::pair<std::string, table_cell>> summary;
    std::vector<result_table> tables;
};

// Tab-separated: the column names, then one line per row. Tabs, line breaks
// and carriage returns inside a text cell become blanks.
std::string tsv_text(const result_table &table);

// The summary as a table of one row, its names as the columns.
result_table summary_table(const result_document &document);

// One JSON object: {"command": ..., "summary": {...}, "tables": {NAME:
// [{COLUMN: VALUE, ...}, ...], ...}}, valid UTF-8 whatever the names hold
// (a byte that is not UTF-8 becomes U+FFFD).
std::string json_text(const result_document &document);

// What --format and --table ask for: the console text, the document as
// JSON, or one table (by name; "summary" is the summary) as TSV.
enum class output_format { text, tsv, json };
struct format_request {
    output_format format = output_format::text;
    std::string table; // for TSV; empty: the command's main table
};

// Reads --format FORMAT and --table NAME (given or null); false with a
// one-line message naming `command` for a format or table it does not
// have. `tables` are the names the command writes, the main one first.
bool read_format_request(const std::string &command, const std::string *format, const std::string *table,
                         const std::vector<std::string> &tables, format_request &request, std::string &error);

// The text the request asks for from `document` (not the console text).
std::string formatted_document(const result_document &document, const format_request &request);
