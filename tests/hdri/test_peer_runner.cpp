// The runner of outside programs: exit status, time and peak memory.
#include <gtest/gtest.h>

#include <vector>

#include "support/peer_runner.h"

using namespace zel_test;

// Sleeping 0.2 seconds must show at least 0.2 seconds of wall time and a peak resident set above
// zero but under 100 MB (100LL << 20 = 104,857,600 bytes).
TEST(PeerRunner, ReportsTimeAndMemory) {
    const peer_result sleeper = run_peer({"sleep", "0.2"});
    EXPECT_TRUE(sleeper.ok());
    EXPECT_GE(sleeper.wall_seconds, 0.2);
    EXPECT_GT(sleeper.peak_rss_bytes, 0);
    EXPECT_LT(sleeper.peak_rss_bytes, 100LL << 20);

    // dd reads 200 MB into one buffer of that size.
    const peer_result big =
        run_peer({"dd", "if=/dev/zero", "of=/dev/null", "bs=200M", "count=1", "status=none"});
    // The captured error output is printed only when dd fails, to show its complaint.
    EXPECT_TRUE(big.ok()) << big.err;
    // The lower bound 200LL << 20 = 209,715,200 bytes is the buffer itself, and the 300 MB ceiling
    // leaves room for dd's code and libraries.
    EXPECT_GE(big.peak_rss_bytes, 200LL << 20);
    EXPECT_LT(big.peak_rss_bytes, 300LL << 20);
}

// A child forked from a large process starts with that process's pages
// counted in its peak; the runner must report the program's own.
TEST(PeerRunner, ThePeakIsTheProgramsOwnNotTheCallers) {
    // Writing one byte every 4096 bytes makes the pages of the 400 MB buffer resident, so the
    // calling process's own peak is far above the 100 MB bound checked below.
    std::vector<char> held(400LL << 20);
    for (std::size_t i = 0; i < held.size(); i += 4096)
        held[i] = 1;
    const peer_result small = run_peer({"sleep", "0"});
    EXPECT_TRUE(small.ok());
    EXPECT_GT(small.peak_rss_bytes, 0);
    EXPECT_LT(small.peak_rss_bytes, 100LL << 20);
    // Reading the buffer after the run keeps it in use until the child has finished.
    EXPECT_EQ(held[4096], 1);
}

// A non-zero exit and a death by signal both come back as fields of the result, with standard
// output and standard error captured apart, instead of as exceptions.
TEST(PeerRunner, FailuresAreReportedNotRaised) {
    const peer_result failed = run_peer({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(failed.out, "out\n");
    EXPECT_EQ(failed.err, "err\n");
    // The shell kills itself with signal 9, so the result carries the signal number instead of an
    // exit code.
    const peer_result killed = run_peer({"sh", "-c", "kill -9 $$"});
    EXPECT_FALSE(killed.ok());
    EXPECT_EQ(killed.signal, 9);
}

// An unknown program raises peer_missing, and its message names the Debian package, or says
// "unknown" when the tool has no entry.
TEST(PeerRunner, AMissingToolNamesItsPackage) {
    try {
        run_peer({"align_image_stack_not_here"});
        ADD_FAILURE() << "ran a missing program";
    } catch (const peer_missing& e) {
        EXPECT_STREQ(e.what(),
                     "align_image_stack_not_here is not installed (Debian package unknown)");
    }
    // Tool names and package names often differ, so the lookup is checked for each tool.
    EXPECT_EQ(debian_package_of("align_image_stack"), "hugin-tools");
    EXPECT_EQ(debian_package_of("enfuse"), "enfuse");
    EXPECT_EQ(debian_package_of("luminance-hdr-cli"), "luminance-hdr");
    EXPECT_EQ(debian_package_of("pfsinhdrgen"), "pfstools");
    EXPECT_EQ(debian_package_of("raw-identify"), "libraw-bin");
    EXPECT_TRUE(have_program("sh"));
    // This is only checked where align_image_stack is absent, since otherwise the call would
    // really run it.
    if (!have_program("align_image_stack")) {
        try {
            run_peer({"align_image_stack", "--help"});
            ADD_FAILURE();
        } catch (const peer_missing& e) {
            EXPECT_STREQ(e.what(), "align_image_stack is not installed (Debian package hugin-tools)");
        }
    }
}
