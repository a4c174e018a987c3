// A temporary file is followed from the moment it exists: a signal that
// ends the run removes it, and making it leaves the thread's signal mask
// as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/temporary_files.h"
#include "tests/support/run_program.h"

TEST(TemporaryFiles, ASignalRemovesAFileFromTheMomentItIsMade)
{
    scratch_dir dir;
    const std::string pattern = dir.file(".gst-XXXXXX");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGTERM, SIG_DFL);
        remove_temporaries_on_signals();
        sigset_t before, after;
        pthread_sigmask(SIG_BLOCK, nullptr, &before);
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int handle = -1;
        int fd = create_followed_temporary(name.data(), handle);
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        struct stat st;
        if (fd < 0 || handle < 0 || stat(name.data(), &st) != 0 || sigismember(&after, SIGTERM) != sigismember(&before, SIGTERM))
            _exit(3);
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "the temporary file was left";
}
