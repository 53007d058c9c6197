// The owning sample buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include <zel/errors.h>
#include <zel/utils/autobuf.h>

namespace {

// Only float buffers may be copy-constructed. The unsigned short and int buffers are move-only,
// and no buffer is copy-assignable. A nothrow move lets standard containers move buffers instead
// of copying them when they grow.
static_assert(std::is_copy_constructible_v<zel::utils::_autobuf<float>>);
static_assert(!std::is_copy_constructible_v<zel::utils::_autobuf<unsigned short>>);
static_assert(!std::is_copy_constructible_v<zel::utils::_autobuf<int>>);
static_assert(!std::is_copy_assignable_v<zel::utils::_autobuf<float>>);
static_assert(std::is_nothrow_move_constructible_v<zel::utils::_autobuf<float>>);

// A count of zero or less is reported back unchanged, yet data() still points at one writable
// element, and the buffer counts as loaded.
TEST(Autobuf, ACountOfZeroOrLessStillAllocatesOneElement) {
    for (std::int64_t count : {0, -1, -100}) {
        zel::utils::_autobuf<float> buf(count);
        EXPECT_EQ(buf.count(), count);
        ASSERT_NE(buf.data(), nullptr);
        buf[0] = 1.0f;  // the one element is writable
        EXPECT_TRUE(buf.is_loaded());
    }
}

TEST(Autobuf, AByteSizeBeyondTheAddressRangeIsBadAlloc) {
    // For INT64_MAX / 2 floats, the byte size exceeds the int64 range. The test expects
    // std::bad_alloc rather than a wrapped small allocation.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2;
    EXPECT_THROW(zel::utils::_autobuf<float>{huge}, std::bad_alloc);
    EXPECT_THROW(zel::utils::_autobuf<double>{std::numeric_limits<std::int64_t>::max()},
                 std::bad_alloc);
}

TEST(Autobuf, CopyingAFloatBufferCopiesItsValues) {
    zel::utils::_autobuf<float> a(4);
    for (int i = 0; i < 4; ++i)
        a[i] = 1.5f * i;
    // The copy must own separate storage: later writes to a must not show in b.
    zel::utils::_autobuf<float> b(a);
    EXPECT_EQ(b.count(), 4);
    EXPECT_NE(b.data(), a.data());
    a[2] = -7.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b[i], 1.5f * i);
}

// Copying an unloaded (parked) buffer raises the assertion logic error with empty details. The
// source stays parked and afterwards loads back with its values intact.
TEST(Autobuf, CopyingAParkedBufferIsAnAssertion) {
    zel::utils::_autobuf<float> a(16);
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<float>(i);
    a.unload();
    try {
        zel::utils::_autobuf<float> b(a);
        FAIL() << "copied a parked buffer";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'cab.is_loaded()'");
        EXPECT_STREQ(e.details(), "");
    }
    a.load();
    EXPECT_EQ(a[15], 15.0f);
}

// The parked state moves along with the storage. The moved-from buffer reports count 0 and counts
// as loaded.
TEST(Autobuf, MovingTransfersOwnershipIncludingAParkedFile) {
    zel::utils::_autobuf<int> a(3);
    a[0] = 11, a[1] = 22, a[2] = 33;
    a.unload();
    zel::utils::_autobuf<int> b(std::move(a));
    EXPECT_EQ(b.count(), 3);
    EXPECT_FALSE(b.is_loaded());
    EXPECT_EQ(a.count(), 0);
    EXPECT_TRUE(a.is_loaded());
    b.load();
    EXPECT_EQ(b[2], 33);

    zel::utils::_autobuf<int> c(1);
    // Move assignment replaces c's own one-element buffer with b's three values.
    c = std::move(b);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c[1], 22);
}

// reallocate discards the old contents and any parked file, leaving a loaded buffer of the new
// count.
TEST(Autobuf, ReallocateReplacesTheContentsAndDropsAParkedFile) {
    zel::utils::_autobuf<float> a(10);
    a.unload();
    a.reallocate(20);
    EXPECT_TRUE(a.is_loaded());
    EXPECT_EQ(a.count(), 20);
    ASSERT_NE(a.data(), nullptr);
    a[19] = 2.0f;
    // A failed reallocation changes nothing.
    const float* before = a.data();
    // A reallocation that throws bad_alloc must leave count, pointer and values untouched.
    EXPECT_THROW(a.reallocate(std::numeric_limits<std::int64_t>::max()), std::bad_alloc);
    EXPECT_EQ(a.count(), 20);
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(a[19], 2.0f);
}

}  // namespace
