// Large blocks kept for reuse: what is handed out again, what is freed, the
// planes built on them, and the memory given back when the work ends.
#include <gtest/gtest.h>

#include <zel/channel.h>
#include <zel/utils/block_cache.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace cache = zel::utils::block_cache;
constexpr std::size_t kMin = cache::kMinBytes;

// The resident memory of this process, from /proc/self/statm.
std::int64_t resident_bytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return std::int64_t(resident) * sysconf(_SC_PAGE_SIZE);
}

// Each test starts and ends with nothing kept and its own limit.
class BlockCache : public ::testing::Test {
protected:
    void SetUp() override {
        cache::release_all();
        old_limit_ = cache::set_limit(4 * kMin);
    }
    void TearDown() override {
        cache::release_all();
        cache::set_limit(old_limit_);
    }

private:
    std::size_t old_limit_ = 0;
};

TEST_F(BlockCache, ABlockGivenBackIsHandedOutAgainOnlyForItsOwnSize) {
    void* a = cache::take(kMin);
    std::memset(a, 1, kMin);
    cache::give(a, kMin);
    EXPECT_EQ(cache::kept_bytes(), kMin);

    void* other = cache::take(kMin + 4096);  // another size: new memory
    EXPECT_NE(other, a);
    EXPECT_EQ(cache::kept_bytes(), kMin);
    cache::give(other, kMin + 4096);

    void* again = cache::take(kMin);
    EXPECT_EQ(again, a);
    EXPECT_EQ(cache::kept_bytes(), kMin + 4096);
    cache::give(again, kMin);
}

TEST_F(BlockCache, SmallBlocksAndBlocksBeyondTheLimitAreFreed) {
    cache::give(cache::take(kMin - 1), kMin - 1);
    cache::give(cache::take(64), 64);
    cache::give(cache::take(5 * kMin), 5 * kMin);
    cache::give(nullptr, kMin);
    EXPECT_EQ(cache::kept_bytes(), 0u);
}

TEST_F(BlockCache, TheBlocksKeptLongestMakeRoomAndALowerLimitFreesToFit) {
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(cache::take(kMin));
    for (void* b : blocks) cache::give(b, kMin);  // the first one goes again
    EXPECT_EQ(cache::kept_bytes(), 4 * kMin);

    // Handed out newest first; the first block given back is not among them.
    std::vector<void*> back;
    for (int i = 0; i < 4; ++i) back.push_back(cache::take(kMin));
    EXPECT_EQ(back, (std::vector<void*>{blocks[4], blocks[3], blocks[2], blocks[1]}));
    for (void* b : back) cache::give(b, kMin);

    EXPECT_EQ(cache::set_limit(kMin), 4 * kMin);
    EXPECT_EQ(cache::limit(), kMin);
    EXPECT_EQ(cache::kept_bytes(), kMin);
    // The one kept is the one given back last.
    void* last = cache::take(kMin);
    EXPECT_EQ(last, back[3]);
    cache::give(last, kMin);
}

TEST_F(BlockCache, NewBlocksOfAnotherSizeFreeKeptOnesSoThePeakStaysWhereTheWorkHadIt) {
    cache::_work_scope work;
    // Four blocks in use at once, then kept: the work's high-water mark.
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(cache::take(kMin));
    for (void* b : blocks) cache::give(b, kMin);
    ASSERT_EQ(cache::kept_bytes(), 4 * kMin);

    // Blocks of another size (the next image) free kept ones, the oldest
    // first, so that in use and kept together stay within the mark.
    void* first = cache::take(2 * kMin);
    EXPECT_EQ(cache::kept_bytes(), 2 * kMin);
    void* same = cache::take(kMin);  // one of the kept blocks, the newest
    EXPECT_EQ(same, blocks[3]);
    void* second = cache::take(kMin + 4096);
    EXPECT_EQ(cache::kept_bytes(), 0u);  // 2 + 1 + 1 in use: the last kept one left
    cache::give(same, kMin);
    cache::give(second, kMin + 4096);
    cache::give(first, 2 * kMin);
    EXPECT_EQ(cache::kept_bytes(), 3 * kMin + 4096);  // the limit freed `same`

    // Going idle starts a new mark from what is kept then (all of it here):
    // a new size frees every kept block, where the old mark would have kept
    // the larger one.
    const std::size_t old_idle = cache::set_idle_limit(4 * kMin);
    cache::release_idle();
    ASSERT_EQ(cache::kept_bytes(), 3 * kMin + 4096);
    void* third = cache::take(kMin + kMin / 2);
    EXPECT_EQ(cache::kept_bytes(), 0u);
    cache::give(third, kMin + kMin / 2);
    cache::set_idle_limit(old_idle);
    cache::release_all();
}

TEST_F(BlockCache, APlaneMadeOnReusedMemoryStartsAtZero) {
    const int width = 3000, height = 2000;  // 24 MB of floats
    const float* address = nullptr;
    {
        zel::_channel<float> dirty(width, height);
        float* d = dirty.data();
        for (std::int64_t i = 0; i < dirty.size(); ++i) d[i] = -7.5f;
        address = dirty.data();
    }
    zel::_channel<float> fresh(width, height);
    EXPECT_EQ(fresh.data(), address);
    const float* d = fresh.data();
    std::int64_t nonzero = 0;
    for (std::int64_t i = 0; i < fresh.size(); ++i) nonzero += d[i] != 0.0f;
    EXPECT_EQ(nonzero, 0);
}

