// peak_memory PROGRAM [ARGS...]: runs PROGRAM and writes "EXIT SIGNAL MAXRSS_KB"
// to file descriptor 3 when it ends.
//
// A child's peak memory as the kernel reports it includes what the process it
// was forked from held at the fork. Forked from a large test process, the
// program would seem to use what the test uses; forked from this small
// launcher, its peak is its own.
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        // Ends with the launcher, so a test's timeout kill leaves nothing behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(3);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 4;
    }
    dprintf(3, "%d %d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss);
    return 0;
}
