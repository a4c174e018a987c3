#include "tools/common/tool_message.h"

#include <cstdio>

std::string file_message(const std::string &file, const std::string &place, const std::string &what)
{
    std::string message = "genesel-tools: " + file + ": ";
    if (!place.empty()) message += place + ": ";
    return message + what;
}

std::string usage_message(const std::string &command, const std::string &what)
{
    return "genesel-tools: " + command + ": " + what;
}

std::string line_place(long line) { return "line " + std::to_string(line); }

int fail(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}
