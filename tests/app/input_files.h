// Small input files for the tests that run the real executable on good and
// bad input: a parameter file, and a valid 12 x 6 data set made here so that
// every variant of it can be derived token by token.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace input_files {

inline std::string parameters(const std::string &data, const std::string &report)
{
    return "parameters of the run\n" + data + " " + report + "\n";
}

// A table written from its parts, one gene record per line.
struct table {
    std::string caption = "a small two-class set";
    std::string label_caption = "labels";
    std::vector<int> labels;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> values; // per gene, one token per sample

    std::string text() const
    {
        std::string t = caption + "\n" + std::to_string(names.size()) + " " + std::to_string(labels.size()) + "\n" +
                        label_caption;
        for (int l : labels) t += " " + std::to_string(l);
        t += "\n";
        for (size_t i = 0; i < names.size(); i++) {
            t += names[i];
            for (const std::string &v : values[i]) t += " " + v;
            t += "\n";
        }
        return t;
    }
};

// 12 genes by 6 samples (three of each class); genes 1 to 4 are shifted in
// class 1 so that the selection has something to find. Values have three
// decimals from a fixed integer generator, and gene 6, sample 2 is exactly 0.
inline table small_table()
{
    table t;
    t.labels = {0, 0, 0, 1, 1, 1};
    uint32_t state = 20240601u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 1; i <= 12; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "g%02d", i);
        t.names.push_back(name);
        std::vector<std::string> row;
        for (int j = 0; j < 6; j++) {
            int milli = static_cast<int>(next() % 4001) - 2000;
            if (i <= 4 && t.labels[static_cast<size_t>(j)] == 1) milli += 1700;
            if (i == 6 && j == 1) milli = 0;
            char v[32];
            std::snprintf(v, sizeof v, "%.3f", milli / 1000.0);
            row.push_back(v);
        }
        t.values.push_back(row);
    }
    return t;
}

// A larger table of `genes` by `samples` (labels alternating 0, 1), values
// with four decimals from the same kind of generator; the first ten genes
// are shifted in class 1.
inline table generated_table(int genes, int samples, uint32_t seed)
{
    table t;
    t.caption = "generated " + std::to_string(genes) + " x " + std::to_string(samples);
    for (int j = 0; j < samples; j++) t.labels.push_back(j % 2);
    uint32_t state = seed;
    for (int i = 1; i <= genes; i++) {
        t.names.push_back("gene" + std::to_string(i));
        std::vector<std::string> row;
        for (int j = 0; j < samples; j++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            int tenth_milli = static_cast<int>(state % 40001) - 20000;
            if (i <= 10 && t.labels[static_cast<size_t>(j)] == 1) tenth_milli += 8000;
            char v[32];
            std::snprintf(v, sizeof v, "%.4f", tenth_milli / 10000.0);
            row.push_back(v);
        }
        t.values.push_back(row);
    }
    return t;
}

// The set sizes of a run over `genes` genes, largest first: each next size
// is 0.9 times the last, truncated, down to 1.
inline std::vector<int> size_schedule(int genes)
{
    std::vector<int> sizes;
    for (int n = genes; n >= 1; n = static_cast<int>(n * 0.9)) sizes.push_back(n);
    return sizes;
}

} // namespace input_files
