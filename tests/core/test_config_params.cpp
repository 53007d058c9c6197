/*
 * Tests the parameter map, which stores every value as wide text under a string name and parses it
 * on demand through typed getters. A getter raises a bad-argument error when the text does not
 * parse, and a runtime error naming the parameter when the name is absent. The _or forms return
 * the given fallback in both cases. Setters write fixed text forms that the getters read back
 * exactly. sub_params builds a new map from the names under a dotted prefix, with that prefix
 * removed from each name.
 */
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/errors.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

using zel::_config_params;

namespace {

// Records which of the two caught error kinds a call raised, if any.
enum class kind { ok, runtime, bad_argument };

struct outcome {
    kind k = kind::ok;
    std::string message;
    std::string location;
};

// The bad-argument handler comes first because a bad argument is also a runtime error, and the
// broader handler would otherwise catch it and hide the kind.
template <typename F>
outcome outcome_of(F&& f) {
    try {
        f();
    } catch (const zel::_nvserror_bad_argument& e) {
        return {kind::bad_argument, e.what(), e.location()};
    } catch (const zel::_nvserror_runtime& e) {
        return {kind::runtime, e.what(), e.location()};
    }
    // A default outcome, with kind ok and empty texts, means nothing was thrown.
    return {};
}

}  // namespace

// Each text is read by all four typed getters; the table gives which accept it.
TEST(ConfigParams, TypedGettersParseTheWholeText) {
    struct row {
        std::wstring text;
        bool is_int;
        int int_value;
        bool is_float;
        float float_value;
        bool is_bool;
        bool bool_value;
    };
    // Every integer text also parses as a float. No number parses as a bool: only the exact
    // lowercase words true, yes, false and no do.
    const std::vector<row> rows = {
        {L"42", true, 42, true, 42.0f, false, false},
        {L"-3", true, -3, true, -3.0f, false, false},
        {L"+7", true, 7, true, 7.0f, false, false},
        {L"  12", true, 12, true, 12.0f, false, false},  // leading blanks are skipped
        {L"12 ", false, 0, false, 0, false, false},      // a trailing blank is not
        {L"12px", false, 0, false, 0, false, false},
        {L"1 2", false, 0, false, 0, false, false},
        {L"1.5", false, 0, true, 1.5f, false, false},
        {L"2.5e-3", false, 0, true, 2.5e-3f, false, false},
        {L"-1E+2", false, 0, true, -100.0f, false, false},
        {L".25", false, 0, true, 0.25f, false, false},
        {L"", false, 0, false, 0, false, false},
        {L"abc", false, 0, false, 0, false, false},
        {L"2147483647", true, 2147483647, true, 2147483647.0f, false, false},
        {L"2147483648", false, 0, true, 2147483648.0f, false, false},  // int overflow
        {L"1e39", false, 0, false, 0, false, false},                   // float overflow
        {L"true", false, 0, false, 0, true, true},
        {L"yes", false, 0, false, 0, true, true},
        {L"false", false, 0, false, 0, true, false},
        {L"no", false, 0, false, 0, true, false},
        {L"True", false, 0, false, 0, false, false},
        {L"YES", false, 0, false, 0, false, false},
        {L"1", true, 1, true, 1.0f, false, false},
        {L" true", false, 0, false, 0, false, false},
    };
    for (const row& r : rows) {
        // The trace narrows the text one unit per char, which reads correctly only for ASCII rows
        // like these.
        SCOPED_TRACE(testing::Message() << "text '" << std::string(r.text.begin(), r.text.end()) << "'");
        // A fresh map for each row keeps one row's value out of the next.
        _config_params p;
        p.set("v", r.text);
        EXPECT_EQ(p.get("v"), r.text);

        EXPECT_EQ(p.has_int("v"), r.is_int);
        EXPECT_EQ(p.has_float("v"), r.is_float);
        EXPECT_EQ(p.has_bool("v"), r.is_bool);

        if (r.is_int) {
            EXPECT_EQ(p.get_int("v"), r.int_value);
            EXPECT_EQ(p.get_int_or("v", -99), r.int_value);
        } else {
            const outcome o = outcome_of([&] { p.get_int("v"); });
            EXPECT_EQ(o.k, kind::bad_argument);
            EXPECT_EQ(o.message, "Not integer value");
            // A parse failure carries an empty file and line zero, shown as a comma and 0. A
            // missing name, by contrast, reports a real location.
            EXPECT_EQ(o.location, ", 0");
            EXPECT_EQ(p.get_int_or("v", -99), -99);
        }
        if (r.is_float) {
            EXPECT_EQ(p.get_float("v"), r.float_value);
            EXPECT_EQ(p.get_float_or("v", -9.5f), r.float_value);
        } else {
            const outcome o = outcome_of([&] { p.get_float("v"); });
            EXPECT_EQ(o.k, kind::bad_argument);
            EXPECT_EQ(o.message, "Not float value");
            EXPECT_EQ(o.location, ", 0");
            EXPECT_EQ(p.get_float_or("v", -9.5f), -9.5f);
        }
        if (r.is_bool) {
            EXPECT_EQ(p.get_bool("v"), r.bool_value);
            EXPECT_EQ(p.get_bool_or("v", !r.bool_value), r.bool_value);
        } else {
            const outcome o = outcome_of([&] { p.get_bool("v"); });
            EXPECT_EQ(o.k, kind::bad_argument);
            EXPECT_EQ(o.message, "Not boolean value");
            EXPECT_EQ(o.location, ", 0");
            // When the text does not parse, each fallback comes back unchanged, so the result
            // depends only on the fallback.
            EXPECT_TRUE(p.get_bool_or("v", true));
            EXPECT_FALSE(p.get_bool_or("v", false));
        }
        EXPECT_EQ(p.get("v"), r.text);  // a failed get changes nothing
    }
}

