/*
 * Classifies gene names by what would stop them being read back, and words the refusal. The list
 * check runs the single-name test over the names in order. An empty name or a NUL byte ends it at
 * once, while whitespace faults are gathered to the end so that the message can give their total.
 */
#include "formats/gene_name_rules.h"

#include "formats/quoted_text.h"
#include "formats/token_reader.h"

namespace {

constexpr size_t names_listed = 3;

std::string gene_place(size_t i, const std::string &name) { return "gene " + std::to_string(i + 1) + " (" + quoted(name) + ")"; }

} // namespace

name_fault gene_name_fault(std::string_view name)
{
    if (name.empty()) return name_fault::empty;
    // Tested before whitespace, so a name with both faults counts as nul_byte and is refused even
    // with `rename`.
    if (name.find('\0') != std::string_view::npos) return name_fault::nul_byte;
    for (char c : name)
        if (is_token_space(c)) return name_fault::whitespace;
    return name_fault::none;
}

void replace_name_whitespace(std::string &name)
{
    for (char &c : name)
        if (is_token_space(c)) c = '_';
}

// With `rename`, names change in place as the loop goes; those already replaced stay so when a
// later name fails.
bool check_gene_names_for_files(std::vector<std::string> &names, bool rename, std::string_view hint, std::string &error)
{
    long spaced = 0;
    std::string listed;
    for (size_t i = 0; i < names.size(); i++) {
        std::string &name = names[i];
        switch (gene_name_fault(name)) {
        case name_fault::none:
            break;
        case name_fault::empty:
            error = "gene " + std::to_string(i + 1) + " has no name; a data file or report needs one for every gene";
            return false;
        case name_fault::nul_byte:
            error = gene_place(i, name) + ": the name contains a NUL byte, which a data file or report cannot hold";
            return false;
        case name_fault::whitespace:
            if (rename) {
                replace_name_whitespace(name);
                break;
            }
            if (spaced < static_cast<long>(names_listed)) listed += (spaced ? "; " : "") + gene_place(i, name);
            spaced++;
            break;
        }
    }
    if (spaced == 0) return true;
    // Five spaced names give the count 5, the first three places, then "; ...".
    if (spaced > static_cast<long>(names_listed)) listed += "; ...";
    error = std::to_string(spaced) + (spaced == 1 ? " gene name contains" : " gene names contain") +
            " whitespace, which would split " + (spaced == 1 ? "it" : "them") + " in a data file or report (" + listed +
            "); " + std::string(hint);
    return false;
}
