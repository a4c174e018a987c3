/*
 * Loads the JSON reference file and turns its hexadecimal texts into doubles. toolkit_vectors
 * supplies the document; hex_doubles and hex_matrix unwrap the "hex" list of a node and hand each
 * element to hex_double, where malformed text ends in an exception.
 */
#include "tests/support/toolkit_vectors.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

const nlohmann::json &toolkit_vectors()
{
    // The static is initialised on the first call; if reading or parsing throws, it stays
    // uninitialised and the next call tries again.
    static const nlohmann::json vectors = [] {
        std::ifstream in(GENESEL_TOOLKIT_VECTORS);
        if (!in) throw std::runtime_error("cannot read " GENESEL_TOOLKIT_VECTORS);
        return nlohmann::json::parse(in);
    }();
    return vectors;
}

double hex_double(const nlohmann::json &value)
{
    const nlohmann::json &text = value.is_object() ? value.at("hex") : value;
    const std::string s = text.get<std::string>();
    // strtod reads hexadecimal floats exactly, the sign of a zero included.
    char *end = nullptr;
    double x = std::strtod(s.c_str(), &end);
    // The first test catches text with no number in it, the second text left over after one, as in
    // "0x1p0z".
    if (end == s.c_str() || *end) throw std::runtime_error("not a hexadecimal float: " + s);
    return x;
}

std::vector<double> hex_doubles(const nlohmann::json &values)
{
    std::vector<double> out;
    for (const nlohmann::json &v : values.at("hex")) out.push_back(hex_double(v));
    return out;
}

std::vector<std::vector<double>> hex_matrix(const nlohmann::json &values)
{
    std::vector<std::vector<double>> out;
    // Rows keep their own lengths; nothing here requires them to be equal.
    for (const nlohmann::json &row : values.at("hex")) {
        out.emplace_back();
        for (const nlohmann::json &v : row) out.back().push_back(hex_double(v));
    }
    return out;
}

