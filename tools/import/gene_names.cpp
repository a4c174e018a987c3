/*
 * Examines the gene names of a table that has been read. check_gene_names stops the import on
 * names that the data file cannot carry, or mends their whitespace in place. duplicate_gene_names
 * only words a warning, and should see the names after that mending: "a b" and "a_b" become the
 * same name under renaming.
 */
#include "tools/import/gene_names.h"

#include <unordered_map>
#include <vector>

#include "formats/token_reader.h"
#include "tools/common/tool_message.h"

namespace {

// Messages spell out this many names; the rest show as "...".
constexpr size_t names_listed = 3;

} // namespace

bool check_gene_names(imported_table &table, bool rename, std::string &error)
{
    long spaced = 0;
    std::vector<std::string> listed;
    for (size_t i = 0; i < table.genes.size(); i++) {
        std::string &name = table.genes[i];
        std::string place = line_place(table.gene_lines[i]);
        // An empty name or a NUL byte stops at once, since renaming mends neither.
        if (name.empty()) {
            error = file_message(tools_speaker, table.file, place, "the gene has no name");
            return false;
        }
        if (name.find('\0') != std::string::npos) {
            error = file_message(tools_speaker, table.file, place, "the gene name " + quoted(name) + " contains a NUL byte");
            return false;
        }
        bool has_space = false;
        for (char &c : name) {
            if (!is_token_space(c)) continue; // where genesel's reader splits words
            has_space = true;
            if (rename) c = '_';
        }
        // Counted once per name, however many whitespace characters it has, and the loop goes on
        // so that the message can give the total.
        if (has_space && !rename) {
            spaced++;
            if (listed.size() < names_listed) listed.push_back(place + " " + quoted(name));
        }
    }
    if (spaced > 0) {
        std::string what = std::to_string(spaced) + (spaced == 1 ? " gene name contains" : " gene names contain") +
                           " whitespace, which would split it in genesel's data file (";
        for (size_t i = 0; i < listed.size(); i++) what += (i ? "; " : "") + listed[i];
        if (spaced > static_cast<long>(listed.size())) what += "; ...";
        error = file_message(tools_speaker, table.file, "", what + "); use --rename to replace whitespace with _");
        return false;
    }
    return true;
}

std::string duplicate_gene_names(const imported_table &table)
{
    // Gathers the line numbers of every name, so that the message can list all rows of a repeated
    // one.
    std::unordered_map<std::string, std::vector<long>> lines_of;
    std::vector<std::string> repeated; // in order of their second row
    for (size_t i = 0; i < table.genes.size(); i++) {
        std::vector<long> &lines = lines_of[table.genes[i]];
        lines.push_back(table.gene_lines[i]);
        // Exactly 2, not 2 or more: a name on four rows is still listed once.
        if (lines.size() == 2) repeated.push_back(table.genes[i]);
    }
    if (repeated.empty()) return "";
    std::string what = std::to_string(repeated.size()) + (repeated.size() == 1 ? " gene name is" : " gene names are") +
                       " given to more than one row (";
    for (size_t k = 0; k < repeated.size() && k < names_listed; k++) {
        what += (k ? "; " : "") + quoted(repeated[k]) + " on lines";
        for (long line : lines_of[repeated[k]]) what += " " + std::to_string(line);
    }
    if (repeated.size() > names_listed) what += "; ...";
    return what + "); the report cannot tell them apart";
}
