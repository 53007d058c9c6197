// Starts one outside program for the peer runner and reports how it ran.
//
//   zel_peer_launcher <report-fd> <program path> <argv0> [args...]
//
// The runner's own process may be large (a benchmark holding its fixtures),
// and Linux counts the resident pages a child inherits through fork, and the
// image it replaces at exec, in that child's peak. This small program is
// exec'd first and forks the peer from its own few pages, so the peak it
// reports (the peer's and its descendants' largest, from wait4) is the
// peer's own. It writes one line to <report-fd>:
//   <exit code or -1> <signal or 0> <peak RSS KiB> <cpu microseconds>
// and exits with the peer's status (128 + signal when it was killed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4)
        return 126;
    const int report = std::atoi(argv[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return 126;
    if (pid == 0) {
        ::close(report);
        ::execv(argv[2], argv + 3);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 126;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const long long cpu_us =
        (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000LL +
        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    ::dprintf(report, "%d %d %ld %lld\n", code, sig, static_cast<long>(usage.ru_maxrss), cpu_us);
    ::close(report);
    return sig != 0 ? 128 + sig : code;
}
