/*
 * Counts newlines, not lines, so an unterminated last line adds nothing.
 */
#include "formats/skip_lines.h"

int skip_lines(std::FILE *stream, int n)
{
    int seen = 0;
    while (seen < n) {
        int c = std::getc(stream);
        if (c == EOF) return -seen;
        if (c == '\n') seen++;
    }
    return n;
}
