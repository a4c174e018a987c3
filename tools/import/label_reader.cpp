// Label files. A CLS file is told from a plain label file by its name or by
// its first two lines, because a plain file of numbers can look like a CLS
// header.
#include <vector>

#include "formats/parse_number.h"
#include "formats/text_lines.h"
#include "tools/common/tool_message.h"
#include "tools/import/cells.h"
#include "tools/import/sample_labels.h"

namespace {

// Owns a copy of the text, so the words split from it stay usable after the file is closed. The
// number is kept because messages name file lines, not indexes.
struct numbered_line {
    std::string text;
    long number;
};

bool is_blank(std::string_view line) { return split_words(line).empty(); }

bool read_all_lines(const std::string &file, std::vector<numbered_line> &out, std::string &error)
{
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    while (next_line(lines, line)) out.push_back({std::string(line), lines.number});
    // next_line also returns false on a read failure, so the flag tells that from the end of the
    // file. The message is built from `lines` before it is closed.
    bool ok = !lines.failed;
    if (!ok) error = read_error_message(lines);
    text_lines_close(lines);
    // Blank lines at the end carry nothing.
    while (!out.empty() && is_blank(out.back().text)) out.pop_back();
    return ok;
}

// Without the .cls ending, a first line "6 2 1" counts as a CLS header only if the second line
// starts with '#'; otherwise the numbers are taken as plain labels.
bool looks_like_cls(const std::string &file, const std::vector<numbered_line> &lines)
{
    // The name is tested before the line count, so an empty or short .cls file still goes to
    // read_cls and gets its specific messages.
    if (file.size() > 4) {
        std::string tail = file.substr(file.size() - 4);
        for (char &c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == ".cls") return true;
    }
    if (lines.size() < 3) return false;
    std::vector<std::string_view> first = split_words(lines[0].text);
    std::vector<std::string_view> second = split_words(lines[1].text);
    long n;
    return first.size() == 3 && parse_whole_number(first[0], n) && parse_whole_number(first[1], n) &&
           parse_whole_number(first[2], n) && !second.empty() && second[0][0] == '#';
}

// Checks run from the header down: sizes, the optional # line, then the labels, which may spread
// over several lines. When the # line names classes, the labels end up as those names whether the
// file gives numbers or names; without names they are kept as written.
bool read_cls(const std::string &file, const std::vector<numbered_line> &lines, sample_labels &labels, std::string &error)
{
    if (lines.empty()) {
        error = file_message(tools_speaker, file, "", "the file is empty");
        return false;
    }
    std::vector<std::string_view> first = split_words(lines[0].text);
    long samples = 0, classes = 0;
    if (first.size() < 2 || first.size() > 3 || !parse_whole_number(first[0], samples) ||
        !parse_whole_number(first[1], classes)) {
        error = file_message(tools_speaker, file, line_place(lines[0].number),
                             "expected the CLS header \"samples classes 1\", found " + quoted(lines[0].text));
        return false;
    }
    // Index of the first line that may hold labels: it stays 1 without a # line and becomes 2
    // after one.
    size_t next = 1;
    std::vector<std::string> names;
    if (next < lines.size()) {
        std::vector<std::string_view> second = split_words(lines[next].text);
        if (!second.empty() && second[0][0] == '#') {
            // "# ALL AML" and "#ALL AML" both have to give the names ALL and AML, so the mark is
            // dropped either as a word of its own or as the first character of one.
            if (second[0] == "#") {
                second.erase(second.begin());
            } else {
                second[0].remove_prefix(1);
            }
            // Tested before the class count, so a header declaring 1 class above a "#numeric" line
            // is reported as a continuous phenotype rather than as a wrong number of classes.
            if (!second.empty() && (second[0] == "numeric" || second[0] == "NUMERIC")) {
                error = file_message(tools_speaker, file, line_place(lines[next].number),
                                     "this CLS file holds a continuous phenotype, not class labels");
                return false;
            }
            names.assign(second.begin(), second.end());
            next++;
        }
    }
    if (classes != 2) {
        error = file_message(tools_speaker, file, line_place(lines[0].number),
                             "the CLS header declares " + std::to_string(classes) +
                                 " classes; genesel separates exactly two");
        return false;
    }
    // Names can only come from the # line, so when there are any, lines[1] exists and is that
    // line. A bare "#" leaves `names` empty and passes.
    if (!names.empty() && static_cast<long>(names.size()) != classes) {
        error = file_message(tools_speaker, file, line_place(lines[1].number),
                             "the CLS header declares " + std::to_string(classes) + " classes but this line names " +
                                 std::to_string(names.size()));
        return false;
    }
    // Two classes of one name would be written as one class.
    if (names.size() == 2 && names[0] == names[1]) {
        error = file_message(tools_speaker, file, line_place(lines[1].number),
                             "the class name " + quoted(names[0]) + " is given twice; the two classes need names of their own");
        return false;
    }
    std::vector<std::string> tokens;
    // Runs parallel to `tokens`, so that a bad label can be reported on the line it came from.
    std::vector<long> token_lines;
    for (; next < lines.size(); next++) {
        for (std::string_view w : split_words(lines[next].text)) {
            tokens.emplace_back(w);
            token_lines.push_back(lines[next].number);
        }
    }
    if (static_cast<long>(tokens.size()) != samples) {
        error = file_message(tools_speaker, file, line_place(lines[0].number),
                             "the CLS header declares " + std::to_string(samples) + " samples but the file gives " +
                                 std::to_string(tokens.size()) + (tokens.size() == 1 ? " label" : " labels"));
        return false;
    }
    if (!names.empty()) {
        // Numbers count along the # line; otherwise the labels are the names themselves.
        bool numbers = true, named = true;
        // One reading has to fit all the labels, so both flags are narrowed over the whole list
        // before either is chosen.
        for (const std::string &t : tokens) {
            long k;
            numbers = numbers && parse_whole_number(t, k) && k < classes;
            bool found = false;
            for (const std::string &name : names) found = found || name == t;
            named = named && found;
        }
        // Looks for the first label that fits neither reading. With classes ALL and AML, "0 XYZ"
        // blames sample 2, while "0 AML" has no single culprit and falls through to the message
        // about mixing.
        if (!numbers && !named) {
            for (size_t i = 0; i < tokens.size(); i++) {
                long k;
                bool is_number = parse_whole_number(tokens[i], k) && k < classes;
                bool found = false;
                for (const std::string &name : names) found = found || name == tokens[i];
                if (!is_number && !found) {
                    error = file_message(tools_speaker, file, line_place(token_lines[i]),
                                         "the label of sample " + std::to_string(i + 1) + ", " + quoted(tokens[i]) +
                                             ", is neither a class number (0 or 1) nor a class named on line " +
                                             std::to_string(lines[1].number));
                    return false;
                }
            }
            error = file_message(tools_speaker, file, "", "the labels mix class numbers and class names");
            return false;
        }
        // Numbers win when both readings fit: with the names "1 0", the label 0 becomes "1". The
        // index stays within `names` because k < classes was checked above and `names` has exactly
        // `classes` entries.
        if (numbers) {
            for (std::string &t : tokens) {
                long k = 0;
                parse_whole_number(t, k);
                t = names[static_cast<size_t>(k)];
            }
        }
        // Keeps the order of the # line, which can differ from the order in which the labels first
        // appear.
        labels.declared = names;
    }
    labels.labels = std::move(tokens);
    return true;
}

// Strips one pair of quotes; the length test keeps a lone quote mark from counting as both ends.
std::string unquoted(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// The number of filled lines decides the layout: a single one holds all the labels, several hold
// one label each. Labels are appended, so labels.labels must be empty on entry.
bool read_label_list(const std::string &file, const std::vector<numbered_line> &lines, sample_labels &labels,
                     std::string &error)
{
    std::vector<const numbered_line *> filled;
    for (const numbered_line &l : lines) {
        // Blank lines before the first label are skipped. One after it is refused, since dropping
        // it could shift later labels onto the wrong samples; read_all_lines has already removed
        // those at the end.
        if (!is_blank(l.text)) filled.push_back(&l);
        else if (!filled.empty()) {
            error = file_message(tools_speaker, file, line_place(l.number), "the line is blank; every sample needs a label");
            return false;
        }
    }
    if (filled.empty()) {
        error = file_message(tools_speaker, file, "", "the file holds no labels");
        return false;
    }
    if (filled.size() == 1) {
        const std::string &row = filled[0]->text;
        // A tab takes precedence, so commas in a tab-separated row stay part of the labels. With
        // neither, 0 selects splitting into words.
        char delimiter = row.find('\t') != std::string::npos ? '\t' : row.find(',') != std::string::npos ? ',' : 0;
        if (delimiter) {
            std::string fault;
            size_t column = 0;
            if (!split_cells(row, delimiter, true, labels.labels, column, fault)) {
                error = file_message(tools_speaker, file, line_place(filled[0]->number) + ", column " + std::to_string(column), fault);
                return false;
            }
            drop_trailing_empty_cells(labels.labels, 0);
        } else {
            std::vector<std::string_view> found = split_words(row);
            labels.labels.assign(found.begin(), found.end());
        }
        return true;
    }
    for (const numbered_line *l : filled) {
        if (l->text.find('\t') != std::string::npos || l->text.find(',') != std::string::npos) {
            error = file_message(tools_speaker, file, line_place(l->number),
                                 "the line holds more than one field; give one label per line, or all labels on one line");
            return false;
        }
        // Every line here is known not to be blank, so w[0] exists. Joining the words with single
        // spaces makes "tumor   A" and "tumor A" the same label, and the quotes come off
        // afterwards.
        std::vector<std::string_view> w = split_words(l->text);
        std::string label(w[0]);
        for (size_t i = 1; i < w.size(); i++) label.append(" ").append(w[i]);
        labels.labels.push_back(unquoted(label));
    }
    return true;
}

} // namespace

// Reads the whole file first, because telling the two formats apart needs its opening lines and
// both parsers work on the same list. On false, `labels` may be partly filled.
bool read_labels(const std::string &file, sample_labels &labels, std::string &error)
{
    labels = sample_labels();
    labels.source = file;
    std::vector<numbered_line> lines;
    if (!read_all_lines(file, lines, error)) return false;
    if (looks_like_cls(file, lines)) return read_cls(file, lines, labels, error);
    return read_label_list(file, lines, labels, error);
}
