// Gene names in one block of their total length: each name is a row of its
// own length plus its terminator, found through an offset per gene, so the
// memory follows the names themselves rather than G times the longest one.
// Rows are numbered from 1 like the other arrays of a run.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct ragged_name_row {
    const char *text;
    const char *data() const { return text; }
};

struct ragged_names {
    std::vector<char> text;          // every name followed by its NUL
    std::vector<std::size_t> start;  // start[g - 1]: where name g begins
    ragged_name_row operator[](int g) const { return {text.data() + start[static_cast<std::size_t>(g - 1)]}; }
    std::size_t count() const { return start.size(); }
    explicit operator bool() const { return !start.empty(); }
};

// Appends a name as the next row; the name must hold no NUL byte.
inline void append_name(ragged_names &names, std::string_view name)
{
    names.start.push_back(names.text.size());
    names.text.insert(names.text.end(), name.begin(), name.end());
    names.text.push_back('\0');
}

// The length of name g.
inline std::size_t name_length(const ragged_names &names, int g)
{
    std::size_t end = static_cast<std::size_t>(g) < names.start.size() ? names.start[static_cast<std::size_t>(g)] : names.text.size();
    return end - names.start[static_cast<std::size_t>(g - 1)] - 1;
}
