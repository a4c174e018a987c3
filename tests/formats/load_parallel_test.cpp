// Records read by several threads at once must give exactly what the serial
// reader gives: the same values bit for bit, names and labels, or the same
// error. Small blocks make tokens straddle block ends many times over.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/load_data.h"
#include "formats/token_reader.h"
#include "numerics/parallel/thread_pool.h"
#include "tests/support/run_program.h"

namespace {

// Separators are the whitespace of formatted input in the C locale, and
// only those: a byte such as 0x85 or 0xA0 belongs to its token.
TEST(ParallelLoad, SeparatorsAreTheCLocalesWhitespace)
{
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(is_token_space(static_cast<char>(c)), std::isspace(c) != 0) << "byte " << c;
}

struct load_result {
    bool ok = false;
    std::string error;
    expression_data data;
};

// threads = 0: the default settings, which read serially.
load_result load_path(const std::string &path, int threads = 0, size_t block = 0)
{
    parallel_load_settings settings;
    if (threads > 0) {
        settings.pool = thread_pool_create(threads);
        settings.smallest_file = 1;
        settings.block_bytes = block;
    }
    load_result r;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    r.ok = f && load_data("genesel", f, "data.txt", r.data, r.error, settings);
    if (f) std::fclose(f);
    thread_pool_destroy(settings.pool);
    return r;
}

// A table whose values take every form the reader accepts: plain and
// exponent decimals, a leading +, hexadecimal, negative zero, subnormals,
// long digit strings; separators of spaces, tabs, vertical tabs, form
// feeds and CRLF line ends; a long name; text after the last record.
std::string varied_table(int genes, int samples)
{
    std::string t = "a caption with words\n" + std::to_string(genes) + " " + std::to_string(samples) + "\nlabels";
    for (int j = 0; j < samples; j++) t += j % 2 ? " 1" : " 0";
    t += "\n";
    std::uint64_t state = 88172645463325252ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const char *forms[] = {"%.17g", "%.3e", "%+.6f", "%a", "%.1f"};
    for (int i = 1; i <= genes; i++) {
        t += i == 7 ? std::string(300, 'n') : "gene" + std::to_string(i);
        for (int j = 0; j < samples; j++) {
            std::uint64_t r = next();
            double x = (static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5) * 20.0;
            char cell[64];
            if (r % 97 == 0)
                std::snprintf(cell, sizeof cell, "-0");
            else if (r % 89 == 0)
                std::snprintf(cell, sizeof cell, "4.9e-320");
            else
                std::snprintf(cell, sizeof cell, forms[r % 5], x);
            t += r % 7 == 0 ? "\t" : r % 11 == 0 ? "\v" : r % 13 == 0 ? "\f" : " ";
            t += cell;
        }
        t += i % 5 == 0 ? "\r\n" : "\n";
    }
    t += "notes after the table are not read\n";
    return t;
}

void expect_same(const load_result &a, const load_result &b, const std::string &what)
{
    ASSERT_EQ(a.ok, b.ok) << what << ": " << a.error << " / " << b.error;
    EXPECT_EQ(a.error, b.error) << what;
    if (!a.ok) return;
    ASSERT_EQ(a.data.genes, b.data.genes) << what;
    ASSERT_EQ(a.data.samples, b.data.samples) << what;
    EXPECT_EQ(a.data.names.text, b.data.names.text) << what;
    int differing = 0;
    for (int i = 1; i <= a.data.genes; i++) {
        differing += std::strcmp(a.data.names[i].data(), b.data.names[i].data()) != 0;
        for (int j = 1; j <= a.data.samples; j++)
            differing += std::memcmp(&a.data.table[i][j], &b.data.table[i][j], sizeof(double)) != 0;
    }
    for (int j = 1; j <= a.data.samples; j++) differing += a.data.labels[j] != b.data.labels[j];
    EXPECT_EQ(differing, 0) << what << ": names, values or labels that differ";
}

} // namespace

TEST(ParallelLoad, GivesTheSerialReadersTableForEveryThreadCountAndBlockSize)
{
    scratch_dir dir;
    dir.write("data.txt", varied_table(400, 37));
    load_result reference = load_path(dir.file("data.txt"));
    ASSERT_TRUE(reference.ok) << reference.error;
    for (int threads : {2, 3, 15})
        for (size_t block : {size_t(64), size_t(1000), size_t(4096), size_t(1) << 20}) {
            load_result r = load_path(dir.file("data.txt"), threads, block);
            expect_same(r, reference, std::to_string(threads) + " threads, blocks of " + std::to_string(block));
            release_data(r.data);
        }
    // The threads themselves take this table, rather than leaving it to
    // the serial reader.
    const std::string text = dir.read("data.txt");
    long long records = static_cast<long long>(text.find('\n', text.find('\n', text.find('\n') + 1) + 1)) + 1;
    std::FILE *f = std::fopen(dir.file("data.txt").c_str(), "rb");
    dmat table = matrix(1, 400, 1, 37);
    std::vector<std::string> names;
    parallel_load_settings settings;
    settings.pool = thread_pool_create(4);
    settings.smallest_file = 1;
    settings.block_bytes = 1000;
    EXPECT_TRUE(load_records_parallel(f, records, 400, 37, table, names, settings));
    thread_pool_destroy(settings.pool);
    EXPECT_EQ(names[6], std::string(300, 'n'));
    EXPECT_EQ(std::memcmp(&table[400][37], &reference.data.table[400][37], sizeof(double)), 0);
    std::fclose(f);
    matrix_free(table, 1, 400, 1, 37);
    release_data(reference.data);
}

// Each of these makes the threads give up; the serial reader then reads
// the records and names the fault as it always does (a name longer than a
// block is no fault: the serial reader takes it). They sit near the end,
// after several blocks.
TEST(ParallelLoad, FaultsGetTheSerialReadersMessage)
{
    const std::string good = varied_table(60, 9);
    const size_t last_record = good.rfind("gene60");
    struct fault {
        const char *what;
        std::string text;
        bool serial_ok;
    };
    std::string bad_value = good, not_finite = good, nul_name = good, cut_short = good, long_name = good;
    bad_value.replace(good.find(' ', last_record + 7), 1, " 1.5x ");
    not_finite.replace(good.find(' ', last_record + 7), 1, " inf ");
    nul_name[last_record + 2] = '\0';
    cut_short.resize(last_record + 20);
    long_name.replace(last_record, 6, std::string(5000, 'x'));
    const fault faults[] = {
        {"a malformed value", bad_value, false},   {"a value that is not finite", not_finite, false},
        {"a NUL in a name", nul_name, false},      {"a file that ends early", cut_short, false},
        {"a name longer than a block", long_name, true},
    };
    scratch_dir dir;
    for (const fault &f : faults) {
        dir.write("data.txt", f.text);
        load_result reference = load_path(dir.file("data.txt"));
        load_result r = load_path(dir.file("data.txt"), 4, 512);
        EXPECT_EQ(reference.ok, f.serial_ok) << f.what << ": " << reference.error;
        expect_same(r, reference, f.what);
        if (r.ok) release_data(r.data);
        if (reference.ok) release_data(reference.data);
    }
}
