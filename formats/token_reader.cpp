#include "formats/token_reader.h"

#include <sys/stat.h>

#include <cstring>

namespace {

const size_t CHUNK = 1 << 20;
const size_t STREAM_CHUNK = 1 << 16;
// Bytes a token keeps after its first NUL byte: more than a message shows.
const size_t NUL_TOKEN_TAIL = 64;

// Moves the bytes from `keep` on to the front and appends what the file has
// next; returns false when nothing more could be read.
bool refill(token_reader &r, size_t keep)
{
    size_t kept = r.end - keep;
    if (kept > 0 && keep > 0) std::memmove(r.buffer.data(), r.buffer.data() + keep, kept);
    r.end = kept;
    r.pos -= keep;
    if (r.at_eof) return false;
    // A token that fills most of the buffer makes room for itself.
    if (r.buffer.size() - r.end < r.buffer.size() / 2) r.buffer.resize(r.buffer.size() * 2);
    size_t got = std::fread(r.buffer.data() + r.end, 1, r.buffer.size() - r.end, r.file);
    if (got == 0) {
        r.at_eof = true;
        if (std::ferror(r.file)) r.failed = true;
        return false;
    }
    r.end += got;
    return true;
}

} // namespace

void token_reader_open(token_reader &r, std::FILE *file, long first_line)
{
    r.file = file;
    // A small file gets a buffer of its own size, not a whole chunk: the
    // memory of a run should follow its data. A stream of unknown size (a
    // pipe) starts at the size of a pipe's own buffer.
    size_t size = STREAM_CHUNK;
    struct stat st;
    long here = std::ftell(file);
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && here >= 0) {
        off_t left = st.st_size - here;
        size = left >= static_cast<off_t>(CHUNK) ? CHUNK : left > 0 ? static_cast<size_t>(left) + 1 : 16;
    }
    r.buffer.assign(size, '\0');
    r.pos = r.end = 0;
    r.at_eof = r.failed = false;
    r.line = first_line;
}

bool next_token(token_reader &r, std::string_view &token, long &token_line)
{
    // The scans work on local copies, which the compiler keeps in
    // registers, and store them back when they stop.
    for (;;) {
        const char *data = r.buffer.data();
        size_t pos = r.pos, end = r.end;
        long line = r.line;
        while (pos < end && is_token_space(data[pos])) {
            line += data[pos] == '\n';
            pos++;
        }
        r.pos = pos;
        r.line = line;
        if (pos < end) break;
        if (!refill(r, r.pos)) return false;
    }
    size_t start = r.pos;
    for (;;) {
        const char *data = r.buffer.data();
        size_t pos = r.pos, end = r.end;
        while (pos < end && !is_token_space(data[pos])) pos++;
        r.pos = pos;
        if (pos < end) break;
        // A token with a NUL byte is never valid: one that outgrows the
        // buffer ends a little after its first NUL (enough for the message),
        // so that gigabytes of NUL bytes are not gathered into one token
        // before the loader refuses it.
        const void *nul = std::memchr(data + start, '\0', pos - start);
        if (nul) {
            size_t cut = static_cast<size_t>(static_cast<const char *>(nul) - data) + NUL_TOKEN_TAIL;
            if (cut < pos) {
                r.pos = cut;
                break;
            }
        }
        bool more = refill(r, start);
        start = 0;
        if (!more) {
            if (r.failed) return false;
            break;
        }
    }
    token = std::string_view(r.buffer.data() + start, r.pos - start);
    token_line = r.line;
    return true;
}
