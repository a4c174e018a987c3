/*
 * Narrows a table of several classes down to two. parse_class_pair reads the two names, and
 * keep_two_classes then cuts the table's columns and the labels by the same list of indices, so
 * that they stay aligned.
 */
#include "tools/import/class_filter.h"

#include "tools/common/tool_message.h"

bool parse_class_pair(const std::string &text, std::string &first, std::string &second, std::string &error)
{
    size_t comma = text.find(',');
    // Exactly one comma is accepted, so "A,B,C" is refused. The names are not trimmed: "A, B" asks
    // for a class " B".
    if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos) {
        first = text.substr(0, comma);
        second = text.substr(comma + 1);
        if (!first.empty() && !second.empty() && first != second) return true;
    }
    error = usage_message("import", "--classes " + quoted(text) + ": give two different class names, as A,B");
    return false;
}

bool keep_two_classes(imported_table &table, sample_labels &labels, const std::string &first, const std::string &second,
                      long &left_out, std::string &error)
{
    const size_t S = table.samples.size();
    std::vector<size_t> kept;
    bool seen_first = false, seen_second = false;
    for (size_t j = 0; j < S && j < labels.labels.size(); j++) {
        if (labels.labels[j] == first) seen_first = true;
        if (labels.labels[j] == second) seen_second = true;
        if (labels.labels[j] == first || labels.labels[j] == second) kept.push_back(j);
    }
    // Checked before anything is changed, so a failure leaves table and labels as they were.
    if (!seen_first || !seen_second) {
        error = file_message(tools_speaker, labels.source, "--classes",
                             "no sample has the class " + quoted(seen_first ? second : first));
        return false;
    }
    left_out = static_cast<long>(S - kept.size());
    // Values lie gene after gene, S to a row. With S = 3 and samples 0 and 2 kept, gene 1 takes
    // elements 3 and 5.
    std::vector<double> values;
    values.reserve(table.genes.size() * kept.size());
    for (size_t i = 0; i < table.genes.size(); i++)
        for (size_t j : kept) values.push_back(table.values[i * S + j]);
    table.values = std::move(values);
    std::vector<std::string> samples, classes;
    for (size_t j : kept) {
        samples.push_back(table.samples[j]);
        classes.push_back(labels.labels[j]);
    }
    table.samples = std::move(samples);
    labels.labels = std::move(classes);
    labels.declared = {first, second};
    return true;
}
