#include "formats/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "formats/message.h"

std::FILE *open_input(std::string_view speaker, const std::string &name, std::string &error)
{
    std::FILE *file = std::fopen(name.c_str(), "r");
    if (!file) {
        int failure = errno;
        error = file_message(speaker, name, "", std::string("cannot open it: ") + std::strerror(failure));
        errno = failure;
        return nullptr;
    }
    struct stat st;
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

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
