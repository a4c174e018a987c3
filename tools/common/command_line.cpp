/*
 * Sorts a subcommand's words into arguments, values and flags in one left-to-right pass, looking
 * each option up in the caller's table. Both spellings of an option are filed under its long name,
 * which is therefore the name to pass to option_value. The pass stops at the first error and
 * leaves in options whatever was filed before it.
 */
#include "tools/common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/process_setup.h"
#include "tools/common/tool_message.h"

namespace {

// The result points into known, so it holds only while that vector is unchanged. The null test
// must come before the comparison with short_name.
const known_option *find_option(const std::vector<known_option> &known, const std::string &name)
{
    for (const known_option &option : known)
        if (name == option.name || (option.short_name && name == option.short_name)) return &option;
    return nullptr;
}

} // namespace

bool parse_options(const std::string &command, int argc, char **argv, const std::vector<known_option> &known,
                   parsed_options &options, std::string &error)
{
    options = parsed_options();
    const std::string see = "; see genesel-tools " + command + " --help";
    bool only_arguments = false;
    for (int i = 0; i < argc; i++) {
        std::string word = argv[i];
        // An empty word or a lone "-" is shorter than two characters and so counts as an argument.
        if (only_arguments || word.size() < 2 || word[0] != '-') {
            options.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            only_arguments = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        std::string name = word, value;
        bool inline_value = false;
        // The split is at the first '=', so "--data=a=b" gives the value "a=b"; "-o=a" is looked
        // up whole.
        size_t equals = word.find('=');
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            inline_value = true;
        }
        const known_option *option = find_option(known, name);
        if (!option) {
            error = usage_message(command, "unknown option " + quoted(name) + see);
            return false;
        }
        if (options.values.count(option->name) || options.flags.count(option->name)) {
            error = usage_message(command, std::string(option->name) + " is given twice");
            return false;
        }
        if (!option->takes_value) {
            if (inline_value) {
                error = usage_message(command, std::string(option->name) + " takes no value");
                return false;
            }
            options.flags.insert(option->name);
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= argc) {
                error = usage_message(command, name + " needs a value" + see);
                return false;
            }
            // The next word is taken whatever it looks like: in "--data --help", "--help" becomes
            // the value.
            value = argv[++i];
        }
        options.values[option->name] = value;
    }
    return true;
}

const std::string *option_value(const parsed_options &options, const std::string &name)
{
    auto it = options.values.find(name);
    return it == options.values.end() ? nullptr : &it->second;
}

int print_text(const char *text)
{
    // The text is the product: with no standard output it is lost.
    if (standard_output_was_closed()) {
        std::fputs("genesel-tools: standard output is closed\n", stderr);
        return 1;
    }
    // Output is buffered, so a full disk may show only at the flush.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "genesel-tools: standard output: cannot write: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
