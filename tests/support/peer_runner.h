// Runs a program we did not write (a test oracle or a peer we compare
// against) as a child process and measures it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zel_test {

// The outcome of one run. A program that runs and fails is reported here,
// not raised: it is the peer's failure, not ours.
struct peer_result {
    int exit_code = -1;       // exit status, or -1 when killed by a signal
    int signal = 0;           // the signal that ended it, 0 when it exited
    double wall_seconds = 0;  // from fork to reaping
    // The program's largest resident set (wait4 rusage of the program and the
    // children it waited for, largest of them), its own and not the caller's:
    // it is forked from a small launcher, not from the caller.
    long long peak_rss_bytes = 0;
    double cpu_seconds = 0;        // user + system time of the program and its children
    std::string out;          // standard output
    std::string err;          // standard error

    bool ok() const { return signal == 0 && exit_code == 0; }
};

// A program that is not installed: the message names its Debian package.
class peer_missing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Debian package that provides a program ("" when not known).
std::string debian_package_of(const std::string& program);

// Whether the program is found on PATH (or is an existing path).
bool have_program(const std::string& program);

// Runs argv[0] with the arguments, standard input from /dev/null and the
// outputs collected through private temporary files. Raises peer_missing
// when argv[0] cannot be found ("<program> is not installed (Debian package
// <package>)"), std::runtime_error when the child cannot be started.
peer_result run_peer(const std::vector<std::string>& argv);

}  // namespace zel_test
