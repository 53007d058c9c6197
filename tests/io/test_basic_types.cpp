/*
 * Tests the byte-order layer in basic_types: single integers and floats read and written in both
 * byte orders, large arrays round-tripped through one stream, errors from short or failed streams,
 * and the bit reader with and without 0xFF escaping. Each table-driven test builds a fresh stream
 * and a fresh reader or writer for every case, and SCOPED_TRACE names the failing case. Errors are
 * compared by the message of the runtime library error, which read_error_of catches.
 */
#include <gtest/gtest.h>

#include <zel/errors.h>
#include <zel/io/basic_types.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace zel::io::basic_types;

namespace {

// Each int is cast to char, so only its low 8 bits count.
std::string basic_bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::string read_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<none>";
}

}  // namespace

TEST(BasicTypes, SingleValuesInBothByteOrders) {
    // The expected value is a long double so that signed, unsigned, float and double results all
    // compare exactly against one type; every result the read functions return converts to it
    // without loss.
    struct value_case {
        std::string name;
        std::string data;
        bool big;
        std::function<long double(_reader&)> read;
        long double expect;
    };
    const std::string b1234 = basic_bytes({0x12, 0x34, 0x56, 0x78});
    const std::string pi_be = basic_bytes({0x40, 0x49, 0x0f, 0xdb});  // 3.14159274f
    const std::string d_be = basic_bytes({0x3f, 0xf8, 0, 0, 0, 0, 0, 0});  // 1.5
    // One byte string is read in both orders: 12 34 gives 0x1234 big-endian and 0x3412
    // little-endian. The little-endian float and double cases reverse the big-endian bytes.
    const std::vector<value_case> cases = {
        {"int16 be", b1234, true, [](_reader& r) { return r.read_int16(); }, 0x1234},
        {"int16 le", b1234, false, [](_reader& r) { return r.read_int16(); }, 0x3412},
        {"int16 negative", basic_bytes({0xff, 0xfe}), true, [](_reader& r) { return r.read_int16(); }, -2},
        {"uint16 be", basic_bytes({0xff, 0xfe}), true, [](_reader& r) { return r.read_uint16(); }, 0xfffe},
        {"int32 be", b1234, true, [](_reader& r) { return r.read_int32(); }, 0x12345678},
        {"int32 le", b1234, false, [](_reader& r) { return r.read_int32(); }, 0x78563412},
        {"uint32 be", basic_bytes({0xff, 0xff, 0xff, 0xfe}), true, [](_reader& r) { return r.read_uint32(); }, 0xfffffffeu},
        {"int32 negative le", basic_bytes({0xfe, 0xff, 0xff, 0xff}), false, [](_reader& r) { return r.read_int32(); }, -2},
        {"int8", basic_bytes({0x80}), true, [](_reader& r) { return r.read_int8(); }, -128},
        {"float be", pi_be, true, [](_reader& r) { return r.read_float(); }, 3.14159274101257324219L},
        {"float le", std::string(pi_be.rbegin(), pi_be.rend()), false, [](_reader& r) { return r.read_float(); },
         3.14159274101257324219L},
        {"double be", d_be, true, [](_reader& r) { return r.read_double(); }, 1.5L},
        {"double le", std::string(d_be.rbegin(), d_be.rend()), false, [](_reader& r) { return r.read_double(); },
         1.5L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.data);
        // The second argument picks the byte order; true means big-endian.
        _reader r(in, c.big);
        EXPECT_EQ(c.read(r), c.expect);
    }
}

