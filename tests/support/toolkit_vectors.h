// The toolkit's reference values (tests/data/toolkit/vectors.json),
// computed by an independent transcription of its routines. Doubles there
// are hexadecimal floats, exact to the bit.
#pragma once

#include <nlohmann/json.hpp>

#include "tests/support/exact_bits.h"

#include <string>
#include <vector>

// The whole file, read once; throws when it cannot be read or parsed.
const nlohmann::json &toolkit_vectors();

// A double given as {"hex": "0x1.8p+1", ...} or as the hex text itself.
double hex_double(const nlohmann::json &value);
// A list given as {"hex": [...], ...}.
std::vector<double> hex_doubles(const nlohmann::json &values);
// A matrix given row by row as {"hex": [[...], ...], ...}.
std::vector<std::vector<double>> hex_matrix(const nlohmann::json &values);
