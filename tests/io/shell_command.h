// The output of a shell command line, standard error included, for tests
// that check our files against command-line tools (pipes and quoting are the
// shell's). A command that cannot be started gives "".
#pragma once

#include <cstdio>
#include <string>

namespace zel_test {

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace zel_test
