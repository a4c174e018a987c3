// The small file import keeps beside a data file: the sample names and
// class names of its columns, so that cv can name samples rather than
// number them. Tab-separated: a header "sample class label", then one row
// per sample in column order.
#pragma once

#include <string>
#include <vector>

struct sample_entry {
    std::string name, class_name;
    int label = 0;
};

// The sample file that belongs to a data file.
std::string sample_file_path(const std::string &data_file);

// Its text.
std::string sample_file_text(const std::vector<sample_entry> &samples);

// Reads the sample file of `data_file`, if there is one: true with
// `entries` empty when there is none; false with a message when it is
// unreadable or does not fit the data (another sample count, or a label
// that differs from the data file's; `labels` are the data's, from 0).
bool read_sample_file(const std::string &data_file, int samples, const std::vector<int> &labels, std::vector<sample_entry> &entries,
                      std::string &error);
