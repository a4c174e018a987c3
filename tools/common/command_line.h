// The options of a subcommand: "--name VALUE", "--name=VALUE", "-o VALUE",
// flags, "--" before arguments that start with '-', and --help.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct known_option {
    const char *name;      // "--data"
    const char *short_name; // "-o", or nullptr
    bool takes_value;
};

struct parsed_options {
    std::vector<std::string> arguments;          // the rest, in order
    std::map<std::string, std::string> values;   // by long name
    std::set<std::string> flags;                 // by long name
    bool help = false;
};

// False with a one-line message for an unknown option, a missing value or
// an option given twice. `command` names the subcommand in messages.
bool parse_options(const std::string &command, int argc, char **argv, const std::vector<known_option> &known,
                   parsed_options &options, std::string &error);

// The value of an option, or nullptr when it was not given.
const std::string *option_value(const parsed_options &options, const std::string &name);

// Prints `text` to standard output for --help and --version; the exit status.
int print_text(const char *text);
