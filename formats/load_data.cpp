// The data file loader. Every read is checked: a count, label or value that
// is missing, malformed or out of range stops the load with one line that
// names the file and the place, and nothing loaded is kept.
#include "formats/load_data.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/message.h"
#include "formats/parse_number.h"
#include "formats/quoted_text.h"
#include "formats/skip_lines.h"
#include "formats/token_reader.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"

namespace {

// A name as it appears in a message, escaped and cut short like a token.
std::string shown(std::string_view name)
{
    std::string q = quoted(name);
    return q.substr(1, q.size() - 2);
}

struct load_context {
    std::string_view speaker;
    const char *file_name;
    token_reader reader;
    std::string &error;
};

bool fail_at(load_context &ctx, long line, const std::string &what)
{
    ctx.error = file_message(ctx.speaker, ctx.file_name, line_place(line), what);
    return false;
}

// The end of the input where a token was expected: either a read error or a
// file that ends early.
bool fail_at_end(load_context &ctx, const std::string &what)
{
    ctx.error = file_message(ctx.speaker, ctx.file_name, "", (ctx.reader.failed ? "read error " : "the file ends ") + what);
    return false;
}

// A decimal integer with an optional sign; a number too large for 64 bits
// is kept as the largest of its sign, which every check below rejects.
bool parse_saturating_integer(std::string_view token, long long &value)
{
    auto [ptr, ec] = std::from_chars(token.data() + (token.size() > 1 && token[0] == '+'),
                                     token.data() + token.size(), value);
    if (ptr != token.data() + token.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        value = token[0] == '-' ? LLONG_MIN : LLONG_MAX;
        return true;
    }
    return ec == std::errc();
}

bool read_count(load_context &ctx, const char *what, int &count)
{
    std::string_view token;
    long line;
    if (!next_token(ctx.reader, token, line)) return fail_at_end(ctx, std::string("before the ") + what);
    long long value;
    if (!parse_saturating_integer(token, value)) return fail_at(ctx, line, std::string("the ") + what + " " + quoted(token) + " is not a whole number");
    if (value < 1) return fail_at(ctx, line, std::string("the ") + what + " is " + quoted(token) + "; it must be at least 1");
    if (value > 2147483647LL) return fail_at(ctx, line, std::string("the ") + what + " " + quoted(token) + " is too large; it must be at most 2147483647");
    count = static_cast<int>(value);
    return true;
}

long long remaining_bytes(std::FILE *file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    long here = std::ftell(file);
    return here < 0 ? -1 : static_cast<long long>(st.st_size) - here;
}

} // namespace

