// Whitespace-delimited tokens from a text stream, read in large chunks.
// Tokens may be of any length; the line of each token is tracked so that
// errors can name the place.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

struct token_reader {
    std::FILE *file = nullptr;
    std::vector<char> buffer;
    size_t pos = 0;      // next unread byte
    size_t end = 0;      // end of the valid bytes
    bool at_eof = false; // the file has no more bytes beyond `end`
    bool failed = false; // a read error occurred
    long line = 1;       // line of the byte at `pos`
};

// Whether c separates tokens: the whitespace of formatted input in the C
// locale (space, and tab through carriage return: \t \n \v \f \r).
// Compares rather than looks up, so that loops over many bytes can take
// them several at a time.
inline bool is_token_space(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u == ' ') | (static_cast<unsigned char>(u - '\t') < 5);
}

void token_reader_open(token_reader &reader, std::FILE *file, long first_line);

// The next token, valid until the next call; false at the end of the input
// or on a read error (then `failed` is set). `token_line` gets its line.
bool next_token(token_reader &reader, std::string_view &token, long &token_line);
