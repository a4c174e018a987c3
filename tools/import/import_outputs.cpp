/*
 * Decides which files an import writes and then writes them as one set. plan_import_outputs turns
 * the names from the command line into an import_outputs, refusing names that collide with an
 * input or with each other, and write_import_outputs later takes that plan together with the
 * contents. In the plan an empty path means that the file is not wanted, and both functions go by
 * that. A caller may clear a side file's path between the two calls to leave it out. Planning
 * opens no output, so it can run before any input is read.
 */
#include "tools/import/import_outputs.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/input_file.h"
#include "tools/common/gene_annotations.h"
#include "tools/common/sample_file.h"
#include "tools/common/tool_message.h"
#include "tools/common/tool_output.h"

namespace {

// The data file's name as the parameter file's folder sees it.
bool name_from_parameter_folder(const std::string &parameter_file, const std::string &data_file, std::string &name,
                                std::string &error)
{
    // The folder keeps its slash, so that "runs/" is not taken for the start of "runs2/d.txt".
    // With the parameter file runs/p.txt, data in runs/d.txt are named d.txt, while out/d.txt
    // becomes the current folder followed by /out/d.txt.
    size_t slash = parameter_file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : parameter_file.substr(0, slash + 1);
    if (data_file[0] == '/' || folder.empty()) {
        name = data_file;
    } else if (data_file.compare(0, folder.size(), folder) == 0) {
        name = data_file.substr(folder.size());
    } else {
        char here[4096];
        if (!getcwd(here, sizeof here)) {
            error = usage_message("import", "--parameter: cannot find the current folder");
            return false;
        }
        name = std::string(here) + "/" + data_file;
    }
    // Tests the final name, since the current folder put in front may be what brings in a space.
    if (name.find_first_of(" \t\n\r\v\f") != std::string::npos) {
        error = usage_message("import", "--parameter: the data file name " + quoted(name) +
                                            " has whitespace, which genesel would read as two names");
        return false;
    }
    return true;
}

// Whether writing `path` makes or replaces a plain file (not a device or
// a pipe, which are written to as they are).
bool writes_a_plain_file(const std::string &path)
{
    // A failing stat counts as yes: normally nothing has that name yet, and writing will create a
    // plain file.
    struct stat st;
    return stat(link_target(path).c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// A path with the words that messages use for it.
struct named_output {
    const char *what;
    std::string path;
};

} // namespace

bool plan_import_outputs(const std::string &data, const std::string *parameter, const std::vector<std::string> &inputs,
                         import_outputs &plan, std::string &error)
{
    // Clears whatever an earlier call left in `plan`, as the steps below fill only the fields they
    // need.
    plan = import_outputs();
    plan.data = data;
    plan.data_to_stdout = names_standard_output(data);
    if (parameter && plan.data_to_stdout) {
        error = usage_message("import", "--parameter needs a data file to name (-o DATAFILE, not -)");
        return false;
    }
    if (!output_spares_inputs("import", data, inputs, error)) return false;
    // The sample file is a convenience, the data file is the result: it
    // goes only where its longer name is one the folder can hold.
    if (!plan.data_to_stdout && writes_a_plain_file(data)) {
        const std::string path = sample_file_path(data);
        const size_t slash = path.rfind('/');
        // NAME_MAX limits the last part of a path, not the whole, so the folder is taken off
        // first. Where it is 255, a data file name of 250 characters fails, as ".samples" makes it
        // 258. The shorter ".genes" fits whenever ".samples" does, so one test serves both.
        plan.samples_too_long = path.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX;
        if (!plan.samples_too_long) {
            plan.samples = path;
            plan.annotations = annotation_file_path(data);
        }
    }
    if (parameter) {
        plan.parameter = *parameter;
        std::string name;
        if (!name_from_parameter_folder(*parameter, data, name, error)) return false;
        plan.parameter_text = "parameter file for genesel, written by genesel-tools import\n" + name + " report.txt\n";
    }

    // Each side file is compared with those accepted before it and then joins them, so every pair
    // is tested once.
    std::vector<named_output> written = {{"data file", data}};
    for (const named_output &side : {named_output{"sample file", plan.samples}, named_output{"annotation file", plan.annotations},
                                     named_output{"parameter file", plan.parameter}}) {
        if (side.path.empty()) continue;
        if (names_standard_output(side.path)) {
            error = usage_message("import", std::string("the ") + side.what + " " + side.path + " is standard output, where the summary goes");
            return false;
        }
        for (const std::string &input : inputs) {
            if (names_one_file(side.path, input)) {
                error = usage_message("import", std::string("the ") + side.what + " " + side.path + " is the input file " + input);
                return false;
            }
        }
        for (const named_output &other : written) {
            if (names_one_file(side.path, other.path)) {
                error = usage_message("import", std::string("the ") + side.what + " " + side.path + " is also the " + other.what +
                                                    " " + other.path);
                return false;
            }
        }
        written.push_back(side);
    }
    return true;
}

bool write_import_outputs(const import_outputs &plan, const std::function<void(const text_sink &)> &write_data,
                          const std::string &samples_text, const std::string &annotations_text, std::string &error)
{
    output_file data, samples, annotations, parameter;
    // Lists the files to discard or commit. Each side file is added before it is opened, so one
    // whose opening fails is discarded with the rest.
    std::vector<output_file *> outputs = {&data};
    bool ok = output_open(data, plan.data_to_stdout ? "-" : plan.data, error);
    if (ok && !plan.samples.empty()) {
        outputs.push_back(&samples);
        ok = output_open(samples, plan.samples, error);
    }
    if (ok && !plan.annotations.empty()) {
        outputs.push_back(&annotations);
        ok = output_open(annotations, plan.annotations, error);
    }
    if (ok && !plan.parameter.empty()) {
        outputs.push_back(&parameter);
        ok = output_open(parameter, plan.parameter, error);
    }
    if (!ok) {
        for (output_file *out : outputs) output_discard(*out);
        return false;
    }
    // Results of the writes are not looked at here; output_commit_together gives the verdict for
    // all the files.
    write_data([&data](std::string_view text) { output_write(data, text); });
    if (!plan.samples.empty()) output_write(samples, samples_text);
    if (!plan.annotations.empty()) output_write(annotations, annotations_text);
    if (!plan.parameter.empty()) output_write(parameter, plan.parameter_text);
    // The side files first: the data file changes last of all.
    std::vector<output_file *> in_order(outputs.rbegin(), outputs.rend());
    return output_commit_together(in_order, error);
}
