// Freeing large buffers on a background thread: what is handed over is freed
// in order on another thread, small buffers at once, everything before fork
// returns; a child made by fork frees at once. And the one spare
// display-bitmap buffer.
#include <gtest/gtest.h>

#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_test_support.h"
#include "helpers/image/background_release.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/spare_pixel_buffer.h"

namespace {

// Records its destruction: order, thread, and an optional delay.
struct tracked {
    static inline std::mutex mutex;
    static inline std::vector<int> freed;
    static inline std::vector<std::thread::id> threads;

    int id;
    std::chrono::milliseconds delay{0};

    explicit tracked(int i, std::chrono::milliseconds d = std::chrono::milliseconds(0)) : id(i), delay(d) {}
    ~tracked() {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::lock_guard<std::mutex> lock(mutex);
        freed.push_back(id);
        threads.push_back(std::this_thread::get_id());
    }

    static void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        freed.clear();
        threads.clear();
    }
    static std::vector<int> freed_now() {
        std::lock_guard<std::mutex> lock(mutex);
        return freed;
    }
};

constexpr std::size_t kLarge = background_release::kMinBytes;

}  // namespace

TEST(BackgroundRelease, LargeObjectsAreFreedInOrderOnAnotherThread) {
    tracked::clear();
    // The first one keeps the thread busy while the others queue behind it.
    background_release::release(std::make_unique<tracked>(1, std::chrono::milliseconds(100)), kLarge);
    for (int i = 2; i <= 5; ++i) background_release::release(std::make_unique<tracked>(i), kLarge);
    background_release::wait_until_idle();
    EXPECT_EQ(tracked::freed_now(), (std::vector<int>{1, 2, 3, 4, 5}));
    for (const std::thread::id& id : tracked::threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(BackgroundRelease, SmallAndNullObjectsAreFreedAtOnce) {
    tracked::clear();
    background_release::release(std::make_unique<tracked>(7), kLarge - 1);
    background_release::release(std::unique_ptr<tracked>(), kLarge);
    EXPECT_EQ(tracked::freed_now(), (std::vector<int>{7}));
    ASSERT_EQ(tracked::threads.size(), 1u);
    EXPECT_EQ(tracked::threads[0], std::this_thread::get_id());
}

TEST(BackgroundRelease, ArraysAreFreed) {
    // A display bitmap's pixel buffer: the caller's thread does not wait.
    auto pixels = std::make_unique<unsigned char[]>(kLarge);
    pixels[kLarge - 1] = 1;
    background_release::release(std::move(pixels), kLarge);
    background_release::wait_until_idle();
    EXPECT_EQ(pixels, nullptr);
}

TEST(BackgroundRelease, ForkWaitsForTheThreadAndTheChildFreesAtOnce) {
    tracked::clear();
    background_release::release(std::make_unique<tracked>(1, std::chrono::milliseconds(200)), kLarge);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The object in flight was freed before the fork.
        if (tracked::freed_now() != std::vector<int>{1}) _exit(2);
        background_release::release(std::make_unique<tracked>(2), kLarge);
        if (tracked::freed_now() != std::vector<int>{1, 2}) _exit(3);
        background_release::wait_until_idle();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's thread still runs.
    background_release::release(std::make_unique<tracked>(3), kLarge);
    background_release::wait_until_idle();
    EXPECT_EQ(tracked::freed_now(), (std::vector<int>{1, 3}));
    EXPECT_NE(tracked::threads.back(), std::this_thread::get_id());
}

// An allocation that fails while memory waits to be freed is tried again once
// it has been: the data segment is limited to room for one 64 MB block while
// another is still being freed (slowly) on the background thread.
TEST(BackgroundRelease, AllocationsWaitForMemoryInFlight) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the address sanitizer";
#else
    constexpr std::size_t kBlock = std::size_t(64) << 20;
    // A block that takes a while to be freed.
    struct slow_block {
        std::unique_ptr<unsigned char[]> bytes{new unsigned char[kBlock]};
        ~slow_block() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
    };
    background_release::wait_until_idle();
    spare_pixel_buffer::drop();
    background_release::wait_until_idle();
    auto held = std::make_unique<slow_block>();
    std::memset(held->bytes.get(), 1, kBlock);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(data_segment_kb() + 32 * 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
    background_release::release(std::move(held), kBlock);
    std::unique_ptr<unsigned char[]> fresh;
    try {
        fresh.reset(new unsigned char[kBlock]);
    } catch (const std::bad_alloc&) {
    }
    setrlimit(RLIMIT_DATA, &saved);
    ASSERT_NE(fresh, nullptr);
    fresh[kBlock - 1] = 1;
#endif
}

// The spare display-bitmap buffer: a large buffer given back is handed out
// again for the same size, one of another size is let go, small ones are
// never kept; a display bitmap takes its pixels from it and gives them back.
TEST(SparePixelBuffer, KeepsOneLargeBufferForTheSameSize) {
    spare_pixel_buffer::drop();
    const std::size_t large = background_release::kMinBytes + 4096;
    auto first = spare_pixel_buffer::take(large);
    unsigned char* const address = first.get();
    first[large - 1] = 9;
    spare_pixel_buffer::give(std::move(first), large);
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), large);
    // A second buffer given back while the slot is full is freed.
    spare_pixel_buffer::give(std::unique_ptr<unsigned char[]>(new unsigned char[large]), large);
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), large);

    auto again = spare_pixel_buffer::take(large);
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), 0u);

    // Another size: the spare is let go and a new buffer made.
    spare_pixel_buffer::give(std::move(again), large);
    auto other = spare_pixel_buffer::take(large * 2);
    ASSERT_NE(other, nullptr);
    other[large * 2 - 1] = 1;
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), 0u);

    // Small buffers are not kept.
    spare_pixel_buffer::give(spare_pixel_buffer::take(16), 16);
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), 0u);
    spare_pixel_buffer::give(std::move(other), large * 2);
    spare_pixel_buffer::drop();
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), 0u);
    background_release::wait_until_idle();
}

TEST(SparePixelBuffer, DisplayBitmapsReuseTheBufferAndFillEveryPixel) {
    spare_pixel_buffer::drop();
    // 2048 x 1024 x 4 bytes = 8 MB.
    auto make = [] {
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(2048, 1024,
                                                                     zel::color::make_colorspace_sRGB(true));
        return _bitmap_image_rgb32::create(std::move(meta), 0);
    };
    auto first = make();
    std::memset(first->get_data(), 0xAB, std::size_t(first->byte_count()));
    const unsigned char* address = first->get_data();
    first.reset();
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), std::size_t(2048) * 1024 * 4);
    auto second = make();
    EXPECT_EQ(second->get_data(), address);
    second->free_data();
    EXPECT_EQ(second->get_data(), nullptr);
    EXPECT_EQ(spare_pixel_buffer::spare_bytes(), std::size_t(2048) * 1024 * 4);
    spare_pixel_buffer::drop();
    background_release::wait_until_idle();
}
