// The subcommands of genesel-tools. Each takes the words after its name and
// returns the exit status: 0 on success, 1 after one line on standard error.
// A new subcommand is one function in a file of its own, declared here and
// listed in the table in main.cpp.
#pragma once

int run_import(int argc, char **argv);
int run_plot(int argc, char **argv);
int run_cv(int argc, char **argv);
int run_predict(int argc, char **argv);
int run_report(int argc, char **argv);
