// The files one import writes: the data file, the sample and annotation
// files beside it and the parameter file. Every name is checked before the table is read, and
// the files are put in place together, or none of them is changed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/data_writer.h"

struct import_outputs {
    std::string data;             // as given to -o
    bool data_to_stdout = false;  // "-", or the file open on standard output
    std::string samples;          // the sample file, or empty for none
    bool samples_too_long = false; // none because its name would not fit the folder
    std::string annotations;      // the annotation file, or empty for none (as the sample file)
    std::string parameter;        // the parameter file, or empty for none
    std::string parameter_text;   // its contents, known before anything is read
};

// Works out and checks the names: no output may be an input (also through
// ./ or a link), none of them another, and no side file standard output,
// where the summary goes; the parameter file must be able to name the data
// file. The sample file goes beside a data file, not beside standard
// output or a device. False with a one-line message.
bool plan_import_outputs(const std::string &data, const std::string *parameter, const std::vector<std::string> &inputs,
                         import_outputs &plan, std::string &error);

// Writes them all (the data file's text through `write_data`, the side
// files' given) and renames them over their names only when every write
// succeeded; false with a one-line message, nothing changed.
bool write_import_outputs(const import_outputs &plan, const std::function<void(const text_sink &)> &write_data,
                          const std::string &samples_text, const std::string &annotations_text, std::string &error);
