// A merge run in a fresh process, so that its peak memory is the merge's own
// and not the benchmark's (which holds fixtures and earlier runs): the parent
// starts this same program again on one benchmark through the peer runner,
// with its inputs in environment variables; the child prints its own peak
// (VmHWM) on standard output, and the runner measures it from outside too.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "support/peer_runner.h"

namespace bench_hdri {

// The file names in an environment variable (one per line); empty when it is
// not set.
inline std::vector<std::string> env_lines(const char* name) {
    std::vector<std::string> out;
    const char* text = std::getenv(name);
    if (!text)
        return out;
    const std::string all(text);
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        out.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

inline std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

// This process's peak resident set in KiB (VmHWM), 0 when unknown.
inline long own_vmhwm_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Runs this program again on the benchmark `filter` (an exact name) and
// records its time, its peak and its CPU seconds on the state. The caller
// has set the child's environment.
inline bool run_self_child(benchmark::State& state, const std::string& filter) {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find this program");
        return false;
    }
    const auto r = zel_test::run_peer({self, "--benchmark_filter=^" + filter + "/"});
    if (!r.ok()) {
        state.SkipWithError(("merge failed: " + r.err).c_str());
        return false;
    }
    state.SetIterationTime(r.wall_seconds);
    state.counters["peak_rss_MB"] = r.peak_rss_bytes / 1048576.0;
    state.counters["cpu_s"] = r.cpu_seconds;
    const std::size_t at = r.out.find("VmHWM_kB=");
    if (at != std::string::npos)
        state.counters["vmhwm_MB"] = std::atol(r.out.c_str() + at + 9) / 1024.0;
    return true;
}

}  // namespace bench_hdri
