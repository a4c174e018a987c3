/*
 * Writes and reads the tab-separated file beside a data file that carries an annotation for each
 * gene. Rows are matched by position and checked by name, so annotations[g] belongs to genes[g]. A
 * successful read leaves either one entry per gene or an empty vector, and the lookups treat the
 * empty vector as having no annotations.
 */
#include "tools/common/gene_annotations.h"

#include "formats/text_lines.h"
#include "tools/common/side_file.h"
#include "tools/common/tool_message.h"

std::string annotation_file_path(const std::string &data_file) { return data_file + ".genes"; }

std::string annotation_file_text(const std::vector<std::string> &genes, const std::vector<std::string> &annotations)
{
    std::string text = "gene\tannotation\n";
    for (size_t g = 0; g < genes.size(); g++) {
        // A gene past the end of annotations still gets a row with a blank, because the reader
        // wants one row per gene.
        std::string a = g < annotations.size() ? annotations[g] : "";
        for (char &c : a)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        text += genes[g] + "\t" + a + "\n";
    }
    return text;
}

bool read_annotation_file(const std::string &data_file, const std::vector<std::string> &genes,
                          std::vector<std::string> &annotations, std::string &error)
{
    annotations.clear();
    const std::string path = annotation_file_path(data_file);
    text_lines lines;
    const side_file_state state = open_side_file(path, "gene\tannotation", lines, error);
    // A missing file is a success with the vector left empty; any state other than open or missing
    // is a failure.
    if (state != side_file_state::open) return state == side_file_state::missing;
    std::string_view line;
    bool ok = true;
    bool any = false;
    while (ok && next_line(lines, line)) {
        const size_t tab = line.find('\t');
        // The number of rows accepted so far is also the index of the gene this row must name.
        const size_t g = annotations.size();
        if (tab == std::string_view::npos) {
            error = file_message(tools_speaker, path, line_place(lines.number), "expected a gene and its annotation");
            // The count is tested first, so genes[g] is not read past its end.
            ok = false;
        } else if (g >= genes.size() || line.substr(0, tab) != genes[g]) {
            error = file_message(tools_speaker, path, line_place(lines.number),
                                 g >= genes.size() ? "more genes than the " + std::to_string(genes.size()) + " of " + data_file
                                                   : "gene " + quoted(line.substr(0, tab)) + " here but " + quoted(genes[g]) +
                                                         " in " + data_file);
            error += "; is it the annotation file of this data file?";
            ok = false;
        } else {
            annotations.emplace_back(line.substr(tab + 1));
            any = any || !annotations.back().empty();
        }
    }
    // The loop also ends on a failed read, so this comes before the count check, which would
    // otherwise blame a short file.
    if (ok && lines.failed) {
        error = read_error_message(lines);
        ok = false;
    }
    if (ok && annotations.size() != genes.size()) {
        error = file_message(tools_speaker, path, "",
                             "annotates " + std::to_string(annotations.size()) + " genes but " + data_file + " has " +
                                 std::to_string(genes.size()) + "; is it the annotation file of this data file?");
        ok = false;
    }
    text_lines_close(lines);
    if (!ok || !any) annotations.clear();
    return ok;
}

std::string annotation_of(const std::vector<std::string> &annotations, int g)
{
    // A negative g, such as the -1 gene_number gives for an unknown name, yields an empty string.
    return g >= 0 && static_cast<size_t>(g) < annotations.size() ? annotations[static_cast<size_t>(g)] : "";
}

std::string annotated_name(const std::string &name, const std::vector<std::string> &annotations, int g)
{
    const std::string a = annotation_of(annotations, g);
    return a.empty() ? name : name + " (" + a + ")";
}