TEST(ConfigParams, MissingNameRaisesRuntimeErrorAndDefaultsApply) {
    _config_params p;
    p.set("present", L"1");
    const std::vector<std::function<void()>> getters = {
        [&] { p.get("absent.name"); },        [&] { p.get_int("absent.name"); },
        [&] { p.get_float("absent.name"); },  [&] { p.get_bool("absent.name"); },
        [&] { p.get_pointer("absent.name"); },
    };
    for (const auto& g : getters) {
        const outcome o = outcome_of(g);
        EXPECT_EQ(o.k, kind::runtime);  // the runtime kind, not bad argument
        EXPECT_EQ(o.message, "Parameter absent.name was not set");
        EXPECT_NE(o.location, ", 0");  // the location of the map's source
    }
    // For an absent name the _or getters return the fallback instead of raising, and get_or
    // returns the stored text when the name is present.
    EXPECT_EQ(p.get_or("absent.name", L"dflt"), L"dflt");
    EXPECT_EQ(p.get_or("present", L"dflt"), L"1");
    EXPECT_EQ(p.get_int_or("absent.name", 5), 5);
    EXPECT_EQ(p.get_float_or("absent.name", 2.5f), 2.5f);
    EXPECT_TRUE(p.get_bool_or("absent.name", true));
    int x = 0;
    EXPECT_EQ(p.get_pointer_or("absent.name", &x), &x);
    EXPECT_FALSE(p.has_int("absent.name"));
    EXPECT_FALSE(p.has_float("absent.name"));
    EXPECT_FALSE(p.has_bool("absent.name"));
    EXPECT_FALSE(p.has("absent.name"));
    EXPECT_TRUE(p.has("present"));
    // The failed reads above never inserted their name, so only the one set entry is counted.
    EXPECT_EQ(p.size(), 1u);
}

TEST(ConfigParams, SetterTextForms) {
    _config_params p;
    p.set_int("neg", -3);
    // The most negative 32-bit integer is written in full and parses back without overflow.
    p.set_int("min", INT32_MIN);
    p.set_bool("t", true);
    p.set_bool("f", false);
    // Floats are written in %g style with ten significant digits and no trailing zeros: 0.5 stays
    // 0.5 and 2^48 switches to exponent form.
    p.set_float("half", 0.5f);
    p.set_float("tenth", 0.1f);
    p.set_float("ten", 10.0f);
    p.set_float("big", 281474976710656.0f);  // 2^48
    p.set_float("third", 1.0f / 3.0f);
    EXPECT_EQ(p.get("neg"), L"-3");
    EXPECT_EQ(p.get_int("neg"), -3);
    EXPECT_EQ(p.get("min"), L"-2147483648");
    EXPECT_EQ(p.get_int("min"), INT32_MIN);
    EXPECT_EQ(p.get("t"), L"true");
    EXPECT_EQ(p.get("f"), L"false");
    EXPECT_EQ(p.get("half"), L"0.5");
    // The float nearest to 0.1, to ten significant digits.
    EXPECT_EQ(p.get("tenth"), L"0.1000000015");
    EXPECT_EQ(p.get("ten"), L"10");
    EXPECT_EQ(p.get("big"), L"2.814749767e+14");
    EXPECT_EQ(p.get("third"), L"0.3333333433");

    // Setting again replaces the value.
    p.set_int("neg", 4);
    EXPECT_EQ(p.get("neg"), L"4");
}

