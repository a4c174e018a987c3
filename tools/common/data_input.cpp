/*
 * Opens a data file, hands the stream to load_data with the pool in its settings, and closes the
 * stream whether or not loading succeeded.
 */
#include "tools/common/data_input.h"

#include <cstdio>

#include "formats/input_file.h"
#include "tools/common/tool_message.h"

bool load_data_file(const std::string &name, thread_pool *pool, expression_data &data, std::string &error)
{
    std::FILE *in = open_input(tools_speaker, name, error);
    if (!in) return false;
    parallel_load_settings settings;
    settings.pool = pool;
    const bool ok = load_data(tools_speaker, in, name.c_str(), data, error, settings);
    std::fclose(in);
    return ok;
}