// Values wider than the written type keep only their low bytes. For example, 0x7f561234 written as
// int16 becomes 12 34 big-endian and 34 12 little-endian, and 0x1ff written as int8 becomes ff.
TEST(BasicTypes, WritersKeepOnlyTheLowOrderPart) {
    struct write_case {
        std::string name;
        std::function<void(_writer&)> write;
        std::string be, le;
    };
    const float pi = 3.14159274f;
    // The chain case checks that each write returns the writer so that calls can be chained, and
    // that writes of mixed widths keep their order.
    const std::vector<write_case> cases = {
        {"int16", [](_writer& w) { w.write_int16(0x7f561234); }, basic_bytes({0x12, 0x34}), basic_bytes({0x34, 0x12})},
        {"int8", [](_writer& w) { w.write_int8(0x1ff); }, basic_bytes({0xff}), basic_bytes({0xff})},
        {"int32", [](_writer& w) { w.write_int32(-2); }, basic_bytes({0xff, 0xff, 0xff, 0xfe}), basic_bytes({0xfe, 0xff, 0xff, 0xff})},
        {"uint32", [](_writer& w) { w.write_uint32(0x01020304u); }, basic_bytes({1, 2, 3, 4}), basic_bytes({4, 3, 2, 1})},
        {"float", [&](_writer& w) { w.write_float(pi); }, basic_bytes({0x40, 0x49, 0x0f, 0xdb}), basic_bytes({0xdb, 0x0f, 0x49, 0x40})},
        {"double", [](_writer& w) { w.write_double(1.5); }, basic_bytes({0x3f, 0xf8, 0, 0, 0, 0, 0, 0}),
         basic_bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f})},
        {"chain", [](_writer& w) { w.write_int8(1).write_int16(2); }, basic_bytes({1, 0, 2}), basic_bytes({1, 2, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream be, le;
        _writer_be wb(be);
        _writer_le wl(le);
        // The same lambda runs on both writers, so each case checks one call sequence in both
        // orders.
        c.write(wb);
        c.write(wl);
        EXPECT_EQ(be.str(), c.be);
        EXPECT_EQ(le.str(), c.le);
    }
}

TEST(BasicTypes, ArraysRoundTripAndLeaveTheCallersBufferAlone) {
    // Longer than the writer's scratch block so the blocks join correctly.
    std::vector<std::uint16_t> u16(20003);
    std::vector<float> f32(9001);
    std::vector<double> f64(3001);
    for (std::size_t i = 0; i < u16.size(); ++i) u16[i] = static_cast<std::uint16_t>(i * 7919u);
    for (std::size_t i = 0; i < f32.size(); ++i) f32[i] = static_cast<float>(i) * -0.37f;
    for (std::size_t i = 0; i < f64.size(); ++i) f64[i] = static_cast<double>(i) / 3.0;
    // The copy shows that writing, even when bytes are swapped, leaves the caller's array
    // unchanged.
    const auto u16_copy = u16;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        // A single stringstream is written and then read from the start, because its get position
        // is separate from its put position.
        std::stringstream s;
        _writer w(s, big);
        w.write_int16_array(u16.data(), u16.size()).write_float_array(f32.data(), f32.size());
        w.write_double_array(f64.data(), f64.size());
        EXPECT_EQ(u16, u16_copy);
        const std::string raw = s.str();
        // Nothing but the raw elements is written: 20003*2 + 9001*4 + 3001*8 = 100018 bytes.
        ASSERT_EQ(raw.size(), u16.size() * 2 + f32.size() * 4 + f64.size() * 8);
        // Element 1 of the 16-bit array is 7919 = 0x1eef.
        EXPECT_EQ(raw.substr(2, 2), big ? basic_bytes({0x1e, 0xef}) : basic_bytes({0xef, 0x1e}));

        _reader r(s, big);
        std::vector<std::uint16_t> u16_back(u16.size());
        std::vector<float> f32_back(f32.size());
        std::vector<double> f64_back(f64.size());
        r.read_int16_array(u16_back.data(), u16_back.size());
        r.read_float_array(f32_back.data(), f32_back.size());
        r.read_double_array(f64_back.data(), f64_back.size());
        EXPECT_EQ(u16_back, u16);
        // The floats are compared with memcmp so that bit patterns must match. Element 0 is 0 *
        // -0.37f, which is -0.0f, and vector equality would also accept +0.0f.
        EXPECT_EQ(std::memcmp(f32_back.data(), f32.data(), f32.size() * 4), 0);
        EXPECT_EQ(f64_back, f64);
    }
}

