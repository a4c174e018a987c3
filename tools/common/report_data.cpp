/*
 * Loads a data file for its sample count, gene names and annotations, and refuses report rows that
 * could not belong to it. Rows are checked in order, so the message names the first that does not
 * fit.
 */
#include "tools/common/report_data.h"

#include <algorithm>
#include <cstdio>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "tools/common/gene_annotations.h"
#include "tools/common/tool_message.h"

bool read_report_data(const std::string &file, const std::string &report, const std::vector<report_row> &rows,
                      report_data &out, std::string &error)
{
    out = report_data();
    std::FILE *in = open_input(tools_speaker, file, error);
    if (!in) return false;
    expression_data data;
    bool ok = load_data(tools_speaker, in, file.c_str(), data, error);
    std::fclose(in);
    if (!ok) return false;
    out.samples = data.samples;
    // data.names is subscripted from 1 and out.genes from 0, so names[1] becomes genes[0]. The
    // names are copied here because release_data follows.
    for (int i = 1; i <= data.genes; i++) out.genes.emplace_back(data.names[i].data());
    release_data(data);
    // The binary search needs sorted names, so a copy is sorted; out.genes keeps file order, on
    // which the annotations and gene_number depend.
    std::vector<std::string> names = out.genes;
    std::sort(names.begin(), names.end());
    for (const report_row &row : rows) {
        if (row.errors > out.samples) {
            error = file_message(tools_speaker, report, line_place(row.line),
                                 std::to_string(row.errors) + " errors, but " + file + " has only " + std::to_string(out.samples) +
                                     " samples; is it the data file of this report?");
            return false;
        }
        for (const std::string &gene : row.genes) {
            if (!std::binary_search(names.begin(), names.end(), gene)) {
                error = file_message(tools_speaker, report, line_place(row.line),
                                     "the gene " + quoted(gene) + " is not in " + file + "; is it the data file of this report?");
                return false;
            }
        }
    }
    return read_annotation_file(file, out.genes, out.annotations, error);
}

int gene_number(const report_data &data, const std::string &name)
{
    // A linear search; if a name occurs twice, the first position wins.
    auto at = std::find(data.genes.begin(), data.genes.end(), name);
    return at == data.genes.end() ? -1 : static_cast<int>(at - data.genes.begin());
}

bool looks_like_report(const std::string &file)
{
    std::FILE *in = std::fopen(file.c_str(), "r");
    if (!in) return false;
    char head[32] = {0};
    // fgets takes at most 31 characters of the first line, so the header words must end within
    // them. An empty file gives false.
    bool report = std::fgets(head, sizeof head, in) && std::string(head).find("No of genes") != std::string::npos;
    std::fclose(in);
    return report;
}
