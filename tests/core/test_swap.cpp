// Parking buffers in temporary files and bringing them back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zel/errors.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/swap.h>

namespace fs = std::filesystem;

namespace {

// Points $TMPDIR at a fresh private folder for the life of the test.
class SwapTest : public ::testing::Test {
protected:
    // Creates a unique folder under the current temp path before changing TMPDIR, so files() sees
    // only the files this test's buffers park.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            old_tmpdir_ = old;
        std::string templ = (fs::temp_directory_path() / "zel-swap-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template lives in a
        // mutable string.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    // Puts TMPDIR back exactly as it was, unsetting it if it had been unset; errors while removing
    // the folder are ignored.
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.push_back(entry.path());
        return out;
    }

    std::string dir_;
    std::optional<std::string> old_tmpdir_;
};

std::vector<float> pattern(std::int64_t n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(i) * 0.25f - 1000.0f;
    return v;
}

template <typename E, typename F>
void expect_error(F&& f, const char* message, const char* details) {
    try {
        f();
        ADD_FAILURE() << "no error; expected \"" << message << "\"";
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), message);
        EXPECT_STREQ(e.details(), details);
    }
}

const char* const k_write_details =
    "The possible reason is unsufficient hard disk space, try to wipe out unusable files from disk";

TEST_F(SwapTest, ParkingRoundTripsAndTheFileExistsOnlyWhileParked) {
    const std::int64_t n = 300007;
    const std::vector<float> expected = pattern(n);
    zel::utils::_autobuf<float> buf(n);
    std::copy(expected.begin(), expected.end(), buf.data());
    EXPECT_TRUE(files().empty());

    // Parking writes the data out and releases the memory (data() becomes null), but the count is
    // kept so that load() knows how much to read.
    buf.unload();
    EXPECT_FALSE(buf.is_loaded());
    EXPECT_EQ(buf.data(), nullptr);
    EXPECT_EQ(buf.count(), n);
    const auto parked = files();
    ASSERT_EQ(parked.size(), 1u);
    EXPECT_EQ(parked[0].filename().string().rfind("swp", 0), 0u) << parked[0];
    // The file holds exactly the payload, 300007 * 4 = 1200028 bytes, with nothing added.
    EXPECT_EQ(fs::file_size(parked[0]), static_cast<std::uintmax_t>(n * sizeof(float)));
    struct stat st {};
    ASSERT_EQ(::stat(parked[0].c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file is private to its owner";

    buf.unload();  // already parked: nothing happens
    EXPECT_EQ(files().size(), 1u);

    // Loading reads the data back and deletes the file.
    buf.load();
    EXPECT_TRUE(buf.is_loaded());
    EXPECT_TRUE(files().empty());
    ASSERT_NE(buf.data(), nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));

    buf.load();  // already loaded: nothing happens
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));

    // Park and restore again, other element types too.
    zel::utils::_autobuf<unsigned short> shorts(5);
    for (int i = 0; i < 5; ++i)
        shorts[i] = static_cast<unsigned short>(65535 - i);
    shorts.unload();
    buf.unload();
    // One file per parked buffer, whatever its element type.
    EXPECT_EQ(files().size(), 2u);
    shorts.load();
    buf.load();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shorts[i], 65535 - i);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));
    EXPECT_TRUE(files().empty());
}

TEST_F(SwapTest, DestroyingAParkedBufferRemovesItsFile) {
    {
        zel::utils::_autobuf<int> buf(1000);
        std::iota(buf.data(), buf.data() + 1000, 0);
        buf.unload();
        EXPECT_EQ(files().size(), 1u);
    }
    // Destroying a buffer while it is parked deletes its file.
    EXPECT_TRUE(files().empty());
}

