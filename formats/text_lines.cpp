#include "formats/text_lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formats/input_file.h"
#include "formats/message.h"

bool text_lines_open(text_lines &lines, std::string_view speaker, const std::string &name, std::string &error)
{
    // Overwrites the old state without releasing it, so a reader already in use must be closed
    // first.
    lines = text_lines();
    lines.speaker = speaker;
    lines.name = name;
    lines.file = open_input(speaker, name, error);
    return lines.file != nullptr;
}

bool next_line(text_lines &lines, std::string_view &line)
{
    if (!lines.file || lines.failed) return false;
    if (lines.rest >= lines.rest_end) {
        errno = 0;
        ssize_t length = getline(&lines.buffer, &lines.capacity, lines.file);
        if (length < 0) {
            // The end of the file sets the end-of-file flag. A line that
            // outgrows the memory returns -1 too, with ENOMEM and no flag at
            // all: that is a failure, never an early end.
            if (std::ferror(lines.file) || !std::feof(lines.file)) {
                lines.failed = true;
                lines.out_of_memory = errno == ENOMEM;
                lines.failure = errno ? std::strerror(errno) : "read error";
            }
            return false;
        }
        lines.rest = 0;
        lines.rest_end = static_cast<size_t>(length);
        if (lines.rest_end > 0 && lines.buffer[lines.rest_end - 1] == '\n') lines.rest_end--;
    }
    // A CR ends a line too (old Mac files): what follows it on the same
    // read is the next line. A CR just before the newline is a CRLF end.
    std::string_view text(lines.buffer + lines.rest, lines.rest_end - lines.rest);
    size_t cr = text.find('\r');
    if (cr == std::string_view::npos) {
        lines.rest = lines.rest_end;
    } else {
        text = text.substr(0, cr);
        lines.rest += cr + 1;
    }
    lines.number++;
    if (lines.number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    line = text;
    return true;
}

std::string read_error_message(const text_lines &lines)
{
    if (lines.out_of_memory)
        return file_message(lines.speaker, lines.name, line_place(lines.number + 1), "out of memory while reading the line");
    return file_message(lines.speaker, lines.name, lines.number > 0 ? "after " + line_place(lines.number) : "",
                        "read error: " + lines.failure);
}

void text_lines_close(text_lines &lines)
{
    if (lines.file) std::fclose(lines.file);
    // getline allocates with malloc, hence free; the nulls set below make a second close harmless.
    std::free(lines.buffer);
    lines.file = nullptr;
    lines.buffer = nullptr;
    lines.capacity = 0;
}

std::vector<std::string_view> split_words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t pos = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (pos < line.size()) {
        while (pos < line.size() && blank(line[pos])) pos++;
        size_t start = pos;
        while (pos < line.size() && !blank(line[pos])) pos++;
        // Trailing blanks leave pos equal to start, and no empty word is added.
        if (pos > start) out.push_back(line.substr(start, pos - start));
    }
    return out;
}
