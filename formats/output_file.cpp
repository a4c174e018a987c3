/*
 * Carries an output from opening through writing and finishing to the rename, with all state held
 * in the output_file passed from call to call. The first failed write sets `failure`, after which
 * further writes do nothing, so callers may write unchecked and learn of the error from
 * output_finish. A non-empty temp_path means there is a temporary file still to rename, remove or
 * hand over; it is empty for standard output and devices. `file` becomes null once the output is
 * finished, discarded or kept, and `finished` is what output_put_in_place requires.
 */
#include "formats/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "formats/input_file.h"
#include "formats/message.h"
#include "formats/process_setup.h"
#include "formats/temporary_files.h"

namespace {

// Callers set errno to 0 before the operation, so a stale value is not taken for the reason; if it
// is still 0 afterwards, -1 stands for an unknown reason and failure_text words it as "write
// error". Later failures never replace the first.
void note_failure(output_file &out)
{
    if (out.failure == 0) out.failure = errno ? errno : -1;
}

std::string failure_text(int failure) { return failure > 0 ? std::strerror(failure) : "write error"; }

std::string write_failure(const output_file &out)
{
    return file_message(out.speaker, output_name(out), "", "cannot write: " + failure_text(out.failure));
}

// Ends the tracking without touching the file itself: used once it has been renamed, unlinked or
// left to the user.
void forget_temporary(output_file &out)
{
    temporary_done(out.temp_handle);
    out.temp_handle = -1;
    out.temp_path.clear();
}

void remove_temporary(output_file &out)
{
    if (out.temp_path.empty()) return;
    // Unlinked before its entry is given up, so a signal arriving between the two steps still
    // finds the file listed.
    unlink(out.temp_path.c_str());
    forget_temporary(out);
}

// The mkstemp pattern of the temporary file in `folder` for the file `base`.
std::string temporary_pattern(const std::string &folder, const std::string &base, temporary_name naming)
{
    // The suffix adds 15 bytes, so where NAME_MAX is 255 a base of up to 240 bytes keeps its own
    // name in the temporary file's.
    const std::string after = base + ".partial-XXXXXX";
    if (naming == temporary_name::after_output && after.size() <= NAME_MAX) return folder + "/" + after;
    return folder + "/.gst-XXXXXX";
}

} // namespace

std::string output_name(const output_file &out) { return out.to_stdout ? "standard output" : out.path; }

bool output_open_stdout(output_file &out, std::string_view speaker, std::string &error)
{
    // Everything is reset without closing anything, so the struct must not hold an output that is
    // still open.
    out = output_file();
    out.speaker = speaker;
    if (standard_output_was_closed()) {
        error = std::string(speaker) + ": standard output is closed";
        return false;
    }
    out.to_stdout = true;
    out.file = stdout;
    return true;
}

bool output_open_file(output_file &out, std::string_view speaker, const std::string &path, temporary_name naming,
                      std::string &error)
{
    out = output_file();
    out.speaker = speaker;
    out.path = path;
    // Through links to the file they name, so that the link stays a link
    // and its target gets the result.
    out.target = link_target(path);
    const std::string &target = out.target;
    // "out/r.txt" splits into "out" and "r.txt", "r.txt" into "." and "r.txt", "/r.txt" into "/"
    // and "r.txt"; "out/" leaves an empty base and is refused.
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        error = file_message(speaker, path, "", "names a folder, not a file");
        return false;
    }
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives a
    // new file mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = file_message(speaker, path, "", "is a folder, not a file");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // Devices, pipes and sockets are written to directly: renaming
            // would put a plain file in their place. A pipe nobody reads
            // would block for ever and is refused.
            int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK);
            // O_NONBLOCK makes opening a pipe without a reader fail at once instead of waiting for
            // one.
            if (fd < 0) {
                if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
                    error = file_message(speaker, path, "", "is a pipe, not a file; without -o the output goes to standard output");
                else
                    error = file_message(speaker, path, "", std::string("cannot write: ") + std::strerror(errno));
                return false;
            }
            // Back to blocking mode, or a write to a slow reader would fail with EAGAIN instead of
            // waiting.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            out.file = fdopen(fd, "wb");
            if (!out.file) {
                close(fd);
                error = file_message(speaker, path, "", "cannot write: out of memory");
                return false;
            }
            // With temp_path left empty, output_finish skips the sync and output_put_in_place has
            // nothing to rename.
            out.direct = true;
            return true;
        }
        // Where the shell's > would be refused, so is the output; the
        // result keeps the mode of the file it replaces.
        if (access(target.c_str(), W_OK) != 0) {
            error = file_message(speaker, path, "", std::string("cannot write: ") + std::strerror(errno));
            return false;
        }
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        mode = st.st_mode & 07777;
    }
    std::string pattern = temporary_pattern(folder, base, naming);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int handle = -1;
    int fd = create_followed_temporary(name.data(), handle);
    if (fd < 0) {
        error = file_message(speaker, path, "", "cannot create a file in " + folder + ": " + std::strerror(errno));
        return false;
    }
    out.temp_path = name.data();
    out.temp_handle = handle;
    // Set explicitly, since the rename carries the temporary file's mode over to the result.
    fchmod(fd, mode);
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        // close and unlink may change errno before the message is made.
        int saved = errno;
        close(fd);
        remove_temporary(out);
        error = file_message(speaker, path, "", std::string("cannot write: ") + std::strerror(saved));
        return false;
    }
    return true;
}