TEST_F(SwapTest, ParkingAnEmptyBufferFails) {
    // Zero and negative counts both refuse to park; the buffer stays loaded with a non-null
    // pointer and no file is left.
    for (std::int64_t count : {0, -4}) {
        zel::utils::_autobuf<float> buf(count);
        expect_error<zel::_nvserror_runtime>([&] { buf.unload(); },
                                             "Unable to write temporary file", k_write_details);
        EXPECT_TRUE(buf.is_loaded());
        EXPECT_NE(buf.data(), nullptr);
        EXPECT_TRUE(files().empty()) << "count " << count;
    }
}

// Limits the size of files this process may write, so that a write fails
// part way (EFBIG) as on a full disk; SIGXFSZ is ignored meanwhile.
class file_size_limit {
public:
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process;
    // the old handler and limit are kept for the destructor.
    explicit file_size_limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        // Only the soft limit is lowered, so the destructor can raise it back.
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(SwapTest, AFailingWriteRaisesAndLeavesNothingBehind) {
    // 2^18 floats * 4 bytes = 1 MiB, sixteen times the 64 KiB limit, so the write fails part way.
    const std::int64_t n = 1 << 18;  // 1 MiB
    const std::vector<float> expected = pattern(n);
    zel::utils::_autobuf<float> buf(n);
    std::copy(expected.begin(), expected.end(), buf.data());
    {
        file_size_limit limit(64 * 1024);
        expect_error<zel::_nvserror_runtime>([&] { buf.unload(); },
                                             "Unable to write temporary file", k_write_details);
        // _swap writes as soon as it is constructed, so constructing one under the limit raises
        // the same error.
        expect_error<zel::_nvserror_runtime>(
            [&] { zel::utils::_swap store(expected.data(), n * 4); },
            "Unable to write temporary file", k_write_details);
    }
    // No partial file remains, and the buffer still holds its data in memory.
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(buf.is_loaded());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));
    // With room again the same buffer parks.
    buf.unload();
    buf.load();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.data()));
}

TEST_F(SwapTest, AnUnusableTempFolderIsReported) {
    const float value = 1.0f;
    struct {
        std::string tmpdir;
        const char* message;
    } const cases[] = {
        {dir_ + "/does-not-exist", "Unable to open temporary file for read/write"},
        {dir_ + "/" + std::string(5000, 'x'), "Unable to obtain system %TEMP% or %TMP% path"},
    };
    for (const auto& c : cases) {
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        expect_error<zel::_nvserror_runtime>([&] { zel::utils::_swap store(&value, 4); },
                                             c.message, "");
    }
    ::setenv("TMPDIR", dir_.c_str(), 1);
    EXPECT_TRUE(files().empty());
}

TEST_F(SwapTest, WithoutTmpdirTheFileGoesToSlashTmp) {
    ::unsetenv("TMPDIR");
    const int value = 7;
    zel::utils::_swap store(&value, sizeof value);
    // Find the store's open file among this process's descriptors.
    bool found = false;
    // With TMPDIR unset the file is outside the test folder, so it is found through this process's
    // descriptor links instead of files().
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.parent_path() == "/tmp" &&
            target.filename().string().rfind("swp", 0) == 0)
            found = true;
    }
    EXPECT_TRUE(found);
    int back = 0;
    // The store reads back through the file found above.
    store.load(&back, sizeof back);
    EXPECT_EQ(back, 7);
}

TEST_F(SwapTest, TheStoreReadsBackAndRefusesToReadMoreThanItHolds) {
    const std::vector<float> data = pattern(100);
    zel::utils::_swap store(data.data(), 400);
    std::vector<float> back(200, 0.0f);
    // Asking for 800 bytes from a 400-byte store is refused as a developer error.
    expect_error<zel::_nvserror_runtime>(
        [&] { store.load(back.data(), 800); }, "Unable to read temporary file",
        "The possible reason is developer error, please contact software authors");
    // The store stays usable after a failed read; reads may repeat.
    for (int round = 0; round < 2; ++round) {
        std::fill(back.begin(), back.end(), 0.0f);
        store.load(back.data(), 400);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    }
    // A zero-length read succeeds, and reads leave the store's file in place.
    store.load(back.data(), 0);
    EXPECT_EQ(files().size(), 1u);
}

}  // namespace
