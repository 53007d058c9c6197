// The memory budget of multi-frame operations and parking frames beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <zel/channel.h>
#include <zel/errors.h>
#include <zel/utils/memory_budget.h>

namespace fs = std::filesystem;
using zel::utils::_memory_account;

namespace {

// Points $TMPDIR at a fresh private folder and restores the budget.
class MemoryBudget : public ::testing::Test {
protected:
    // Remembers any TMPDIR so TearDown can put it back exactly, including its absence.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            old_tmpdir_ = old;
        // mkdtemp replaces the Xs in place, so templ names the folder it created.
        std::string templ = (fs::temp_directory_path() / "zel-budget-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        // With TMPDIR pointing here, file_count sees exactly the files made by parking frames.
        dir_ = templ;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The budget is process-wide, so a test that changed it would otherwise affect the next.
        zel::utils::restore_default_memory_budget();
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The error_code overload keeps cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Counts entries directly in the private folder.
    std::size_t file_count() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_))
            ++n;
        return n;
    }

    std::string dir_;
    std::optional<std::string> old_tmpdir_;
};

// A seeded frame set (a small linear congruential generator, no library code).
std::vector<zel::_channel<float>> make_frames(int count, int width, int height) {
    std::vector<zel::_channel<float>> frames;
    // A fixed seed makes parked and kept frame sets identical value for value.
    std::uint32_t state = 12345;
    for (int k = 0; k < count; ++k) {
        frames.emplace_back(width, height);
        for (std::int64_t i = 0; i < frames.back().size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits over 2^24 give a value in [0, 1), scaled by k + 1 so each frame
            // differs.
            frames.back().data()[i] = static_cast<float>(state >> 8) / 16777216.0f * (k + 1);
        }
    }
    return frames;
}

}  // namespace

TEST_F(MemoryBudget, DefaultIsHalfThePhysicalMemory) {
    // Physical pages times page size, halved.
    const std::int64_t expected = static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                  static_cast<std::int64_t>(::sysconf(_SC_PAGE_SIZE)) / 2;
    EXPECT_GT(expected, 0);
    EXPECT_EQ(zel::utils::default_memory_budget(), expected);
    EXPECT_EQ(zel::utils::get_memory_budget(), expected);
    EXPECT_EQ(_memory_account().budget(), expected);
}

TEST_F(MemoryBudget, SetAndRestore) {
    const std::int64_t initial = zel::utils::get_memory_budget();
    // Each set returns the budget it replaces.
    EXPECT_EQ(zel::utils::set_memory_budget(1000), initial);
    EXPECT_EQ(zel::utils::get_memory_budget(), 1000);
    EXPECT_EQ(zel::utils::set_memory_budget(0), 1000);
    EXPECT_EQ(zel::utils::get_memory_budget(), 0);
    EXPECT_EQ(zel::utils::set_memory_budget(initial), 0);
    EXPECT_EQ(zel::utils::get_memory_budget(), initial);
    zel::utils::set_memory_budget(7);
    zel::utils::restore_default_memory_budget();
    EXPECT_EQ(zel::utils::get_memory_budget(), zel::utils::default_memory_budget());
    try {
        // A negative budget throws and leaves the budget as it was, the default restored just
        // before.
        zel::utils::set_memory_budget(-1);
        ADD_FAILURE() << "a negative budget was accepted";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'bytes >= 0'");
    }
    EXPECT_EQ(zel::utils::get_memory_budget(), zel::utils::default_memory_budget());
}

TEST_F(MemoryBudget, AccountKeepsFramesWhileTheyFit) {
    // A budget of 1000 bytes; holds succeed while the total stays within it.
    _memory_account account(1000);
    EXPECT_TRUE(account.try_hold(600));
    // 600 plus 401 would be 1001, one past the budget, so this is refused while 400 fits exactly.
    EXPECT_FALSE(account.try_hold(401));
    EXPECT_TRUE(account.try_hold(400));
    EXPECT_EQ(account.held(), 1000);
    account.release(600);
    EXPECT_EQ(account.held(), 400);
    // A zero budget refuses even a hold of zero bytes.
    EXPECT_FALSE(_memory_account(0).try_hold(0));

    // Three frames of 4 x 4 floats (64 bytes); room for two.
    auto frames = make_frames(3, 4, 4);
    _memory_account two(128);
    EXPECT_TRUE(two.keep_or_park(frames[0].buffer()));
    EXPECT_TRUE(two.keep_or_park(frames[1].buffer()));
    // The third frame does not fit, so it is parked: its buffer is unloaded and written to one
    // file.
    EXPECT_FALSE(two.keep_or_park(frames[2].buffer()));
    EXPECT_TRUE(frames[1].buffer().is_loaded());
    EXPECT_FALSE(frames[2].buffer().is_loaded());
    EXPECT_EQ(file_count(), 1u);
    frames[2].buffer().load();
    // Loading brings the frame back and removes its file.
    EXPECT_EQ(file_count(), 0u);
}

TEST_F(MemoryBudget, ABudgetOfZeroParksEveryFrameWithTheSameResult) {
    auto parked = make_frames(4, 37, 23);
    auto kept = make_frames(4, 37, 23);

    zel::utils::set_memory_budget(0);
    // Built after the budget is set to zero, so it takes that budget and parks everything.
    _memory_account none;
    std::size_t files_while_parked = 0;
    for (auto& frame : parked)
        EXPECT_FALSE(none.keep_or_park(frame.buffer()));
    files_while_parked = file_count();
    EXPECT_EQ(files_while_parked, parked.size());
    // A parked frame gives up its memory.
    for (const auto& frame : parked)
        EXPECT_EQ(frame.data(), nullptr);

    zel::utils::restore_default_memory_budget();
    _memory_account plenty;
    for (auto& frame : kept)
        EXPECT_TRUE(plenty.keep_or_park(frame.buffer()));
    // Frames that fit add no files, so the count is still the parked ones.
    EXPECT_EQ(file_count(), parked.size());

    auto combine_all = [](std::vector<zel::_channel<float>>& frames) {
        zel::_channel<float> sum(frames[0].width(), frames[0].height());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            frames[k].buffer().load();
            // Weights 1/2, 1/3, 1/4 and 1/5 make the sum depend on every frame and its position.
            const float weight = 1.0f / static_cast<float>(k + 2);
            for (std::int64_t i = 0; i < sum.size(); ++i)
                sum.data()[i] += weight * frames[k].data()[i];
        }
        return sum;
    };
    // Each frame is loaded before use, so the parked set reads its values back from the files.
    const auto from_parked = combine_all(parked);
    const auto from_kept = combine_all(kept);
    EXPECT_EQ(file_count(), 0u);
    ASSERT_EQ(from_parked.size(), from_kept.size());
    // Bitwise equality: parking and loading must return every float exactly.
    EXPECT_EQ(std::memcmp(from_parked.data(), from_kept.data(),
                          static_cast<std::size_t>(from_kept.size()) * sizeof(float)),
              0);
}
