/*
 * Sends a tool's output to standard output, straight to a device or pipe, or into a temporary file
 * that replaces the target once complete. output_open chooses the route and records it in the
 * output_file. The writing calls report nothing themselves: the first failure is kept there, and
 * output_commit turns it into a message. Until the commit renames the temporary file, an existing
 * target keeps its old contents, and output_discard can still drop the result.
 */
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "formats/input_file.h"
#include "tools/common/tool_message.h"

namespace {

bool to_stdout_path(const std::string &path) { return path.empty() || path == "-"; }

bool to_stdout(const output_file &out) { return to_stdout_path(out.path); }

// Keeps the first failure only, since later ones tend to be its consequences. Callers set errno to
// 0 beforehand, so a failure that leaves it unset is stored as -1 and reads "write error" instead
// of showing a stale reason.
void note_failure(output_file &out)
{
    if (out.failure == 0) out.failure = errno ? errno : -1;
}

std::string failure_text(int failure) { return failure > 0 ? std::strerror(failure) : "write error"; }

} // namespace

std::string output_name(const output_file &out) { return to_stdout(out) ? "standard output" : out.path; }

// For standard output there is no path to compare, so descriptor 1 itself is checked, which covers
// a redirection made by the shell. The first clash ends the search.
bool output_spares_inputs(const std::string &command, const std::string &path, const std::vector<std::string> &inputs,
                          std::string &error)
{
    for (const std::string &input : inputs) {
        bool clash = to_stdout_path(path) ? descriptor_is_file(1, input) : same_file(path, input);
        if (clash) {
            error = usage_message(command, "the output " + (to_stdout_path(path) ? std::string("(standard output)") : path) +
                                               " is the input file " + input);
            return false;
        }
    }
    return true;
}

bool output_open(output_file &out, const std::string &path, std::string &error)
{
    out = output_file();
    out.path = path;
    if (to_stdout(out)) {
        out.file = stdout;
        return true;
    }
    // Through links to the file they name, so that the link stays a link
    // and its target gets the result.
    out.target = link_target(path);
    const std::string &target = out.target;
    size_t slash = target.rfind('/');
    // The temporary file goes into the target's own folder because rename cannot cross file
    // systems. "out.txt" gives ".", "/out.txt" gives "/" and "res/out.txt" gives "res".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        error = file_message(tools_speaker, path, "", "names a folder, not a file");
        return false;
    }
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new file the mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = file_message(tools_speaker, path, "", "is a folder, not a file");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // Devices, pipes and sockets are written to directly: renaming
            // would put a plain file in their place. A pipe nobody reads
            // would block for ever and is refused.
            int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK);
            // Opening a pipe for writing without blocking fails when it has no reader, which is
            // how that case is told apart.
            if (fd < 0) {
                if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
                    error = file_message(tools_speaker, path, "", "is a pipe, not a file; without -o the output goes to standard output");
                else
                    error = file_message(tools_speaker, path, "", std::string("cannot write: ") + std::strerror(errno));
                return false;
            }
            // Back to blocking mode, so that a full pipe makes a write wait rather than fail.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            out.file = fdopen(fd, "wb");
            if (!out.file) {
                close(fd);
                error = file_message(tools_speaker, path, "", "cannot write: out of memory");
                return false;
            }
            out.direct = true;
            return true;
        }
        // Where the shell's > would be refused, so is the output; the
        // result keeps the mode of the file it replaces.
        if (access(target.c_str(), W_OK) != 0) {
            error = file_message(tools_speaker, path, "", std::string("cannot write: ") + std::strerror(errno));
            return false;
        }
        // Keeps the permission bits and drops the file type.
        mode = st.st_mode & 07777;
    }
    // A short temporary name, so that any name the folder takes can be
    // the output's.
    std::string pattern = folder + "/.gst-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated buffer;
    // temp_path is taken from it afterwards.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = file_message(tools_speaker, path, "", "cannot create a file in " + folder + ": " + std::strerror(errno));
        return false;
    }
    // mkstemp creates the file for its owner alone, so the intended mode has to be set explicitly.
    fchmod(fd, mode);
    out.temp_path = name.data();
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        // Saved because close and unlink may change errno before the message is built.
        int saved = errno;
        close(fd);
        unlink(out.temp_path.c_str());
        error = file_message(tools_speaker, path, "", std::string("cannot write: ") + std::strerror(saved));
        return false;
    }
    return true;
}

void output_write(output_file &out, std::string_view text)
{
    // After a failure the remaining text is dropped, as the result will not be put in place
    // anyway.
    if (out.failure || text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out.file) != text.size()) note_failure(out);
}

void output_printf(output_file &out, const char *format, ...)
{
    if (out.failure) return;
    va_list args;
    va_start(args, format);
    errno = 0;
    int written = std::vfprintf(out.file, format, args);
    va_end(args);
    if (written < 0) note_failure(out);
}

// Finishes the output and reports any failure kept since output_open. With no file open it returns
// false and leaves `error` as it was. Standard output is flushed but stays open; the other routes
// close their file.
bool output_commit(output_file &out, std::string &error)
{
    if (!out.file) return false;
    errno = 0;
    if (!out.failure && std::fflush(out.file) != 0) note_failure(out);
    if (!out.failure && std::ferror(out.file)) note_failure(out);
    if (to_stdout(out)) {
        out.file = nullptr;
        if (out.failure) {
            error = file_message(tools_speaker, output_name(out), "", "cannot write: " + failure_text(out.failure));
            return false;
        }
        return true;
    }
    if (out.direct) {
        errno = 0;
        if (std::fclose(out.file) != 0) note_failure(out);
        out.file = nullptr;
        if (out.failure) {
            error = file_message(tools_speaker, out.path, "", "cannot write: " + failure_text(out.failure));
            return false;
        }
        return true;
    }
    errno = 0;
    // The data is forced to disk before the rename, so that a crash cannot leave the target's name
    // on a file whose contents were never stored. EINVAL and EROFS are let pass, as fsync gives
    // them for files that do not support syncing.
    if (!out.failure && fsync(fileno(out.file)) != 0 && errno != EINVAL && errno != EROFS) note_failure(out);
    errno = 0;
    // Closed even after a failure, to release the handle, and checked because closing can itself
    // report a write error.
    if (std::fclose(out.file) != 0) note_failure(out);
    out.file = nullptr;
    // Reached with a failure noted, the rename is skipped and the old target survives; the branch
    // below then removes the temporary file.
    if (!out.failure && std::rename(out.temp_path.c_str(), out.target.c_str()) != 0) {
        int saved = errno;
        unlink(out.temp_path.c_str());
        out.temp_path.clear();
        error = file_message(tools_speaker, out.path, "", std::string("cannot put the result in place: ") + std::strerror(saved));
        return false;
    }
    if (out.failure) {
        unlink(out.temp_path.c_str());
        out.temp_path.clear();
        error = file_message(tools_speaker, out.path, "", "cannot write: " + failure_text(out.failure));
        return false;
    }
    // Forgetting the name keeps a later output_discard from trying to unlink it.
    out.temp_path.clear();
    return true;
}

// Abandons the output without a message: the temporary file is removed and the target stays as it
// was. Bytes already passed to standard output or a device cannot be taken back. After a commit
// there is nothing left for it to do.
void output_discard(output_file &out)
{
    if (out.file && out.file != stdout) std::fclose(out.file);
    out.file = nullptr;
    if (!out.temp_path.empty()) unlink(out.temp_path.c_str());
    out.temp_path.clear();
}