TEST_F(BlockCache, ThreadsNeverShareABlock) {
    // Each thread marks the blocks it holds and checks the mark before giving
    // them back: a block handed to two threads at once shows as a foreign mark.
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 8; ++t) {
        threads.emplace_back([t, &clashes] {
            for (int round = 0; round < 100; ++round) {
                const std::size_t bytes = (round + t) % 2 ? kMin : kMin + 4096;
                auto* block = static_cast<std::uint32_t*>(cache::take(bytes));
                block[0] = std::uint32_t(t);
                block[bytes / 4 - 1] = std::uint32_t(t);
                std::this_thread::yield();
                if (block[0] != std::uint32_t(t) || block[bytes / 4 - 1] != std::uint32_t(t)) ++clashes;
                cache::give(block, bytes);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(cache::kept_bytes(), cache::limit());
}

TEST_F(BlockCache, AChildForkedWhileAnotherThreadUsesTheCacheCanUseItToo) {
    // Without the lock held across fork, a child forked while the other
    // thread holds it waits for it forever.
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop) cache::give(cache::take(kMin), kMin);
    });
    int failures = 0;
    for (int i = 0; i < 50; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cache::give(cache::take(kMin), kMin);
            _exit(cache::kept_bytes() == kMin ? 0 : 1);
        }
        int status = 0;
        for (int waited_ms = 0; waitpid(child, &status, WNOHANG) == 0; ++waited_ms) {
            if (waited_ms == 5000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            usleep(1000);
        }
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    stop = true;
    busy.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(BlockCache, WhenTheSystemRefusesTheKeptBlocksAreFreedAndTheRequestTriedAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit set here";
#else
    // In a child: four 64 MB blocks kept, then an address-space limit that
    // leaves room for a 200 MB block only once they are freed; asked for
    // through the cache, and by any other allocation of the process.
    for (const bool through_cache : {true, false}) {
        SCOPED_TRACE(through_cache ? "through the cache" : "plain new");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr std::size_t block = std::size_t(64) << 20, request = std::size_t(200) << 20;
            cache::_work_scope work;  // kept up to the full limit, also after a test that left the cache idle
            cache::set_limit(std::size_t(1) << 30);
            std::vector<void*> kept;
            for (int i = 0; i < 4; ++i) kept.push_back(cache::take(block));
            for (void* b : kept) cache::give(b, block);
            if (cache::kept_bytes() != 4 * block) _exit(2);
            // The current address space, from /proc/self/statm (pages).
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            if (pages <= 0) _exit(3);
            const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGE_SIZE));
            const rlimit limit{now + 2 * kMin, now + 2 * kMin};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
            try {
                char* big = through_cache ? static_cast<char*>(cache::take(request)) : new char[request];
                std::memset(big, 0, request);
                _exit(cache::kept_bytes() == 0 ? 0 : 5);
            } catch (const std::bad_alloc&) {
                _exit(6);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
#endif
}

TEST_F(BlockCache, MemoryKeptDuringWorkGoesBackToTheSystemWhenTheWorkEnds) {
    // Twelve 20 MiB planes used and given back during a piece of work: all
    // kept while it runs, then all but the idle limit freed when it ends.
    constexpr std::size_t block = kMin + (std::size_t(4) << 20);
    constexpr int count = 12;
    const std::size_t old_idle = cache::set_idle_limit(cache::kDefaultIdleLimit);
    cache::set_limit(std::size_t(1) << 30);
    const std::int64_t before = resident_bytes();
    std::int64_t working = 0;
    {
        cache::_work_scope work;
        EXPECT_FALSE(cache::is_idle());
        {
            cache::_work_scope nested;  // an inner step's end is not the end of the work
        }
        EXPECT_FALSE(cache::is_idle());
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i) {
            blocks.push_back(cache::take(block));
            std::memset(blocks.back(), i + 1, block);
        }
        for (void* b : blocks) cache::give(b, block);
        EXPECT_EQ(cache::kept_bytes(), count * block);
        working = resident_bytes();
    }
    EXPECT_TRUE(cache::is_idle());
    EXPECT_LE(cache::kept_bytes(), cache::kDefaultIdleLimit);
    EXPECT_GT(cache::kept_bytes(), 0u);  // a small part stays for the next piece of work
    const std::int64_t after = resident_bytes();

    // While idle a block given back is kept only within the idle limit.
    cache::give(cache::take(3 * block), 3 * block);
    EXPECT_LE(cache::kept_bytes(), cache::kDefaultIdleLimit);
    // The next piece of work keeps up to the full limit again.
    {
        cache::_work_scope work;
        EXPECT_FALSE(cache::is_idle());
        cache::give(cache::take(5 * block), 5 * block);
        EXPECT_GT(cache::kept_bytes(), cache::kDefaultIdleLimit);
    }
    EXPECT_LE(cache::kept_bytes(), cache::kDefaultIdleLimit);
    // The idle point reached directly, with a lower bound: nothing stays.
    cache::set_idle_limit(0);
    EXPECT_EQ(cache::kept_bytes(), 0u);
    cache::set_idle_limit(old_idle);

#if defined(__SANITIZE_ADDRESS__)
    (void)before;
    (void)working;
    (void)after;
#else
    // The resident memory: 240 MiB more while the work held the planes;
    // afterwards at most the idle limit above where it started, with room
    // for what else the process touches meanwhile.
    constexpr std::int64_t MiB = std::int64_t(1) << 20;
    EXPECT_GE(working - before, 200 * MiB) << "before " << before / MiB << " MiB";
    EXPECT_LE(after - before, 64 * MiB + 32 * MiB) << "before " << before / MiB << " MiB, working " << working / MiB
                                                   << " MiB, after " << after / MiB << " MiB";
#endif
}

}  // namespace