bool load_data(std::string_view speaker, std::FILE *file, const char *file_name, expression_data &data,
               std::string &error, const parallel_load_settings &settings)
{
    data = expression_data();
    skip_lines(file, 1);
    long long bytes_left = remaining_bytes(file);
    load_context ctx{speaker, file_name, token_reader(), error};
    token_reader_open(ctx.reader, file, 2);

    int genes = 0, samples = 0;
    if (!read_count(ctx, "gene count", genes) || !read_count(ctx, "sample count", samples)) return false;

    // Each value takes at least one byte and one separator, so the size of
    // the file bounds the table it can hold: an absurd count fails here
    // instead of asking for memory it could never fill.
    if (bytes_left >= 0) {
        double tokens = 1.0 + samples + static_cast<double>(genes) * (samples + 1.0);
        if (tokens > bytes_left / 2.0 + 1.0)
            return fail_at(ctx, 2,
                           "the file is too short for " + std::to_string(genes) + " genes by " + std::to_string(samples) +
                               " samples (" + std::to_string(bytes_left) + " bytes cannot hold " +
                               std::to_string(static_cast<long long>(tokens)) + " entries)");
    }

    std::string_view token;
    long line;
    if (!next_token(ctx.reader, token, line)) return fail_at_end(ctx, "before the label row");

    // The labels are gathered before anything is sized by the sample count:
    // once they are read, the input itself vouches for that count.
    std::vector<int> label_read;
    int class_size[2] = {0, 0};
    for (int j = 1; j <= samples; j++) {
        if (!next_token(ctx.reader, token, line))
            return fail_at_end(ctx, "after " + std::to_string(j - 1) + " of " + std::to_string(samples) + " labels");
        if (token != "0" && token != "1")
            return fail_at(ctx, line, "sample " + std::to_string(j) + " has the label " + quoted(token) + "; labels must be 0 or 1");
        label_read.push_back(token[0] - '0');
        class_size[label_read.back()]++;
    }
    for (int cls = 1; cls >= 0; cls--) {
        if (class_size[cls] < settings.smallest_class)
            return fail_at(ctx, line, "class " + std::to_string(cls) + " has " + std::to_string(class_size[cls]) +
                                          (class_size[cls] == 1 ? " sample" : " samples") +
                                          "; leave-one-out needs at least 2 samples in each class");
    }

    // With the file size known the table is allocated at once and filled in
    // place. A stream of unknown size (a pipe) gives no such bound on the
    // gene count, so its rows are gathered as they arrive and the table is
    // made at the end: memory then follows what the input really holds.
    const bool sized = bytes_left >= 0;
    // A large file's records go to the threads (load_records_parallel),
    // each first touching the part of the table it fills.
    const bool in_parallel = sized && thread_pool_size(settings.pool) > 1 && bytes_left >= settings.smallest_file;
    dmat table;
    if (sized) table = matrix_in_one_block(1, genes, 1, samples);
    std::vector<double> gathered;
    ragged_names names;
    if (sized) names.start.reserve(static_cast<size_t>(genes));
    auto give_up = [&](bool ok) {
        if (table) matrix_in_one_block_free(table, 1, genes, 1, samples);
        return ok;
    };
    // A large file's records go to the threads first; anything they do not
    // take as it stands is read again below, serially, from the same place,
    // so that the error names it as always.
    bool records_read = false;
    long here = in_parallel ? std::ftell(file) : -1;
    if (here >= 0) {
        long long offset = static_cast<long long>(here) - static_cast<long long>(ctx.reader.end - ctx.reader.pos);
        std::vector<std::string> read_names;
        records_read = load_records_parallel(file, offset, genes, samples, table, read_names, settings);
        if (records_read) {
            size_t total = 0;
            for (const std::string &name : read_names) total += name.size() + 1;
            names.text.reserve(total);
            for (std::string &name : read_names) {
                append_name(names, name);
                std::string().swap(name);
            }
        }
    }
    for (int i = 1; i <= genes && !records_read; i++) {
        if (!next_token(ctx.reader, token, line))
            return give_up(fail_at_end(ctx, "after " + std::to_string(i - 1) + " of " + std::to_string(genes) + " genes"));
        if (token.find('\0') != std::string_view::npos)
            return give_up(fail_at(ctx, line, "the name of gene " + std::to_string(i) + " contains a NUL byte"));
        append_name(names, token);
        const std::string_view name(names[i].data(), token.size());
        double *row;
        if (sized) {
            row = table[i].data();
        } else {
            gathered.resize(gathered.size() + static_cast<size_t>(samples));
            row = gathered.data() + gathered.size() - static_cast<size_t>(samples);
        }
        for (int j = 1; j <= samples; j++) {
            if (!next_token(ctx.reader, token, line))
                return give_up(fail_at_end(ctx, "in gene " + std::to_string(i) + " (" + shown(name) + ") after " +
                                                    std::to_string(j - 1) + " of " + std::to_string(samples) + " values"));
            double value;
            if (!parse_double(token.data(), token.data() + token.size(), value))
                return give_up(fail_at(ctx, line, "gene " + std::to_string(i) + " (" + shown(name) + "), sample " +
                                                      std::to_string(j) + ": " + quoted(token) + " is not a number"));
            if (!std::isfinite(value))
                return give_up(fail_at(ctx, line, "gene " + std::to_string(i) + " (" + shown(name) + "), sample " +
                                                      std::to_string(j) + ": " + quoted(token) +
                                                      " is not a finite number; impute such values or drop the gene"));
            if (std::fabs(value) > LARGEST_VALUE)
                return give_up(fail_at(ctx, line, "gene " + std::to_string(i) + " (" + shown(name) + "), sample " +
                                                      std::to_string(j) + ": " + quoted(token) + " is larger in magnitude than " +
                                                      LARGEST_VALUE_TEXT + "; sums of its square would overflow"));
            row[j - 1] = value;
        }
    }
    if (ctx.reader.failed) return give_up(fail_at_end(ctx, "after the last gene"));

    if (!sized) {
        table = matrix_in_one_block(1, genes, 1, samples);
        for (int i = 1; i <= genes; i++)
            std::memcpy(table[i].data(), gathered.data() + static_cast<size_t>(i - 1) * static_cast<size_t>(samples),
                        static_cast<size_t>(samples) * sizeof(double));
        std::vector<double>().swap(gathered);
    }
    ivec labels = intvector(1, samples);
    for (int j = 1; j <= samples; j++) labels[j] = label_read[static_cast<size_t>(j - 1)];
    data.genes = genes;
    data.samples = samples;
    data.names = std::move(names);
    data.table = table;
    data.labels = labels;
    return true;
}

void view_data(const expression_data &data, data_view &view)
{
    view.rows.resize(static_cast<std::size_t>(data.genes));
    for (int g = 1; g <= data.genes; g++) view.rows[static_cast<std::size_t>(g - 1)] = data.table[g].data();
    view.labels.resize(static_cast<std::size_t>(data.samples));
    for (int s = 1; s <= data.samples; s++) view.labels[static_cast<std::size_t>(s - 1)] = data.labels[s];
    view.table = table_view();
    view.table.gene_rows = view.rows.data();
    view.table.genes = data.genes;
    view.table.samples = data.samples;
}

void release_data(expression_data &data)
{
    if (data.table) matrix_in_one_block_free(data.table, 1, data.genes, 1, data.samples);
    if (data.labels) intvector_free(data.labels, 1, data.samples);
    data = expression_data();
}