TEST(BasicTypes, ShortOrFailedStreamsRaiseAndStaySo) {
    // A 4-byte value from 3 bytes fails, and so does every later read.
    std::istringstream in(basic_bytes({1, 2, 3}));
    _reader r(in, true);
    EXPECT_EQ(read_error_of([&] { r.read_uint32(); }), "Can't read data");
    EXPECT_EQ(read_error_of([&] { r.read_int8(); }), "Can't read data");
    // Even a zero-count array read raises here, so the failure comes from the stream's state, not
    // from the number of bytes wanted.
    EXPECT_EQ(read_error_of([&] { r.read_int8_array(nullptr, 0); }), "Can't read data");

    // A read that ends exactly at the end of the data is fine.
    std::istringstream exact(basic_bytes({1, 2}));
    _reader r2(exact, false);
    EXPECT_EQ(r2.read_int16(), 0x0201);
    // Reading 2 bytes consumed all the data, so the next 1-byte read raises.
    EXPECT_EQ(read_error_of([&] { r2.read_int8(); }), "Can't read data");

    // A count no stream can hold.
    std::istringstream huge(basic_bytes({1, 2}));
    std::uint32_t sink = 0;
    // SIZE_MAX / 2 elements of 4 bytes is a byte count that does not fit in size_t. The call must
    // still end in the ordinary read error.
    EXPECT_EQ(read_error_of([&] { read_values(huge, false, &sink, SIZE_MAX / 2); }), "Can't read data");

    // Writes: count 0 on a good stream writes nothing; a failed stream raises.
    std::ostringstream out;
    const std::int16_t one = 1;
    EXPECT_NO_THROW(write_values(out, true, &one, 0));
    EXPECT_TRUE(out.str().empty());
    // The badbit is set only after the empty write succeeded. From then on, a writer built on the
    // failed stream raises on its first write, and even a count-0 write now raises, unlike the one
    // above.
    out.setstate(std::ios::badbit);
    _writer w(out, false);
    EXPECT_EQ(read_error_of([&] { w.write_int16(1); }), "Can't write data");
    EXPECT_EQ(read_error_of([&] { write_values(out, true, &one, 0); }), "Can't write data");
}

// Bits come most significant first. Reading 9 and then 7 bits of A5 C3 gives 1 0100 1011 = 0x14B,
// then 100 0011 = 0x43. With escaping on, FF 00 yields FF and skips the 00. In the marker case
// every read after the first expects 0, so reaching FF D9 is not an error.
TEST(BasicTypes, BitReader) {
    struct bit_case {
        std::string name;
        std::string data;
        bool escape;
        std::vector<int> widths;
        std::vector<std::uint32_t> expect;
    };
    const std::vector<bit_case> cases = {
        {"nine bits then the rest", basic_bytes({0xA5, 0xC3}), false, {9, 7}, {0x14B, 0x43}},
        {"zero width reads nothing", basic_bytes({0xA5}), false, {0, 8}, {0, 0xA5}},
        {"thirty-two bits", basic_bytes({0x12, 0x34, 0x56, 0x78, 0x9a}), false, {4, 32, 4}, {0x1, 0x23456789, 0xa}},
        {"stuffed 0xff", basic_bytes({0xFF, 0x00, 0x80}), true, {8, 8}, {0xFF, 0x80}},
        {"marker ends the data", basic_bytes({0x81, 0xFF, 0xD9, 0x55}), true, {4, 8, 8, 1}, {0x8, 0, 0, 0}},
        {"no escape: 0xff is data", basic_bytes({0xFF, 0xD9}), false, {8, 8}, {0xFF, 0xD9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.data);
        _reader r(in, true);
        _bit_reader bits(&r, c.escape);
        // The streamed index names which read in the case went wrong.
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(bits.get_bits(c.widths[i]), c.expect[i]) << i;
    }
    // Reading past the last byte raises the reader's error.
    std::istringstream in(basic_bytes({0xA5}));
    // Without escaping, the ninth bit needs a second byte, which is absent, so the byte reader's
    // error comes through the bit reader.
    _reader r(in, true);
    _bit_reader bits(&r, false);
    EXPECT_EQ(bits.get_bits(8), 0xA5u);
    EXPECT_EQ(read_error_of([&] { bits.get_bits(1); }), "Can't read data");
}
