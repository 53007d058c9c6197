/*
 * Tests meta tags, which hold a type name, a count and a text form of their values, and the
 * functions that write and read each family: integers, floats, rationals, strings, binary data,
 * objects and history. Writers produce tab-separated decimal text, UTF-8 strings, base64 binary
 * and a base64 serialized object whose type name is appended to the tag type. Readers check type
 * and count first, then parse, and each refusal must fail with its exact message and leave the tag
 * unchanged. Reader objects check at construction but keep looking at their tag, so later changes
 * to it are seen.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/image/meta_tags.h>
#include <zel/utils/base64.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/meta_test_support.h"

using meta_test::message_of;
using zel::image::_meta_tag;
using zel::image::_rational;

namespace {

// A serializable object with fixed output, so its tag's data can be compared byte for byte.
class fake_tag_object : public zel::image::_serializable {
public:
    std::string get_type_name() const override { return "rgb24"; }
    // An explicit length of 14 keeps the embedded NUL bytes.
    std::string serialize() const override { return std::string("\0\0\0\2\0\0\0\1abcdef", 14); }
};

// Every byte value 0 to 255 once, to show binary tags keep any byte.
std::string all_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

}  // namespace

TEST(MetaTags, WrittenFormsAreExact) {
    struct form {
        _meta_tag tag;
        const char* type;
        int size;
        std::string data;
    } forms[] = {
        {zel::image::int_to_meta_tag(640), "meta::type::integer", 1, "640\t"},
        {zel::image::int_vector_to_meta_tag({-1, 0, INT_MAX}), "meta::type::integer", 3,
         "-1\t0\t2147483647\t"},
        {zel::image::float_vector_to_meta_tag({1.5f, 2.0f}), "meta::type::float", 2, "1.5\t2\t"},
        {zel::image::float_to_meta_tag(0.08852325f), "meta::type::float", 1, "0.0885232\t"},
        {zel::image::float_to_meta_tag(1e38f), "meta::type::float", 1, "1e+38\t"},
        {zel::image::float_to_meta_tag(1234567.0f), "meta::type::float", 1, "1.23457e+06\t"},
        {zel::image::float_vector_to_meta_tag({}), "meta::type::float", 0, ""},
        {zel::image::rational_to_meta_tag(-28, 10), "meta::type::rational", 1, "-28/10\t"},
        {zel::image::rational_to_meta_tag(_rational{INT32_MIN, UINT32_MAX}), "meta::type::rational", 1,
         "-2147483648/4294967295\t"},
        {zel::image::wstring_to_meta_tag(L"\u20ac\u00e9A"), "meta::type::string", 1,
         "\xe2\x82\xac\xc3\xa9" "A"},
        {zel::image::binary_to_meta_tag("abc"), "meta::type::binary", 1, "YWJj"},
        {zel::image::object_to_meta_tag(fake_tag_object()), "meta::type::object::rgb24", 1,
         zel::utils::base64_encode(fake_tag_object().serialize())},
    };
    // Each tag has the expected type, count and exact data.
    for (const form& f : forms) {
        EXPECT_EQ(f.tag.get_type(), f.type);
        EXPECT_EQ(f.tag.get_size(), f.size) << f.type;
        EXPECT_EQ(f.tag.get_data(), f.data) << f.type;
    }
    // Writing into an existing tag replaces its type, count and data together.
    _meta_tag existing("whatever", 9, "old");
    zel::image::int_to_meta_tag(existing, 480);
    EXPECT_EQ(existing, _meta_tag("meta::type::integer", 1, "480\t"));
}

TEST(MetaTags, EveryFamilyRoundTrips) {
    // Values covering zero, negative zero, a subnormal and a value near the float maximum, each
    // surviving the text form.
    const std::vector<float> floats = {0.0f, -0.0f, 1.5f, -2.25f, 1e-30f, 1e-40f, 3.0e38f, 123456.0f};
    EXPECT_EQ(zel::image::meta_tag_to_float_vector(zel::image::float_vector_to_meta_tag(floats)), floats);
    EXPECT_EQ(zel::image::meta_tag_to_float(zel::image::float_to_meta_tag(0.25f)), 0.25f);
    // Six significant digits are kept.
    EXPECT_FLOAT_EQ(zel::image::meta_tag_to_float(zel::image::float_to_meta_tag(0.08852325f)), 0.0885232f);
    // Infinity and NaN also survive the text form.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(zel::image::meta_tag_to_float(zel::image::float_to_meta_tag(-inf)), -inf);
    EXPECT_TRUE(std::isnan(zel::image::meta_tag_to_float(
        zel::image::float_to_meta_tag(std::numeric_limits<float>::quiet_NaN()))));

    const std::vector<int> ints = {INT_MIN, -1, 0, 7, INT_MAX};
    EXPECT_EQ(zel::image::meta_tag_to_int_vector(zel::image::int_vector_to_meta_tag(ints)), ints);
    EXPECT_EQ(zel::image::meta_tag_to_int(zel::image::int_to_meta_tag(-640)), -640);

    // The extreme numerator and the largest unsigned denominator must be kept exactly.
    const std::vector<_rational> rationals = {{-28, 10}, {INT32_MIN, UINT32_MAX}, {0, 1}};
    _meta_tag rtag;
    // The rational writer object writes a whole vector into one tag, with its count set to the
    // number of values.
    zel::image::_meta_tag_write_rational_impl(rtag).write_vector(rationals);
    EXPECT_EQ(rtag.get_size(), 3);
    EXPECT_EQ(zel::image::new_rational_tag_reader(rtag)->read_vector(), rationals);
    EXPECT_EQ(zel::image::meta_tag_to_rational(zel::image::rational_to_meta_tag(3, 4)), (_rational{3, 4}));

    const std::wstring wide = L"caf\u00e9 \u20ac \U0001F600 <&>";
    EXPECT_EQ(zel::image::meta_tag_to_wstring(zel::image::wstring_to_meta_tag(wide)), wide);
    // The narrow reader gives each character as one Latin-1 byte.
    EXPECT_EQ(zel::image::meta_tag_to_string(zel::image::wstring_to_meta_tag(L"caf\u00e9")), "caf\xe9");
    // An empty string reads back as empty.
    EXPECT_EQ(zel::image::new_string_tag_reader(zel::image::wstring_to_meta_tag(L""))->read_wide(), L"");

    EXPECT_EQ(zel::image::meta_tag_to_binary(zel::image::binary_to_meta_tag(all_bytes())), all_bytes());
    EXPECT_EQ(zel::image::meta_tag_to_binary(zel::image::binary_to_meta_tag("")), "");

    const _meta_tag object = zel::image::object_to_meta_tag(fake_tag_object());
    // The object tag's data is the base64 form of the serialized bytes.
    EXPECT_EQ(zel::utils::base64_decode(object.get_data()), fake_tag_object().serialize());
}

TEST(MetaTags, ReadersAcceptFormattedInputForms) {
    struct accepted {
        _meta_tag tag;
        std::function<bool(const _meta_tag&)> check;
    } cases[] = {
        {_meta_tag("meta::type::float", 1, "  \t1.5junk"),
         [](const _meta_tag& t) { return zel::image::meta_tag_to_float(t) == 1.5f; }},
        {_meta_tag("meta::type::float", 2, "+2 1e+038 extra"),
         [](const _meta_tag& t) {
             // The three-digit exponent is accepted, and text past the count of values is ignored.
             return zel::image::meta_tag_to_float_vector(t) == std::vector<float>{2.0f, 1e38f};
         }},
        {_meta_tag("meta::type::integer", 2, "\n12\t-3 99"),
         [](const _meta_tag& t) {
             // Any whitespace separates values.
             return zel::image::meta_tag_to_int_vector(t) == std::vector<int>{12, -3};
         }},
        {_meta_tag("meta::type::integer", 2, "1-2"),
         [](const _meta_tag& t) {
             // Reading stops at the minus sign, which then begins the next value, so no separator
             // is needed.
             return zel::image::meta_tag_to_int_vector(t) == std::vector<int>{1, -2};
         }},
        {_meta_tag("meta::type::rational", 1, " 5 / 2\t"),
         [](const _meta_tag& t) { return zel::image::meta_tag_to_rational(t) == _rational{5, 2}; }},
    };
    // The data is printed on failure to name the case.
    for (const accepted& c : cases) EXPECT_TRUE(c.check(c.tag)) << c.tag.get_data();
}

TEST(MetaTags, ReadersRefuseBadTagsWithTheirMessages) {
    using reader = std::function<void(const _meta_tag&)>;
    const reader to_float = [](const _meta_tag& t) { zel::image::meta_tag_to_float(t); };
    const reader to_floats = [](const _meta_tag& t) { zel::image::meta_tag_to_float_vector(t); };
    const reader to_int = [](const _meta_tag& t) { zel::image::meta_tag_to_int(t); };
    const reader to_ints = [](const _meta_tag& t) { zel::image::meta_tag_to_int_vector(t); };
    const reader to_rational = [](const _meta_tag& t) { zel::image::meta_tag_to_rational(t); };
    const reader to_rationals = [](const _meta_tag& t) {
        zel::image::new_rational_tag_reader(t)->read_vector();
    };
    const reader to_string = [](const _meta_tag& t) { zel::image::meta_tag_to_string(t); };
    const reader to_wstring = [](const _meta_tag& t) { zel::image::meta_tag_to_wstring(t); };
    const reader to_binary = [](const _meta_tag& t) { zel::image::meta_tag_to_binary(t); };
    const reader to_history = [](const _meta_tag& t) { zel::image::meta_tag_to_history(t); };

    // Each case pairs a reader with a bad tag and the exact message it must fail with.
    struct refusal {
        const char* what;
        reader read;
        _meta_tag tag;
        const char* message;
    } refusals[] = {
        {"wrong type", to_float, zel::image::int_to_meta_tag(1), "Meta tag is not float"},
        {"wrong type", to_int, zel::image::float_to_meta_tag(1), "Meta tag is not integer"},
        {"wrong type", to_rational, zel::image::int_to_meta_tag(1), "Meta tag is not rational"},
        {"wrong type", to_string, zel::image::binary_to_meta_tag("x"), "Meta tag is not string"},
        {"wrong type", to_binary, zel::image::wstring_to_meta_tag(L"x"), "Metatag is not of binary type"},
        {"wrong type", to_history, zel::image::wstring_to_meta_tag(L"x"),
         "Meta tag is not history operations"},
        {"size 0", to_floats, zel::image::float_vector_to_meta_tag({}), "Incorrect size of float metatag"},
        {"size 0", to_ints, zel::image::int_vector_to_meta_tag({}), "Incorrect size of integer metatag"},
        {"size 0", to_rational, _meta_tag("meta::type::rational", 0, "1/2\t"),
         "Incorrect size of rational metatag"},
        {"size 0", to_history, _meta_tag("meta::type::history", 0, "Software a\n"),
         "Incorrect size of history operations metatag"},
        {"negative size", to_float, _meta_tag("meta::type::float", -1, "1\t"),
         "Incorrect size of float metatag"},
        {"negative size", to_ints, _meta_tag("meta::type::integer", INT_MIN, "1\t"),
         "Incorrect size of integer metatag"},
        {"negative size", to_history, _meta_tag("meta::type::history", -2, "x"),
         "Incorrect size of history operations metatag"},
        {"short data", to_ints, _meta_tag("meta::type::integer", 3, "1\t2\t"),
         "Incorrect data of integer metatag"},
        {"short data", to_floats, _meta_tag("meta::type::float", 2, "1\tx\t"),
         "Incorrect data of float metatag"},
        {"short data", to_rationals, _meta_tag("meta::type::rational", 2, "1/2\t"),
         "Incorrect data of rational metatag"},
        {"no number", to_float, _meta_tag("meta::type::float", 1, ""), "Incorrect data of float metatag"},
        {"no number", to_int, _meta_tag("meta::type::integer", 1, "abc"), "Incorrect data of integer metatag"},
        {"out of range", to_int, _meta_tag("meta::type::integer", 1, "2147483648"),
         "Incorrect data of integer metatag"},
        {"out of range", to_float, _meta_tag("meta::type::float", 1, "1e39"),
         "Incorrect data of float metatag"},
        {"oversized size", to_floats, _meta_tag("meta::type::float", INT_MAX, "1\t2\t"),
         "Incorrect data of float metatag"},
        {"oversized size", to_ints, _meta_tag("meta::type::integer", 1 << 30, "1 2 3"),
         "Incorrect data of integer metatag"},
        {"oversized size", to_rationals, _meta_tag("meta::type::rational", 3, "1/2 3/4\t"),
         "Incorrect data of rational metatag"},
        {"bad separator", to_rational, _meta_tag("meta::type::rational", 1, "1:2\t"),
         "Incorrect data of rational metatag"},
        {"missing denominator", to_rational, _meta_tag("meta::type::rational", 1, "1/\t"),
         "Incorrect data of rational metatag"},
        {"negative denominator", to_rational, _meta_tag("meta::type::rational", 1, "1/-2\t"),
         "Incorrect data of rational metatag"},
        {"zero denominator", to_rational, zel::image::rational_to_meta_tag(1, 0),
         "Incorrect data of rational metatag"},
        {"zero denominator", to_rationals, _meta_tag("meta::type::rational", 2, "1/2 3/0"),
         "Incorrect data of rational metatag"},
        {"above Latin-1", to_string, zel::image::wstring_to_meta_tag(L"\u20ac"), "Incorrect Latin1 character"},
        {"bad UTF-8", to_wstring, _meta_tag("meta::type::string", 1, "\xc3"), "Incomplete UTF-8 character"},
        {"bad base64", to_binary, _meta_tag("meta::type::binary", 1, "abc"),
         "Inconsistent base64 stream length"},
    };
    // Failure must leave the tag as it was.
    for (const refusal& r : refusals) {
        const _meta_tag before = r.tag;
        EXPECT_EQ(message_of([&] { r.read(r.tag); }), r.message) << r.what << ": " << r.tag.get_data();
        EXPECT_EQ(r.tag, before);
    }
}

// The type and count are checked when the reader is made, before any read.
TEST(MetaTags, ReaderObjectsCheckAtConstruction) {
    const _meta_tag integer = zel::image::int_to_meta_tag(1);
    EXPECT_EQ(message_of([&] { zel::image::new_float_tag_reader(integer); }), "Meta tag is not float");
    EXPECT_EQ(message_of([&] { zel::image::new_string_tag_reader(integer); }), "Meta tag is not string");
    EXPECT_EQ(message_of([&] { zel::image::new_int_tag_reader(_meta_tag("meta::type::integer", 0, "")); }),
              "Incorrect size of integer metatag");

    // The reader keeps looking at its tag: a change of type is seen by the next read.
    _meta_tag tag = zel::image::float_to_meta_tag(2.0f);
    // The tag must outlive the reader, which keeps looking at it.
    const auto reader = zel::image::new_float_tag_reader(tag);
    EXPECT_EQ(reader->read(), 2.0f);
    // The next read fails because the tag is now an integer.
    zel::image::int_to_meta_tag(tag, 3);
    EXPECT_EQ(message_of([&] { reader->read(); }), "Meta tag is not float");
}

TEST(MetaTags, RationalToFloat) {
    // The expected values are divided in double and narrowed once, so to_float must give that same
    // rounding.
    EXPECT_EQ((_rational{1, 3}).to_float(), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ((_rational{-7, UINT32_MAX}).to_float(), static_cast<float>(-7.0 / 4294967295.0));
    EXPECT_EQ((_rational{INT32_MIN, 1}).to_float(), -2147483648.0f);
    // to_float itself accepts a zero denominator, giving a signed infinity or NaN for 0/0,
    // although the tag readers refuse such values.
    EXPECT_EQ((_rational{5, 0}).to_float(), std::numeric_limits<float>::infinity());
    EXPECT_EQ((_rational{-5, 0}).to_float(), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan((_rational{0, 0}).to_float()));
}