void output_write(output_file &out, std::string_view text)
{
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
    // A count that is not negative may only mean the text reached the stream's buffer; a full disk
    // can show up as late as the flush or the close.
    int written = std::vfprintf(out.file, format, args);
    va_end(args);
    if (written < 0) note_failure(out);
}

bool output_flush(output_file &out)
{
    if (!out.file) return false;
    errno = 0;
    if (!out.failure && (std::fflush(out.file) != 0 || std::ferror(out.file))) note_failure(out);
    return !out.failure;
}

bool output_finish(output_file &out, std::string &error)
{
    // A repeated call gives the earlier outcome: true after success, false after a failure or a
    // discard, with `error` left as it was.
    if (!out.file) return out.finished;
    errno = 0;
    if (!out.failure && std::fflush(out.file) != 0) note_failure(out);
    if (!out.failure && std::ferror(out.file)) note_failure(out);
    if (out.to_stdout) {
        out.file = nullptr;
    } else {
        errno = 0;
        // Synced before the rename, so that after a crash the name does not stand for data that
        // never reached the disk. EINVAL and EROFS mean the file cannot be synced at all and do
        // not count as failures.
        if (!out.failure && !out.direct && fsync(fileno(out.file)) != 0 && errno != EINVAL && errno != EROFS) note_failure(out);
        errno = 0;
        // Closed even after a failure, to release the stream; the close can itself report a late
        // write error.
        if (std::fclose(out.file) != 0) note_failure(out);
        out.file = nullptr;
    }
    if (out.failure) {
        remove_temporary(out);
        error = write_failure(out);
        return false;
    }
    out.finished = true;
    return true;
}

bool output_put_in_place(output_file &out, std::string &error)
{
    if (!out.finished) return false;
    if (out.temp_path.empty()) return true;
    if (std::rename(out.temp_path.c_str(), out.target.c_str()) != 0) {
        error = file_message(out.speaker, out.path, "", std::string("cannot put the result in place: ") + std::strerror(errno));
        return false;
    }
    forget_temporary(out);
    return true;
}

bool output_commit(output_file &out, std::string &error)
{
    if (!output_finish(out, error)) return false;
    if (output_put_in_place(out, error)) return true;
    // Needed only for a failed rename, since output_finish removes the temporary file itself when
    // it fails.
    remove_temporary(out);
    return false;
}

bool output_commit_together(const std::vector<output_file *> &outputs, std::string &error)
{
    bool ok = true;
    // The first pass takes outputs with a temporary file, the second devices and standard output:
    // a file, a pipe and another file finish as file, file, pipe.
    for (bool devices : {false, true})
        for (output_file *out : outputs)
            if (ok && (out->direct || out->to_stdout) == devices) ok = output_finish(*out, error);
    for (output_file *out : outputs)
        if (ok) ok = output_put_in_place(*out, error);
    if (!ok)
        for (output_file *out : outputs) output_discard(*out);
    return ok;
}

void output_discard(output_file &out)
{
    if (out.file && !out.to_stdout) std::fclose(out.file);
    out.file = nullptr;
    // Keeps a later output_put_in_place from accepting a discarded output.
    out.finished = false;
    remove_temporary(out);
}

std::string output_keep_temporary(output_file &out)
{
    if (out.file && !out.to_stdout) std::fclose(out.file);
    out.file = nullptr;
    std::string kept = std::move(out.temp_path);
    // Gives up the entry, so that a later signal does not remove the file now left to the user.
    forget_temporary(out);
    return kept;
}
