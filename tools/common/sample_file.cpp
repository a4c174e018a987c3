/*
 * Writes and reads back a tab-separated table of sample names, class names and 0/1 labels that
 * sits beside a data file. The reader takes its rows through a text_lines that open_side_file has
 * opened, and checks each against the labels already loaded, so that a table left from other data
 * is refused. When it fails, entries is empty and error holds one message.
 */
#include "tools/common/sample_file.h"

#include "formats/text_lines.h"
#include "tools/common/side_file.h"
#include "tools/common/tool_message.h"

std::string sample_file_path(const std::string &data_file) { return data_file + ".samples"; }

std::string sample_file_text(const std::vector<sample_entry> &samples)
{
    std::string text = "sample\tclass\tlabel\n";
    for (const sample_entry &s : samples) text += s.name + "\t" + s.class_name + "\t" + std::to_string(s.label) + "\n";
    return text;
}

bool read_sample_file(const std::string &data_file, int samples, const std::vector<int> &labels, std::vector<sample_entry> &entries,
                      std::string &error)
{
    entries.clear();
    const std::string path = sample_file_path(data_file);
    text_lines lines;
    const side_file_state state = open_side_file(path, "sample\tclass\tlabel", lines, error);
    // A missing file gives true with no entries; a failed open gives false with the error already
    // set. Neither leaves lines to be closed here.
    if (state != side_file_state::open) return state == side_file_state::missing;
    std::string_view line;
    bool ok = true;
    while (ok && next_line(lines, line)) {
        // Without a first tab, b takes npos from a, so one test of b covers both missing tabs. A
        // fourth column ends up in label ("1<TAB>x") and is refused.
        size_t a = line.find('\t'), b = a == std::string_view::npos ? a : line.find('\t', a + 1);
        std::string_view label = b == std::string_view::npos ? "" : line.substr(b + 1);
        const int number = static_cast<int>(entries.size()) + 1;
        if (b == std::string_view::npos || (label != "0" && label != "1")) {
            error = file_message(tools_speaker, path, line_place(lines.number), "expected a sample, its class and its label 0 or 1");
            // The count is tested first because it keeps the index into labels in range; labels
            // must hold at least `samples` values.
            ok = false;
        } else if (number > samples || labels[static_cast<size_t>(number - 1)] != (label == "1")) {
            error = file_message(tools_speaker, path, line_place(lines.number),
                                 number > samples ? "more samples than the " + std::to_string(samples) + " of " + data_file
                                                  : "sample " + std::to_string(number) + " has label " + std::string(label) +
                                                        " here but not in " + data_file);
            error += "; is it the sample file of this data file?";
            ok = false;
        } else {
            entries.push_back({std::string(line.substr(0, a)), std::string(line.substr(a + 1, b - a - 1)), label == "1"});
        }
    }
    // next_line ends the loop on a read error as well as at the end of the file; only lines.failed
    // tells them apart.
    if (ok && lines.failed) {
        error = read_error_message(lines);
        ok = false;
    }
    // Only too few rows can reach this; a surplus row was refused in the loop.
    if (ok && static_cast<int>(entries.size()) != samples) {
        error = file_message(tools_speaker, path, "",
                             "names " + std::to_string(entries.size()) + " samples but " + data_file + " has " +
                                 std::to_string(samples) + "; is it the sample file of this data file?");
        ok = false;
    }
    text_lines_close(lines);
    if (!ok) entries.clear();
    return ok;
}
