/*
 * Skips one line, then reads two tokens into data_name and report_name in that order, stopping at
 * the first failure with a message in error.
 */
#include "formats/read_parameters.h"

#include "formats/message.h"
#include "formats/skip_lines.h"
#include "formats/token_reader.h"

bool read_parameters(std::string_view speaker, std::FILE *file, const char *file_name, std::string &data_name,
                     std::string &report_name, std::string &error)
{
    skip_lines(file, 1);
    token_reader reader;
    token_reader_open(reader, file, 2);
    std::string_view word;
    long line = 0;
    std::string *targets[2] = {&data_name, &report_name};
    for (std::string *target : targets) {
        if (!next_token(reader, word, line)) {
            error = file_message(speaker, file_name, "",
                                 reader.failed ? "read error" : "expected the data file name and the report file name after line 1");
            return false;
        }
        // Taken as a C string, the name would end at the NUL and mean another file.
        if (word.find('\0') != std::string_view::npos) {
            error = file_message(speaker, file_name, line_place(line), "a file name contains a NUL byte");
            return false;
        }
        // When the second word fails, data_name already holds the first.
        target->assign(word);
    }
    return true;
}
