#pragma once

#include <cstdio>

// Reads characters until n newlines have been consumed and returns n; when
// the stream ends first, returns minus the newlines consumed so far.
// The stream is left just after the n-th newline.
int skip_lines(std::FILE *stream, int n);