TEST(ConfigParams, SetFloatRoundTripsExactly) {
    const std::vector<float> values = {0.5f,       0.1f,    -0.1f,   1.0f / 3.0f, 123456.789f,
                                       16777217.f, 1e-30f,  FLT_MIN, FLT_MAX,     -FLT_MAX,
                                       1e-40f /* subnormal */,  0.0f,    -2.75e-7f,   FLT_EPSILON};
    // Ten significant digits are more than the nine a float needs, so every value here reads back
    // exactly equal. That includes a subnormal, the extremes and negative values.
    for (float v : values) {
        _config_params p;
        p.set_float("x", v);
        EXPECT_EQ(p.get_float("x"), v) << "value " << v;
    }
    // The text "0.1" and the stored ten-digit form read back as the same float.
    _config_params p;
    p.set("a", L"0.1");
    p.set_float("b", 0.1f);
    EXPECT_NE(p.get("a"), p.get("b"));
    EXPECT_EQ(p.get_float("a"), p.get_float("b"));
}

TEST(ConfigParams, PointerRoundTrip) {
    int target = 0;
    _config_params p;
    p.set_pointer("mask", &target);
    EXPECT_EQ(p.get_pointer("mask"), &target);
    // The address varies from run to run, so only the form of the text is checked: bare lowercase
    // hex digits.
    EXPECT_TRUE(p.get("mask").find_first_not_of(L"0123456789abcdef") == std::wstring::npos)
        << "lowercase hex digits without prefix";
    p.set_pointer("null", nullptr);
    // A null pointer is written as the single digit 0 and reads back as null, not as a parse
    // failure.
    EXPECT_EQ(p.get("null"), L"0");
    EXPECT_EQ(p.get_pointer("null"), nullptr);
    p.set_pointer("fixed", reinterpret_cast<void*>(std::uintptr_t{0xabc123}));
    EXPECT_EQ(p.get("fixed"), L"abc123");

    // Any character outside the hex digits means the text is not a pointer.
    p.set("bad", L"12zz");
    const outcome o = outcome_of([&] { p.get_pointer("bad"); });
    EXPECT_EQ(o.k, kind::bad_argument);
    EXPECT_EQ(o.message, "Not pointer value");
    EXPECT_EQ(o.location, ", 0");
    EXPECT_EQ(p.get_pointer_or("bad", &target), &target);
}

TEST(ConfigParams, SubParamsSelectsByPrefixAndPoint) {
    _config_params p;
    p.set("jpeg.quality", L"90");
    p.set("jpeg.progressive", L"true");
    p.set("jpeg.", L"bare");        // the prefix and its point: an empty name
    p.set("jpeg", L"no point");     // the prefix alone is not selected
    p.set("jpegx.quality", L"1");   // only starts with the letters of the prefix
    p.set("jpeg2000.rate", L"2");
    p.set("tiff.bits", L"16");
    p.set("quality", L"50");

    // The trailing point of the prefix is optional. Both calls select the names that start with
    // the prefix followed by a point and strip that part, so jpeg.quality becomes quality and
    // jpeg. becomes the empty name.
    const _config_params a = p.sub_params("jpeg");
    const _config_params b = p.sub_params("jpeg.");
    EXPECT_EQ(a, b);
    _config_params expected;
    expected.set("quality", L"90");
    expected.set("progressive", L"true");
    expected.set("", L"bare");
    EXPECT_EQ(a, expected);

    // Empty prefix: every entry unchanged.
    EXPECT_EQ(p.sub_params(""), p);
    // No match: empty.
    EXPECT_TRUE(p.sub_params("png").empty());
    // Nested prefixes.
    _config_params q;
    q.set("a.b.c", L"1");
    q.set("a.bc", L"2");
    _config_params nested;
    nested.set("c", L"1");
    // Selection needs the point right after the full prefix, so a.b.c becomes c while a.bc is left
    // out.
    EXPECT_EQ(q.sub_params("a.b"), nested);
}

TEST(ConfigParams, IterationOrderEraseClearAndCopy) {
    _config_params p;
    p.set("b", L"2");
    p.set("B", L"3");
    p.set("a.x", L"1");
    p.set("a", L"0");
    std::vector<std::string> names;
    // Iteration yields name and value pairs in key byte order, so uppercase names come first.
    for (const auto& [name, value] : p) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a.x", "b"}));  // byte order

    // The copy is taken before the erase, so it must still hold all four entries.
    _config_params copy = p;
    // erase reports whether it removed an entry, so erasing the same name a second time returns
    // false.
    EXPECT_TRUE(p.erase("a"));
    EXPECT_FALSE(p.erase("a"));
    EXPECT_FALSE(p.has("a"));
    EXPECT_TRUE(copy.has("a"));  // copies are independent
    p.clear();
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(copy.size(), 4u);
}
