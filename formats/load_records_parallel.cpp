#include "formats/load_records_parallel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/parse_number.h"
#include "formats/token_reader.h"
#include "numerics/memory/huge_pages.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"

namespace {

// [begin, end) of a block, cut where whitespace starts so that no token is
// split between two ranges.
struct text_range {
    size_t begin, end;
    long long tokens; // found by the counting pass
    long long first;  // the index, among all the records' tokens, of its first token
};

// Sixteen bytes at a time: each lane all ones where its byte separates
// tokens (is_token_space's set, compared lane by lane).
typedef unsigned char byte_lanes __attribute__((vector_size(16)));

byte_lanes separators_at(const char *p)
{
    byte_lanes v;
    std::memcpy(&v, p, sizeof v);
    const byte_lanes from_tab = v - static_cast<unsigned char>('\t');
    return reinterpret_cast<byte_lanes>((v == static_cast<unsigned char>(' ')) | (from_tab < static_cast<unsigned char>(5)));
}

// A token starts at each byte that is not a separator and either begins
// the range or follows a separator. Every byte of a large file passes
// here, so the bytes go sixteen at a time, each lane counting up to 255
// starts before the lanes are summed.
long long count_tokens(const char *text, size_t begin, size_t end)
{
    if (begin >= end) return 0;
    long long count = !is_token_space(text[begin]);
    size_t p = begin + 1;
    while (end - p >= 16) {
        byte_lanes starts = {};
        for (int k = 0; k < 255 && end - p >= 16; k++, p += 16)
            starts -= separators_at(text + p - 1) & ~separators_at(text + p);
        for (int lane = 0; lane < 16; lane++) count += starts[lane];
    }
    for (; p < end; p++) count += is_token_space(text[p - 1]) && !is_token_space(text[p]);
    return count;
}

// Parses the tokens of one range into the records; false at the first
// token the serial reader would not take as it stands.
bool parse_range(const char *text, const text_range &range, long long needed, int samples, dmat table,
                 std::vector<std::string> &names)
{
    long long index = range.first;
    size_t p = range.begin;
    const long long per_record = static_cast<long long>(samples) + 1;
    // The place of the range's first token, then counted on: no division
    // per token.
    long long record = index / per_record;
    int field = static_cast<int>(index % per_record);
    while (p < range.end && index < needed) {
        while (p < range.end && is_token_space(text[p])) p++;
        if (p >= range.end) break;
        size_t start = p;
        if (field == 0) {
            while (p < range.end && !is_token_space(text[p])) p++;
            std::string_view name(text + start, p - start);
            if (name.find('\0') != std::string_view::npos) return false;
            names[static_cast<size_t>(record)].assign(name);
        } else {
            // The fast reader finds the number's end itself; when a
            // separator follows, that is the token's end, and the token is
            // what parse_double's fast reader would take. Anything else is
            // the whole token's, through parse_double.
            double value;
            auto [stop, ec] = std::from_chars(text + start, text + range.end, value);
            if (ec == std::errc() && (stop == text + range.end || is_token_space(*stop))) {
                p = static_cast<size_t>(stop - text);
            } else {
                while (p < range.end && !is_token_space(text[p])) p++;
                if (!parse_double(text + start, text + p, value)) return false;
            }
            if (!std::isfinite(value) || std::fabs(value) > LARGEST_VALUE) return false;
            table[static_cast<int>(record) + 1][field] = value;
        }
        index++;
        if (++field > samples) {
            field = 0;
            record++;
        }
    }
    return true;
}

// Reads up to `bytes` bytes at `offset` into `buffer`, the workers each
// reading one piece, so that the copies out of the page cache, and the
// faults that give the buffer its pages, run side by side. Returns the
// bytes read up to the first piece that came back short (the end of the
// file), or -1 on a read error.
long long read_in_pieces(thread_pool *pool, int pieces, int fd, char *buffer, size_t bytes, long long offset)
{
    if (static_cast<size_t>(pieces) > bytes) pieces = bytes > 0 ? static_cast<int>(bytes) : 1;
    std::vector<long long> got(static_cast<size_t>(pieces), 0);
    auto start = [&](int k) { return bytes * static_cast<size_t>(k) / static_cast<size_t>(pieces); };
    parallel_for(pool, pieces, 1, [&](int, int begin, int end) {
        for (int k = begin; k < end; k++) {
            size_t from = start(k), want = start(k + 1) - from, have = 0;
            while (have < want) {
                ssize_t r = pread(fd, buffer + from + have, want - have, static_cast<off_t>(offset + static_cast<long long>(from + have)));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) {
                    got[static_cast<size_t>(k)] = -1;
                    return;
                }
                if (r == 0) break;
                have += static_cast<size_t>(r);
            }
            got[static_cast<size_t>(k)] = static_cast<long long>(have);
        }
    });
    long long total = 0;
    for (int k = 0; k < pieces; k++) {
        long long piece = got[static_cast<size_t>(k)];
        if (piece < 0) return -1;
        total += piece;
        if (static_cast<size_t>(piece) < start(k + 1) - start(k)) break;
    }
    return total;
}

} // namespace

