/*
 * Readies the process before other files are opened. stdout_closed is set by prepare_process and
 * read through standard_output_was_closed, so prepare_process must run before output_open_stdout
 * for the answer to mean anything.
 */
#include "formats/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "formats/temporary_files.h"
#include "numerics/memory/thread_memory.h"
#include "numerics/sort/quicksort.h"

void print_sort_notice(const char *notice) { std::fputs(notice, stdout); }

namespace {

bool stdout_closed = false;

} // namespace

bool prepare_process()
{
    bool ok = true;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // Noted before the open, since afterwards descriptor 1 looks like any other open one.
        if (fd == 1) stdout_closed = true;
        // The lowest free descriptor is this one, since the lower ones are open.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) {
            if (got >= 0) close(got);
            ok = false;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    remove_temporaries_on_signals();
    bound_thread_memory();
    set_sort_notice_hook(print_sort_notice);
    return ok;
}

bool standard_output_was_closed() { return stdout_closed; }
