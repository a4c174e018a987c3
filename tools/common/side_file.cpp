/*
 * Opens a side file and consumes its header line, so that the caller's next next_line gives the
 * first row. After a wrong header or a failed read it closes lines itself; the caller closes them
 * only when the state is open.
 */
#include "tools/common/side_file.h"

#include <sys/stat.h>

#include "tools/common/tool_message.h"

side_file_state open_side_file(const std::string &path, std::string_view header, text_lines &lines, std::string &error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return side_file_state::missing;
    if (!text_lines_open(lines, tools_speaker, path, error)) return side_file_state::failed;
    std::string_view line;
    if (next_line(lines, line) && line == header) return side_file_state::open;
    if (lines.failed) {
        error = read_error_message(lines);
    } else {
        std::string shown;
        // Spells tabs out, since a message with spaces in their place would look right to the
        // reader.
        for (char c : header) shown += c == '\t' ? std::string("<TAB>") : std::string(1, c);
        error = file_message(tools_speaker, path, "line 1", "expected the header \"" + shown + "\"");
    }
    text_lines_close(lines);
    return side_file_state::failed;
}
