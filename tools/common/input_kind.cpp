/*
 * Decides from a file's second line whether it is a data file, and otherwise reads it as a
 * parameter file to find the data file it names.
 */
#include "tools/common/input_kind.h"

#include <cstdio>

#include "formats/input_file.h"
#include "formats/read_parameters.h"
#include "formats/text_lines.h"
#include "tools/common/tool_message.h"

namespace {

// Digits only: a sign or an empty word fails, and the size of the number is not checked.
bool whole_number(std::string_view word)
{
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// `name` as seen from the folder of `beside`.
std::string from_folder_of(const std::string &beside, const std::string &name)
{
    // With `beside` "runs/par.txt", "d.txt" becomes "runs/d.txt"; an absolute name stays as it is.
    size_t slash = beside.rfind('/');
    if (name.empty() || name[0] == '/' || slash == std::string::npos) return name;
    return beside.substr(0, slash + 1) + name;
}

} // namespace

bool looks_like_data_file(const std::string &path)
{
    text_lines lines;
    std::string error;
    // The error text is dropped here; data_file_of then opens the same file itself and reports
    // through its own `error`.
    if (!text_lines_open(lines, tools_speaker, path, error)) return false;
    std::string_view line;
    bool data = false;
    if (next_line(lines, line) && next_line(lines, line)) {
        std::vector<std::string_view> words = split_words(line);
        data = words.size() == 2 && whole_number(words[0]) && whole_number(words[1]);
    }
    text_lines_close(lines);
    return data;
}

bool data_file_of(const std::string &argument, std::string &data_name, std::string &error, std::string *report_name)
{
    // Cleared first, so it is also empty after a failure.
    if (report_name) report_name->clear();
    if (looks_like_data_file(argument)) {
        data_name = argument;
        return true;
    }
    std::FILE *file = open_input(tools_speaker, argument, error);
    if (!file) return false;
    std::string report;
    bool ok = read_parameters(tools_speaker, file, argument.c_str(), data_name, report, error);
    std::fclose(file);
    if (!ok) return false;
    data_name = from_folder_of(argument, data_name);
    if (report_name) *report_name = from_folder_of(argument, report);
    return true;
}
