// Lines of a text file of any length, with their numbers, for the readers of
// the formats users bring and of the report. Line ends may be "\n", "\r\n" or a lone "\r"; a byte-order mark
// at the start of the file is dropped.
#pragma once

#include <vector>

#include <cstdio>
#include <string>
#include <string_view>

struct text_lines {
    std::FILE *file = nullptr;
    std::string speaker;   // the program its messages speak for
    std::string name;      // as given, for messages
    char *buffer = nullptr;
    size_t capacity = 0;
    size_t rest = 0;       // the unreturned part of the buffer, after a lone CR
    size_t rest_end = 0;
    long number = 0;       // number of the line last returned
    bool failed = false;   // a read error ended the input
    bool out_of_memory = false; // it was a line too long for the memory left
    std::string failure;   // what the read error was
};

// Opens a file for reading (see open_input); false with a one-line message,
// spoken by `speaker`, when it is missing, unreadable, a folder or a device.
bool text_lines_open(text_lines &lines, std::string_view speaker, const std::string &name, std::string &error);

// The next line without its line end, valid until the next call; false at
// the end of the file or on a read error (then `failed` is set).
bool next_line(text_lines &lines, std::string_view &line);

// The message for a read error, naming the file: "SPEAKER: FILE: after
// line N: read error: REASON", or for a line that memory could not hold
// "SPEAKER: FILE: line N: out of memory while reading the line".
std::string read_error_message(const text_lines &lines);

void text_lines_close(text_lines &lines);

// The blank-separated words of a line (blanks, tabs, vertical tabs, form feeds).
std::vector<std::string_view> split_words(std::string_view line);