bool load_records_parallel(std::FILE *file, long long offset, int genes, int samples, dmat table,
                           std::vector<std::string> &names, const parallel_load_settings &settings)
{
    thread_pool *pool = settings.pool;
    const int threads = thread_pool_size(pool);
    const long long needed = static_cast<long long>(genes) * (static_cast<long long>(samples) + 1);
    names.assign(static_cast<size_t>(genes), std::string());
    // No larger a block than the text left, and not cleared first: the
    // memory of a load follows its file.
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    long long left = static_cast<long long>(st.st_size) - offset;
    size_t size = settings.block_bytes;
    if (left >= 0 && static_cast<unsigned long long>(left) + 1 < size) size = static_cast<size_t>(left) + 1;
    if (size < 16) size = 16;
    std::unique_ptr<char[]> storage(new char[size]);
    char *block = storage.get();
    advise_huge_pages(block, size);
    std::vector<text_range> ranges(static_cast<size_t>(threads));
    long long consumed = 0; // tokens of the records taken so far
    size_t carried = 0;     // the start of a token cut off by the end of the last block
    bool ok = true;
    int fd = fileno(file);
    while (ok && consumed < needed) {
        long long got = read_in_pieces(pool, threads, fd, block + carried, size - carried, offset);
        if (got < 0) {
            ok = false;
            break;
        }
        offset += got;
        size_t length = carried + static_cast<size_t>(got);
        bool at_end = got == 0;
        // Whole tokens only: the last one may go on in the next block.
        size_t cut = length;
        if (!at_end) {
            while (cut > 0 && !is_token_space(block[cut - 1])) cut--;
            if (cut == 0) {
                ok = false; // a token longer than a block
                break;
            }
        }
        for (int t = 0; t < threads; t++) {
            size_t b = cut * static_cast<size_t>(t) / static_cast<size_t>(threads);
            while (b > 0 && b < cut && !is_token_space(block[b])) b++;
            ranges[static_cast<size_t>(t)].begin = t == 0 ? 0 : b;
            if (t > 0) ranges[static_cast<size_t>(t) - 1].end = ranges[static_cast<size_t>(t)].begin;
        }
        ranges[static_cast<size_t>(threads) - 1].end = cut;
        parallel_for(pool, threads, 1, [&](int, int begin, int end) {
            for (int t = begin; t < end; t++) {
                text_range &r = ranges[static_cast<size_t>(t)];
                r.tokens = count_tokens(block, r.begin, r.end);
            }
        });
        long long first = consumed;
        for (text_range &r : ranges) {
            r.first = first;
            first += r.tokens;
        }
        std::atomic<bool> clean{true};
        parallel_for(pool, threads, 1, [&](int, int begin, int end) {
            for (int t = begin; t < end; t++)
                if (!parse_range(block, ranges[static_cast<size_t>(t)], needed, samples, table, names))
                    clean.store(false, std::memory_order_relaxed);
        });
        ok = clean.load();
        consumed = first;
        if (at_end) break;
        carried = length - cut;
        std::memmove(block, block + cut, carried);
    }
    return ok && consumed >= needed;
}
