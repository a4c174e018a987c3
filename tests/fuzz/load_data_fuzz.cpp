// Fuzzing the data file loader. Every input is loaded twice: as a stream of
// unknown size (a memory stream, like a pipe) and as a regular file of known
// size (a memory file), and checked against a plain reference reading of the
// format written here. The loader must either accept, with a table that
// matches the reference token for token and an empty error, or reject with
// one line starting "genesel: " and keep nothing; never both, never a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/load_data.h"

namespace {

[[noreturn]] void broken(const char *what, const std::string &detail = "")
{
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// The format, read the plain way: line 1 skipped, then whitespace-separated
// tokens; counts are decimal integers 1..2147483647 with an optional sign,
// labels exactly 0 or 1 with at least 2 of each, names free of NUL bytes,
// values whatever strtod reads whole and finite.
struct reference {
    bool ok = false;
    int genes = 0, samples = 0;
    std::vector<int> labels;
    std::vector<std::string> names;
    std::vector<double> values; // gene-major
};

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool reference_count(const std::string &t, int &out)
{
    size_t i = t.size() > 1 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); k++)
        if (t[k] < '0' || t[k] > '9') return false;
    if (t[0] == '-') return false; // zero or negative
    long long v = 0;
    for (size_t k = i; k < t.size(); k++) {
        v = v * 10 + (t[k] - '0');
        if (v > 2147483647LL) return false;
    }
    if (v < 1) return false;
    out = static_cast<int>(v);
    return true;
}

reference read_reference(const uint8_t *data, size_t size)
{
    reference r;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', size));
    if (!nl) return r;
    const char *at = nl + 1;
    auto next = [&](std::string &token) {
        while (at < end && is_blank(*at)) at++;
        if (at == end) return false;
        const char *start = at;
        while (at < end && !is_blank(*at)) at++;
        token.assign(start, at);
        return true;
    };
    std::string t;
    if (!next(t) || !reference_count(t, r.genes)) return r;
    if (!next(t) || !reference_count(t, r.samples)) return r;
    if (!next(t)) return r; // label caption
    int ones = 0, zeros = 0;
    for (int j = 0; j < r.samples; j++) {
        if (!next(t) || (t != "0" && t != "1")) return r;
        r.labels.push_back(t == "1");
        (t == "1" ? ones : zeros)++;
    }
    if (ones < 2 || zeros < 2) return r;
    for (int i = 0; i < r.genes; i++) {
        if (!next(t) || t.find('\0') != std::string::npos) return r;
        r.names.push_back(t);
        for (int j = 0; j < r.samples; j++) {
            if (!next(t) || t.find('\0') != std::string::npos) return r;
            char *stop = nullptr;
            double v = std::strtod(t.c_str(), &stop);
            if (stop != t.c_str() + t.size() || !std::isfinite(v) || std::fabs(v) > 0x1p480) return r;
            r.values.push_back(v);
        }
    }
    r.ok = true;
    return r;
}

struct outcome {
    bool ok;
    std::string error;
    expression_data data;
};

outcome load(std::FILE *f)
{
    outcome o{false, "", expression_data()};
    if (!f) broken("could not open the input stream");
    o.ok = load_data("genesel", f, "fuzz.txt", o.data, o.error);
    std::fclose(f);
    return o;
}

// The loader's own promises, whichever way the input came.
void check_outcome(const outcome &o, const char *how)
{
    if (o.ok) {
        if (!o.error.empty()) broken("accepted with an error", o.error);
        const expression_data &d = o.data;
        if (d.genes < 1 || d.samples < 4) broken("accepted impossible counts", how);
        if (d.names.count() != static_cast<size_t>(d.genes) || !d.table || !d.labels) broken("accepted without its arrays", how);
        int ones = 0;
        for (int j = 1; j <= d.samples; j++) {
            if (d.labels[j] != 0 && d.labels[j] != 1) broken("a label that is not 0 or 1", how);
            ones += d.labels[j];
        }
        if (ones < 2 || d.samples - ones < 2) broken("a class with fewer than 2 samples", how);
        for (int i = 1; i <= d.genes; i++) {
            const char *name = d.names[i].data();
            // Each row holds exactly its name and the terminator.
            size_t len = name_length(d.names, i);
            if (len == 0 || strnlen(name, len + 1) != len) broken("a name that is empty or unterminated", how);
            for (int j = 1; j <= d.samples; j++)
                if (!std::isfinite(d.table[i][j]) || std::fabs(d.table[i][j]) > 0x1p480) broken("a value that is not finite or too large", how);
        }
    } else {
        if (o.error.rfind("genesel: fuzz.txt: ", 0) != 0) broken("a rejection without the file named", o.error);
        if (o.error.find('\n') != std::string::npos) broken("a message of more than one line", o.error);
        if (o.data.names || o.data.table || o.data.labels || o.data.genes || o.data.samples)
            broken("a rejection that kept data", how);
    }
}

void check_against_reference(const outcome &o, const reference &r, const char *how)
{
    if (o.ok != r.ok) broken(o.ok ? "accepted what the format rejects" : "rejected what the format accepts", std::string(how) + " " + o.error);
    if (!o.ok) return;
    const expression_data &d = o.data;
    if (d.genes != r.genes || d.samples != r.samples) broken("counts differ from the file", how);
    for (int j = 1; j <= d.samples; j++)
        if (d.labels[j] != r.labels[static_cast<size_t>(j - 1)]) broken("a label differs from the file", how);
    for (int i = 1; i <= d.genes; i++) {
        const std::string &name = r.names[static_cast<size_t>(i - 1)];
        if (name != d.names[i].data()) broken("a name differs from the file", how);
        for (int j = 1; j <= d.samples; j++) {
            double want = r.values[static_cast<size_t>(i - 1) * static_cast<size_t>(r.samples) + static_cast<size_t>(j - 1)];
            if (std::memcmp(&want, &d.table[i][j], sizeof want) != 0) broken("a value differs from strtod's", how);
        }
    }
    size_t total = 0;
    for (const std::string &name : r.names) total += name.size() + 1;
    if (d.names.text.size() != total) broken("the names take more than their own length", how);
}

std::FILE *as_stream(const uint8_t *data, size_t size)
{
    if (size == 0) return std::fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t *>(data), size, "r");
}

std::FILE *as_file(const uint8_t *data, size_t size)
{
    int fd = memfd_create("fuzz", 0);
    if (fd < 0) return nullptr;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fdopen(fd, "r");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reference r = read_reference(data, size);
    outcome stream = load(as_stream(data, size));
    check_outcome(stream, "as a stream");
    check_against_reference(stream, r, "as a stream");

    // A file of known size adds one check, that the size can hold the
    // table; it may reject earlier, never accept what the stream rejects,
    // and what it accepts is the same table.
    outcome file = load(as_file(data, size));
    check_outcome(file, "as a file");
    if (file.ok && !stream.ok) broken("a file accepted what the stream rejected");
    if (stream.ok && !file.ok) broken("the size bound rejected a file that holds its table", file.error);
    if (file.ok) check_against_reference(file, r, "as a file");

    if (stream.ok) release_data(stream.data);
    if (file.ok) release_data(file.data);
    return 0;
}
