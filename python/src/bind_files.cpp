// The project's file formats through its own readers and writer, so that
// Python sees the very messages genesel prints.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/data_writer.h"
#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/report_reader.h"
#include "numerics/parallel/thread_pool.h"
#include "numpy_table.h"
#include "settings/run_settings.h"

namespace {

// Lets Python read data files and reports and write data files through the project's own format
// code. Readers turn a C++ result and error text into numpy arrays, tuples or a Python exception;
// the writer goes the other way and checks shapes before it touches the disk. Loading and writing
// data run with the GIL released, so Python objects are built only before or after those blocks.
const char speaker[] = "genesel";

// An input that cannot be opened: FileNotFoundError when it is missing,
// another OSError otherwise, with the readers' message.
[[noreturn]] void raise_open_error(int error_number, const std::string &message)
{
    PyErr_SetObject(error_number == ENOENT ? PyExc_FileNotFoundError : PyExc_OSError, py::str(message).ptr());
    throw py::error_already_set();
}

// (names, values genes by samples, labels) of a data file.
py::tuple read_data(const std::string &file_name, int threads, bool follow_load)
{
    std::string error;
    expression_data data;
    bool ok;
    std::FILE *file = open_input(speaker, file_name, error);
    // errno is read straight after the failed open, before another call can change it.
    if (!file) raise_open_error(errno, error);
    {
        py::gil_scoped_release released;
        // Declared after the GIL release, so at the block's end the pool is destroyed before the
        // GIL is taken again.
        owned_pool pool(pool_for(follow_load ? default_settings(threads) : chosen_settings(threads)));
        parallel_load_settings settings;
        settings.pool = pool.get();
        ok = load_data(speaker, file, file_name.c_str(), data, error, settings);
        std::fclose(file);
    }
    if (!ok) throw py::value_error(error);
    const int G = data.genes, S = data.samples;
    py::array_t<double> values({static_cast<py::ssize_t>(G), static_cast<py::ssize_t>(S)});
    py::array_t<int> labels(static_cast<py::ssize_t>(S));
    py::list names;
    double *out = values.mutable_data();
    // Loaded genes and samples count from 1, numpy's from 0: with S = 3, gene 2 starts at element
    // 3. The cast comes before the multiplication so that a large table's offset is not computed
    // in int.
    for (int g = 1; g <= G; g++) {
        std::memcpy(out + static_cast<std::size_t>(g - 1) * S, data.table[g].data(), sizeof(double) * S);
        names.append(py::str(data.names[g].data()));
    }
    for (int s = 1; s <= S; s++) labels.mutable_data()[s - 1] = data.labels[s];
    release_data(data);
    return py::make_tuple(names, values, labels);
}

// Closes the file if an exception leaves write_data early.
struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

void write_data(const std::string &file_name, const std::string &caption, const std::vector<std::string> &names,
                const py::array &values_in, const py::array &labels_in)
{
    // The writer takes genes by samples in C order.
    numpy_table table = table_from_array(values_in, true);
    // Must outlive the write, which reads its buffer through a bare pointer; table serves only for
    // the shape.
    auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    if (names.size() != static_cast<std::size_t>(table.view.genes))
        throw py::value_error(std::to_string(names.size()) + " gene names for " + std::to_string(table.view.genes) + " genes");
    if (labels.size() != static_cast<std::size_t>(table.view.samples))
        throw py::value_error(std::to_string(labels.size()) + " labels for " + std::to_string(table.view.samples) + " samples");
    // Mode "w" empties an existing file, so the count checks come first: a mismatch leaves the old
    // file as it was.
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "w"));
    if (!file) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, file_name.c_str());
        throw py::error_already_set();
    }
    bool failed = false;
    {
        py::gil_scoped_release released;
        // A short write counts as failure, and |= keeps it through later pieces that succeed.
        write_data_file([&](std::string_view text) { failed |= std::fwrite(text.data(), 1, text.size(), file.get()) != text.size(); },
                        caption, names, static_cast<std::size_t>(table.view.samples), values.data(), labels);
        // fclose flushes what is still buffered, so a full disk may show only here. release()
        // keeps file_closer from closing the file twice.
        failed |= std::fclose(file.release()) != 0;
    }
    if (failed) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, file_name.c_str());
        throw py::error_already_set();
    }
}

// [(size, errors, [gene names best first]), ...], smallest set first.
py::list read_report_rows(const std::string &file_name)
{
    std::vector<report_row> rows;
    std::string error;
    if (!read_report(speaker, file_name, rows, error)) {
        // errno alone could be left from an earlier call, so the message must agree before this
        // becomes FileNotFoundError.
        if (errno == ENOENT && error.find("cannot open") != std::string::npos) raise_open_error(ENOENT, error);
        throw py::value_error(error);
    }
    py::list out;
    for (const report_row &row : rows) out.append(py::make_tuple(row.size, row.errors, row.genes));
    return out;
}

} // namespace

void bind_files(py::module_ &m)
{
    m.def("read_data", &read_data, py::arg("file_name"), py::arg("threads"), py::arg("follow_load"));
    m.def("write_data", &write_data, py::arg("file_name"), py::arg("caption"), py::arg("names"), py::arg("values"),
          py::arg("labels"));
    m.def("read_report", &read_report_rows, py::arg("file_name"));
}
