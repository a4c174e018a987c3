// select_genes and midpoint_predictions, with the GIL released while they
// compute and the caller's table read in place.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "formats/gene_name_rules.h"
#include "formats/report_writer.h"
#include "numerics/memory/fatal_error.h"
#include "numerics/parallel/thread_pool.h"
#include "numpy_table.h"
#include "python_calls.h"
#include "settings/run_settings.h"

namespace {

// (threads, chosen): GENESEL_THREADS as genesel reads it, chosen when it
// is set, else every core; a bad value raises ValueError with genesel's
// message.
py::tuple thread_setting()
{
    run_settings settings;
    std::string error;
    if (!read_run_settings("genesel", settings, error)) throw py::value_error(error);
    return py::make_tuple(settings.threads, settings.threads_chosen);
}

// The names as they can stand in a data file or report (whitespace
// replaced with `rename`); ValueError when one cannot.
std::vector<std::string> names_for_files(std::vector<std::string> names, bool rename)
{
    std::string error;
    if (!check_gene_names_for_files(names, rename, "give rename=True to replace whitespace with _", error))
        throw py::value_error(error);
    return names;
}

// Copies into a new NumPy array, so the result doesn't depend on the vector's lifetime. It creates
// a Python object, so the caller must hold the GIL.
py::array_t<int> int_array(const std::vector<int> &values)
{
    py::array_t<int> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::dict select_table(const py::array &values, bool genes_as_rows, const py::array &labels_in, py::object names_in,
                      int threads, bool follow_load, bool literal, bool judge_sets, std::size_t memory_limit,
                      py::object on_pass, py::object on_set)
{
    numpy_table table = table_from_array(values, genes_as_rows);
    const std::vector<int> labels = labels_from_array(labels_in);
    std::vector<std::string> names;
    if (given(names_in)) names = names_in.cast<std::vector<std::string>>();
    if (!names.empty() && names.size() != static_cast<std::size_t>(table.view.genes))
        throw py::value_error(std::to_string(names.size()) + " gene names for " + std::to_string(table.view.genes) + " genes");
    if (threads < 1 || threads > MOST_THREADS) throw py::value_error("threads must be from 1 to " + std::to_string(MOST_THREADS));

    selection_options options;
    options.literal = literal;
    options.judge_sets = judge_sets;
    options.memory_limit = memory_limit;
    options.check_interrupt = check_python_signals;
    options.pass_started = with_gil(on_pass);
    if (given(on_set))
        options.set_judged = [&](const judged_set &set) {
            py::gil_scoped_acquire hold;
            on_set(set.size, set.errors);
        };

    selection_result result;
    std::string report;
    try {
        py::gil_scoped_release released;
        // Each call its own pool, so that calls from several Python threads
        // never share workers.
        owned_pool pool(pool_for(literal ? chosen_settings(1) : follow_load ? default_settings(threads)
                                                                            : chosen_settings(threads)));
        options.pool = pool.get();
        result = select_genes(table.view, labels, options);
        if (judge_sets) {
            std::vector<std::string> numbers;
            if (names.empty())
                for (int g = 1; g <= result.genes; g++) numbers.push_back(std::to_string(g));
            const std::vector<std::string> &shown = names.empty() ? numbers : names;
            report = report_text(result, [&](int g) { return shown[static_cast<std::size_t>(g)].c_str(); });
        }
    } catch (const allocation_failure &e) {
        raise_memory_error(e.what(), table.view.genes, table.view.samples, memory_limit);
    }

    py::list sets;
    for (const std::vector<int> &set : result.sets) sets.append(int_array(set));
    py::dict out;
    out["sizes"] = result.sizes;
    out["sets"] = sets;
    out["errors"] = result.errors;
    out["report"] = py::bytes(report);
    return out;
}

// What the midpoint rule says of each sample of `tested`: its class,
// score, the midpoint and the distance from it (as midpoint_predict, with
// the figures behind the classes).
py::dict midpoint_scores(const py::array &training_values, const py::array &training_labels, const py::array &tested_values,
                         bool literal)
{
    numpy_table training = table_from_array(training_values, false);
    numpy_table tested = table_from_array(tested_values, false);
    if (training.view.genes != tested.view.genes)
        throw py::value_error("the tested table has " + std::to_string(tested.view.genes) + " genes, the training table " +
                              std::to_string(training.view.genes));
    const std::vector<int> labels = labels_from_array(training_labels);
    std::vector<int> genes(static_cast<std::size_t>(training.view.genes));
    for (std::size_t g = 0; g < genes.size(); g++) genes[g] = static_cast<int>(g);
    std::vector<midpoint_call> calls;
    {
        py::gil_scoped_release released;
        calls = midpoint_calls(training.view, labels, genes, tested.view, literal);
    }
    std::vector<int> classes;
    std::vector<double> scores, midpoints, distances;
    for (const midpoint_call &c : calls) {
        classes.push_back(c.cls);
        scores.push_back(c.score);
        midpoints.push_back(c.midpoint);
        distances.push_back(c.distance);
    }
    py::dict out;
    out["classes"] = int_array(classes);
    out["scores"] = py::array_t<double>(static_cast<py::ssize_t>(scores.size()), scores.data());
    out["midpoints"] = py::array_t<double>(static_cast<py::ssize_t>(midpoints.size()), midpoints.data());
    out["distances"] = py::array_t<double>(static_cast<py::ssize_t>(distances.size()), distances.data());
    return out;
}

// The classes the midpoint rule, trained on every gene of `training` (best
// first, as the columns lie), gives the samples of `tested`; both tables
// have samples as rows.
py::array_t<int> midpoint_predict(const py::array &training_values, const py::array &training_labels,
                                  const py::array &tested_values, bool literal)
{
    return midpoint_scores(training_values, training_labels, tested_values, literal)["classes"].cast<py::array_t<int>>();
}

} // namespace

void bind_selection(py::module_ &m)
{
    m.def("midpoint_scores", &midpoint_scores, py::arg("training"), py::arg("training_labels"), py::arg("tested"),
          py::arg("literal"));
    m.def("thread_setting", &thread_setting);
    m.def("names_for_files", &names_for_files, py::arg("names"), py::arg("rename"));
    m.attr("MOST_THREADS") = MOST_THREADS;
    m.def("select", &select_table, py::arg("values"), py::arg("genes_as_rows"), py::arg("labels"), py::arg("names"),
          py::arg("threads"), py::arg("follow_load"), py::arg("literal"), py::arg("judge_sets"), py::arg("memory_limit"), py::arg("on_pass"),
          py::arg("on_set"));
    m.def("midpoint_predict", &midpoint_predict, py::arg("training"), py::arg("training_labels"), py::arg("tested"),
          py::arg("literal"));
    m.def("size_schedule", [](int genes) { return size_schedule(genes); });
    // The position of the smallest set with the fewest errors (a negative
    // count: not judged), or -1.
    m.def(
        "smallest_with_fewest",
        [](const std::vector<int> &sizes, const std::vector<double> &errors) {
            if (sizes.size() != errors.size()) throw py::value_error("one error count for each size");
            return smallest_with_fewest(sizes, errors);
        },
        py::arg("sizes"), py::arg("errors"));
    m.attr("LARGEST_REPORTED_SET") = LARGEST_REPORTED_SET;
}
