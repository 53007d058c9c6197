// Image planes: layout, checked access, sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <type_traits>

#include <zel/channel.h>
#include <zel/errors.h>

namespace {

// Float planes can be copied but unsigned short planes cannot; 16-bit planes move without
// throwing, and _byte_channel is the unsigned char plane.
static_assert(std::is_copy_constructible_v<zel::_channel<float>>);
static_assert(!std::is_copy_constructible_v<zel::_channel<unsigned short>>);
static_assert(std::is_nothrow_move_constructible_v<zel::_channel<std::int16_t>>);
static_assert(std::is_same_v<zel::_byte_channel, zel::_channel<unsigned char>>);

// Runs f and fails the test if it returns normally; a zel::_nvserror_logic must carry exactly the
// given message, and any other exception leaves the test.
template <typename F>
void expect_assertion(F&& f, const char* message) {
    try {
        f();
        ADD_FAILURE() << "no assertion; expected \"" << message << "\"";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

template <typename T>
class Channel : public ::testing::Test {};
using sample_types =
    ::testing::Types<float, unsigned short, std::int32_t, std::int16_t, unsigned char>;
// Every TYPED_TEST below runs once for each of the five sample types.
TYPED_TEST_SUITE(Channel, sample_types);

// Sample (row, col) sits at data()[row * width + col]; for example, index 13 is row 2, col 3 and
// holds 23.
TYPED_TEST(Channel, IsZeroFilledAndRowMajor) {
    zel::_channel<TypeParam> c(5, 3);
    EXPECT_EQ(c.width(), 5);
    EXPECT_EQ(c.height(), 3);
    EXPECT_EQ(c.size(), 15);
    for (std::int64_t i = 0; i < c.size(); ++i)
        ASSERT_EQ(c.data()[i], TypeParam(0));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
            c[row][col] = static_cast<TypeParam>(10 * row + col);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(c.data()[i], static_cast<TypeParam>(10 * (i / 5) + i % 5));
    // A column steps by the width.
    const zel::_channel_column<TypeParam> col = c.col(3);
    EXPECT_EQ(col.stride, 5);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(col[row], static_cast<TypeParam>(10 * row + 3));
    col[2] = TypeParam(99);
    EXPECT_EQ(c[2][3], TypeParam(99));
}

TYPED_TEST(Channel, AccessOutsideThePlaneIsAnAssertion) {
    zel::_channel<TypeParam> c(4, 2);
    const zel::_channel<TypeParam>& cc = c;
    const char* row_msg = "Assertion '( row >= 0 ) && ( row < height() )'";
    const char* col_msg = "Assertion '( col >= 0 ) && ( col < width() )'";
    // Rows are checked against height() on both the const and the non-const operator[], and
    // columns against width() in col().
    expect_assertion([&] { c[2]; }, row_msg);
    expect_assertion([&] { c[-1]; }, row_msg);
    expect_assertion([&] { cc[2]; }, row_msg);
    expect_assertion([&] { c.col(-1); }, col_msg);
    expect_assertion([&] { c.col(4); }, col_msg);
    expect_assertion([&] { cc.col(4); }, col_msg);
    EXPECT_NO_THROW(c[1]);
    EXPECT_NO_THROW(c.col(3));
}

// Planes with zero width or zero height are allowed and still have a non-null data pointer.
TYPED_TEST(Channel, EmptyPlanesAreValidNegativeSizesAreNot) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
        zel::_channel<TypeParam> c(w, h);
        EXPECT_EQ(c.size(), 0);
        EXPECT_NE(c.data(), nullptr);
    }
    const char* msg = "Assertion '( width >= 0 ) && ( height >= 0 )'";
    // Checked before anything is allocated: -70000 x -70000 would otherwise
    // ask for a huge buffer first.
    for (auto [w, h] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{-70000, -70000}})
        expect_assertion([&] { zel::_channel<TypeParam> c(w, h); }, msg);
    zel::_channel<TypeParam> c(2, 2);
    // A refused resize leaves the old width.
    expect_assertion([&] { c.resize(-1, 2); }, msg);
    EXPECT_EQ(c.width(), 2);
}

TYPED_TEST(Channel, ASizeBeyondMemoryIsRefusedNotWrapped) {
    // INT_MAX x INT_MAX wraps to 1 in 32-bit arithmetic; it must never give
    // a one-sample plane.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator aborts on a request it cannot serve instead
    // of raising std::bad_alloc; only sizes refused before allocating apply.
    if (sizeof(TypeParam) < 4)
        GTEST_SKIP() << "2-byte samples fit the address range and reach the allocator";
#endif
    EXPECT_THROW((zel::_channel<TypeParam>(INT_MAX, INT_MAX)), std::bad_alloc);
    zel::_channel<TypeParam> c(3, 2);
    c[1][2] = TypeParam(5);
    // A resize that cannot be served throws before anything changes: the size and the value at
    // [1][2] stay as they were.
    EXPECT_THROW(c.resize(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_EQ(c.width(), 3);
    EXPECT_EQ(c.height(), 2);
    EXPECT_EQ(c[1][2], TypeParam(5));
}

TYPED_TEST(Channel, ResizeTakesTheNewSize) {
    zel::_channel<TypeParam> c(3, 2);
    c.resize(7, 4);
    EXPECT_EQ(c.width(), 7);
    EXPECT_EQ(c.height(), 4);
    EXPECT_EQ(c.size(), 28);
    // The buffer's count follows the new size, and the new last sample [3][6] is reachable.
    EXPECT_EQ(c.buffer().count(), 28);
    c[3][6] = TypeParam(1);
    expect_assertion([&] { c[4]; }, "Assertion '( row >= 0 ) && ( row < height() )'");
}

TYPED_TEST(Channel, MovingLeavesAnEmptyPlane) {
    zel::_channel<TypeParam> a(3, 3);
    a[2][2] = TypeParam(8);
    zel::_channel<TypeParam> b(std::move(a));
    EXPECT_EQ(b[2][2], TypeParam(8));
    // The moved-from plane is 0 x 0, so any row index trips the assertion; move assignment takes
    // over the size and values.
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.height(), 0);
    expect_assertion([&] { a[0]; }, "Assertion '( row >= 0 ) && ( row < height() )'");
    zel::_channel<TypeParam> c(1, 1);
    c = std::move(b);
    EXPECT_EQ(c.width(), 3);
    EXPECT_EQ(c[2][2], TypeParam(8));
}

TEST(FloatChannel, CopiesAreDeepAndParkingKeepsTheValues) {
    zel::_channel<float> a(4, 4);
    a[1][1] = 3.5f;
    // b gets its own samples, so clearing a[1][1] leaves 3.5 in b.
    zel::_channel<float> b(a);
    a[1][1] = 0.0f;
    EXPECT_EQ(b[1][1], 3.5f);
    // unload leaves data() null; load brings the values back.
    b.buffer().unload();
    EXPECT_EQ(b.data(), nullptr);
    b.buffer().load();
    EXPECT_EQ(b[1][1], 3.5f);
}

// Values wrap modulo 256: row 4, col 16 gives 68 + 208 = 276, stored as 20, so every byte value
// pattern must come back after unload and load.
TEST(ByteChannel, ParkingKeepsEveryByte) {
    zel::_byte_channel c(17, 5);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 17; ++col)
            c[row][col] = static_cast<unsigned char>(row * 17 + col * 13);
    c.buffer().unload();
    EXPECT_EQ(c.data(), nullptr);
    c.buffer().load();
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 17; ++col)
            ASSERT_EQ(c[row][col], static_cast<unsigned char>(row * 17 + col * 13));
}

}  // namespace
