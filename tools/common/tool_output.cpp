/*
 * Decides where a command's output goes and refuses an output that is also an input.
 * names_standard_output makes the decision for both the clash check and the opening, so the two
 * agree on what a path means. A command calls output_spares_inputs before output_open, while the
 * input is still untouched.
 */
#include "tools/common/tool_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "formats/input_file.h"
#include "formats/process_setup.h"
#include "tools/common/tool_message.h"

namespace {

// Whether the name, or a link on the way from it to a file, is one of the
// system's names of descriptor 1 (/dev/stdout, /dev/fd/1, /proc/self/fd/1).
bool through_descriptor_name(const std::string &path)
{
    std::string step = path;
    // Follows at most 40 links, so a ring of links ends in false.
    for (int k = 0; k < 40; k++) {
        const size_t slash = step.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : step.substr(0, slash);
        const std::string base = slash == std::string::npos ? step : step.substr(slash + 1);
        // Only the folder is resolved, not the last name: resolving /dev/stdout itself would lose
        // the name being looked for. A folder reached by links, as /dev/fd may be, still comes out
        // under /proc.
        if (char *real = realpath(folder.c_str(), nullptr)) {
            const std::string full = std::string(real) + "/" + base;
            std::free(real);
            if (full == "/dev/stdout" || full == "/dev/fd/1" || (full.rfind("/proc/", 0) == 0 && base == "1" &&
                                                                 full.size() > 5 && full.compare(full.size() - 5, 5, "/fd/1") == 0))
                return true;
        }
        struct stat st;
        if (lstat(step.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        // One byte more than the link's length, so a full buffer means the target was cut short
        // and is refused below. Links under /proc can report size 0, hence the 255.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(step.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
        std::string next(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own folder: /tmp/out pointing to log becomes
        // /tmp/log.
        if (next[0] != '/' && slash != std::string::npos) next = step.substr(0, slash + 1) + next;
        step = next;
    }
    return false;
}

} // namespace

bool names_standard_output(const std::string &path)
{
    if (path.empty() || path == "-") return true;
    // Closed at the start, descriptor 1 is /dev/null since: only its own
    // names stand for it then, and -o /dev/null still means /dev/null.
    if (standard_output_was_closed()) return through_descriptor_name(path);
    return descriptor_is_file(1, path);
}

bool output_spares_inputs(const std::string &command, const std::string &path, const std::vector<std::string> &inputs,
                          std::string &error)
{
    const bool to_stdout = names_standard_output(path);
    for (const std::string &input : inputs) {
        // Standard output has no path to compare, so descriptor 1 itself is compared with each
        // input; this catches a shell redirection onto an input.
        bool clash = to_stdout ? descriptor_is_file(1, input) : same_file(path, input);
        if (clash) {
            error = usage_message(command, "the output " + (path.empty() || path == "-" ? std::string("(standard output)") : path) +
                                               " is the input file " + input);
            return false;
        }
    }
    return true;
}

bool output_open(output_file &out, const std::string &path, std::string &error)
{
    if (names_standard_output(path)) return output_open_stdout(out, tools_speaker, error);
    return output_open_file(out, tools_speaker, path, temporary_name::hidden, error);
}
