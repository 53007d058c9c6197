// Trace lines read back from the log file.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app_test_support.h"
#include "core/trace.h"

namespace {

// Binary mode hands back the bytes unchanged, so UTF-8 cuts can be checked. getline strips each
// '\n', and a file that cannot be opened yields an empty vector.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
// once. A three-byte character such as "\xE2\x82\xAC" adds 1.
std::size_t utf8_chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Each test starts a fresh log; the one before is kept as "trace.log.1".
class Trace : public ::testing::Test {
protected:
    // Closing in both SetUp and TearDown makes each test's first ipcTrace open the log anew,
    // whatever an earlier test left open.
    void SetUp() override { ipcTraceClose(); }
    void TearDown() override { ipcTraceClose(); }
};

}  // namespace

TEST_F(Trace, LineFormAndRotation) {
    ipcTrace("%s %s %s", "Glinmere 1", "1.0.0.0", "Started");
    const std::string path = ipcTraceLogPath();
    // An empty path means no log is open, the case the last test provokes.
    ASSERT_FALSE(path.empty());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    EXPECT_EQ(QString::fromStdString(path), folder + QStringLiteral("/trace.log"));
    ipcTrace("Finished (exit code %d)", -1);

    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2u);
    // The groups are the pid, the thread id and the message. [1-9][0-9]* rules out zero and
    // leading zeros.
    const std::regex form(R"(\{P:([1-9][0-9]*) T:([1-9][0-9]*)\} \| (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
    EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
    EXPECT_EQ(m[2].str(), std::to_string(::getpid()));  // the main thread's id is the pid
    EXPECT_EQ(m[3].str(), "Glinmere 1 1.0.0.0 Started");
    ASSERT_TRUE(std::regex_match(lines[1], m, form));
    EXPECT_EQ(m[3].str(), "Finished (exit code -1)");

    // A line from another thread carries that thread's id.
    std::thread([] { ipcTrace("from a worker"); }).join();
    // The worker's line is appended to the same file as the third line.
    const auto more = read_lines(path);
    ASSERT_EQ(more.size(), 3u);
    ASSERT_TRUE(std::regex_match(more[2], m, form));
    EXPECT_NE(m[2].str(), std::to_string(::getpid()));

    // The next run keeps this log as trace.log.1 and starts afresh.
    ipcTraceClose();
    // The first trace after a close moves the previous log to ".1" unchanged and starts a one-line
    // file.
    ipcTrace("next run");
    EXPECT_EQ(read_lines(path + ".1"), more);
    ASSERT_EQ(read_lines(path).size(), 1u);
}

TEST_F(Trace, LongTextsAreCutOnCharacterBoundaries) {
    const std::string ascii(2000, 'x');
    ipcTrace("%s", ascii.c_str());
    // Two-byte and three-byte characters: the cut never splits one.
    std::string wide;
    // 1500 characters that alternate three-byte and two-byte forms: 750 of each, 3750 bytes, far
    // past the cap.
    for (int i = 0; i < 1500; ++i) wide += (i % 2) ? "\xC3\xA9" : "\xE2\x82\xAC";
    ipcTrace("%s", wide.c_str());
    ipcTrace("short %d", 5);

    const auto lines = read_lines(ipcTraceLogPath());
    ASSERT_EQ(lines.size(), 3u);
    // The cap covers the whole line, the "{P:.. T:..} | " prefix included. For pure ASCII, 1023
    // characters are 1023 bytes.
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[0].back(), 'x');
    EXPECT_EQ(utf8_chars(lines[1]), 1023u);
    // A character split by the cut would not survive the round trip through QString unchanged, so
    // equality shows every character is whole.
    EXPECT_TRUE(QString::fromUtf8(lines[1].data(), lines[1].size()).toUtf8().toStdString() == lines[1]);
    EXPECT_NE(lines[1].find("\xE2\x82\xAC\xC3\xA9"), std::string::npos);
    EXPECT_NE(lines[2].find("} | short 5"), std::string::npos);
}

// 8 threads write 1000 lines each. Every line must match the full form, and 8000 distinct (thread,
// line) pairs show that none is lost, doubled or interleaved.
TEST_F(Trace, ThreadsWriteWholeLines) {
    constexpr int k_threads = 8;
    constexpr int k_lines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < k_lines; ++i) ipcTrace("thread %d line %d %s", t, i, "payload-payload-payload");
        });
    for (auto& th : threads) th.join();

    const auto lines = read_lines(ipcTraceLogPath());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(k_threads * k_lines));
    const std::regex form(R"(\{P:[0-9]+ T:[0-9]+\} \| thread ([0-9]) line ([0-9]+) payload-payload-payload)");
    std::set<std::pair<int, int>> seen;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        seen.emplace(std::stoi(m[1].str()), std::stoi(m[2].str()));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_threads * k_lines));
}

// XDG_DATA_HOME points below a regular file, so the application data folder cannot be created.
TEST_F(Trace, UnwritableDataFolderCostsNothing) {
    // A data folder below a plain file cannot be created, not even by root.
    const std::string blocker = app_test_root() + "/not-a-folder";
    { std::ofstream(blocker) << "x"; }
    const std::string saved = ::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    // Each of the 100 calls is dropped without a log, and no path is reported.
    for (int i = 0; i < 100; ++i) ipcTrace("dropped %d", i);
    EXPECT_TRUE(ipcTraceLogPath().empty());
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    // The blocking file still holds only "x", so nothing was written into it.
    std::ifstream in(blocker);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "x");
    // Once the folder can be made again, the next run writes again.
    ipcTraceClose();
    // With the variable restored and the trace closed, the next call opens a log again.
    ipcTrace("back");
    EXPECT_FALSE(ipcTraceLogPath().empty());
}
