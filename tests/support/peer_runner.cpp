/*
 * Runs an outside program as a child and gathers its exit status, output, wall time, CPU time and
 * peak memory. find_on_path resolves the program. run_peer then starts it with posix_spawn, either
 * directly or through the launcher, which forks the program and reports its rusage through a
 * shared temporary file. temp_file objects collect stdout, stderr and that report and are removed
 * at the end. When the launcher's report is missing or unreadable, the child's own rusage and
 * status are used.
 */
#include "peer_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel_test {

namespace {

// A name containing '/' is taken as a path and only checked for execute permission. A bare name is
// searched along PATH, and the first regular, executable file wins. Returns empty when nothing is
// found.
std::string find_on_path(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    // With PATH unset, the search falls back to /usr/bin and /bin.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry, as in "a::b", stands for the current directory.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// A private temporary file, removed with the object.
struct temp_file {
    std::string path;
    int fd = -1;
    temp_file() {
        // mkstemp replaces the trailing XXXXXX in place, so the template must be a mutable buffer.
        std::string templ = (std::filesystem::temp_directory_path() / "zel-peer-XXXXXX").string();
        // The descriptor stays open for the object's lifetime, so a spawned child can inherit it
        // as stdout, stderr or the report.
        fd = ::mkstemp(templ.data());
        if (fd < 0)
            throw std::runtime_error("cannot create a temporary file for a peer's output");
        path = templ;
    }
    ~temp_file() {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.c_str());
    }
    // Read back by path after the child has ended, so it returns everything the child wrote
    // through its copy of the descriptor.
    std::string contents() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace

std::string debian_package_of(const std::string& program) {
    // Built once on first call; a name not in the table gives "".
    static const std::map<std::string, std::string> packages{
        {"align_image_stack", "hugin-tools"},   {"enfuse", "enfuse"},
        {"luminance-hdr-cli", "luminance-hdr"}, {"pfsinhdrgen", "pfstools"},
        {"pfsouthdrhtml", "pfstools"},          {"pfshdrcalibrate", "pfstools"},
        {"raw-identify", "libraw-bin"},         {"dcraw_emu", "libraw-bin"},
        {"exiftool", "libimage-exiftool-perl"}, {"tiffinfo", "libtiff-tools"},
        {"tiffdump", "libtiff-tools"},          {"djpeg", "libjpeg-turbo-progs"},
        {"convert", "imagemagick"},             {"exrheader", "openexr"},
    };
    const auto it = packages.find(program);
    return it == packages.end() ? std::string() : it->second;
}

bool have_program(const std::string& program) {
    return !find_on_path(program).empty();
}

peer_result run_peer(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw std::runtime_error("no program to run");
    // posix_spawn, unlike posix_spawnp, does not search PATH, so the resolved path is what gets
    // executed.
    const std::string exe = find_on_path(argv[0]);
    if (exe.empty()) {
        const std::string package = debian_package_of(argv[0]);
        throw peer_missing(argv[0] + " is not installed (Debian package " +
                           (package.empty() ? std::string("unknown") : package) + ")");
    }
    // Each one is unlinked when run_peer returns or throws.
    temp_file out, err, report;
    // Through the launcher when it is there (see launcher/peer_launcher.cpp):
    // a child forked from this process inherits its resident pages into its
    // peak, so the peak would be this process's and not the program's.
    std::string launcher;
#ifdef ZEL_PEER_LAUNCHER
    if (::access(ZEL_PEER_LAUNCHER, X_OK) == 0)
        launcher = ZEL_PEER_LAUNCHER;
#endif
    // The launcher learns the report descriptor's number from its command line; the child inherits
    // the descriptor at that same number.
    const std::string report_fd = std::to_string(report.fd);
    std::vector<char*> args;
    // Launcher form: launcher, report fd, program path, then the caller's argv with argv[0] as the
    // program's own argv[0]. This matches the launcher's usage line.
    if (!launcher.empty()) {
        args.push_back(const_cast<char*>(launcher.c_str()));
        args.push_back(const_cast<char*>(report_fd.c_str()));
        args.push_back(const_cast<char*>(exe.c_str()));
    }
    // The char pointers borrow from strings that live until posix_spawn returns.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string& first = launcher.empty() ? exe : launcher;

    // Started with posix_spawn, not fork: fork marks every page of this
    // process copy-on-write, and after the child has gone each first write
    // to one of them costs a fault, which on a benchmark holding a gigabyte
    // of images would charge our next run for the peer's start.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.fd, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err.fd, 2);
    // Only the launcher writes the report, so a program started directly does not get the
    // descriptor.
    if (launcher.empty())
        ::posix_spawn_file_actions_addclose(&actions, report.fd);
    // Wall time covers spawning and waiting, and with the launcher it includes the launcher's
    // start.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, first.c_str(), &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("posix_spawn failed: " + std::string(std::strerror(spawned)));
    int status = 0;
    struct rusage usage {};
    // wait4 is retried when a signal interrupts it; any other error is raised.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed: " + std::string(std::strerror(errno)));
    }
    const auto stop = std::chrono::steady_clock::now();

    peer_result result;
    result.wall_seconds = std::chrono::duration<double>(stop - start).count();
    int code = 0, sig = 0;
    long peak_kib = 0;
    long long cpu_us = 0;
    // All four fields must parse. For example, "0 0 5120 250000" gives exit code 0, a peak of
    // 5242880 bytes and 0.25 CPU seconds.
    if (!launcher.empty() &&
        std::sscanf(report.contents().c_str(), "%d %d %ld %lld", &code, &sig, &peak_kib, &cpu_us) == 4) {
        result.exit_code = code;
        result.signal = sig;
        result.peak_rss_bytes = static_cast<long long>(peak_kib) * 1024;
        result.cpu_seconds = static_cast<double>(cpu_us) * 1e-6;
        result.out = out.contents();
        result.err = err.contents();
        return result;
    }
    // Fallback: the direct child's rusage. ru_maxrss is in KiB on Linux, hence the factor 1024.
    result.peak_rss_bytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A signalled child leaves exit_code at its default of -1.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = out.contents();
    result.err = err.contents();
    return result;
}

}  // namespace zel_test
