/*
 * Opens input files and decides when two names mean one file. Existing files are compared by
 * device and inode. Names of files not made yet have no inode, so their links are followed and
 * their folder resolved, and the resulting text is compared.
 */
#include "formats/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/message.h"

std::FILE *open_input(std::string_view speaker, const std::string &name, std::string &error)
{
    std::FILE *file = std::fopen(name.c_str(), "r");
    if (!file) {
        // Kept aside because building the message or closing the stream may overwrite errno.
        int failure = errno;
        error = file_message(speaker, name, "", std::string("cannot open it: ") + std::strerror(failure));
        errno = failure;
        return nullptr;
    }
    struct stat st;
    // Asks the open descriptor, not the name, so the answer is about the very file that will be
    // read.
    if (fstat(fileno(file), &st) != 0) {
        int failure = errno;
        std::fclose(file);
        error = file_message(speaker, name, "", std::string("cannot open it: ") + std::strerror(failure));
        errno = failure;
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return file;
    bool folder = S_ISDIR(st.st_mode);
    std::fclose(file);
    error = file_message(speaker, name, "", folder ? "is a folder, not a file" : "is a device, not a file");
    errno = folder ? EISDIR : ENODEV;
    return nullptr;
}

bool descriptor_is_file(int fd, const std::string &name)
{
    struct stat sd, sn;
    return fstat(fd, &sd) == 0 && stat(name.c_str(), &sn) == 0 && sd.st_dev == sn.st_dev && sd.st_ino == sn.st_ino;
}

std::string link_target(const std::string &name)
{
    struct stat existing;
    if (stat(name.c_str(), &existing) == 0) {
        // An existing file: its own name. A link into /proc to a pipe has
        // no name to resolve to and is used as it is.
        char *real = realpath(name.c_str(), nullptr);
        if (!real) return name;
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    // A dangling link: followed by hand to the name it would create.
    std::string path = name;
    for (int step = 0; step < 40; step++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // One byte more than the reported length: a readlink that fills the buffer may have been
        // cut short, and the path is then returned as it stands. A reported size of 0 gets 256
        // bytes.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
        std::string next(target.data(), static_cast<size_t>(n));
        // A relative target is relative to the folder holding the link.
        size_t slash = path.rfind('/');
        // From "out/link", the target "data.txt" becomes "out/data.txt"; from plain "link" it
        // stays "data.txt".
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return path;
}

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The full name a write to `name` would create or replace.
std::string resolved_name(const std::string &name)
{
    const std::string target = link_target(name);
    const size_t slash = target.rfind('/');
    // "a.txt" gives the folder ".", "/a.txt" gives "/", and "runs/a.txt" gives "runs".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char *real = realpath(folder.c_str(), nullptr);
    // A folder that cannot be resolved leaves only the link-followed name to compare.
    if (!real) return target;
    std::string resolved = real;
    std::free(real);
    return (resolved == "/" ? "" : resolved) + "/" + base;
}

} // namespace

bool names_one_file(const std::string &a, const std::string &b)
{
    // The first test catches hard links, whose resolved names differ; the second catches files
    // that do not exist yet.
    return same_file(a, b) || resolved_name(a) == resolved_name(b);
}
