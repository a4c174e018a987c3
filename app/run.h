#pragma once

// One whole run in the working directory: parameter file, data file,
// selection, report, closing message. Returns the process's exit status.
int run_genesel();
