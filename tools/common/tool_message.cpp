/*
 * Builds command-line messages as text first, so the caller decides when fail prints them.
 */
#include "tools/common/tool_message.h"

#include <cstdio>

std::string usage_message(const std::string &command, const std::string &what)
{
    return std::string(tools_speaker) + ": " + command + ": " + what;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}
