// Text for XML documents.
#pragma once

#include <string>
#include <string_view>

// `text` made safe inside XML character data and attribute values: & < > "
// and ' as entities, and every byte that is not part of valid UTF-8 or a
// character XML does not allow (control characters, U+FFFE, U+FFFF)
// replaced by U+FFFD, so that any gene name gives a well-formed document.
std::string xml_escaped(std::string_view text);

// At most `limit` characters (code points) of `text`, with an ellipsis when
// some were dropped; never splits a UTF-8 sequence.
std::string shortened(std::string_view text, size_t limit);
