/*
 * Checks the conversions between wide strings and UTF-8, UCS-2, Latin-1, ASCII and the multibyte
 * code page of the C locale. Round-trip tables pair a wide string with its encoded bytes and test
 * both directions. Error tests match the exact message of the runtime error raised for a refused
 * input. The locale test changes LC_CTYPE for the whole process and puts the saved setting back at
 * its end.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/utils/charconv.h>

#include <clocale>
#include <string>

using namespace zel::utils;

namespace {

// Runs f and returns the message of the zel runtime error it throws, or the marker text when
// nothing is thrown. Exceptions of any other type pass through, and gtest then fails the test.
std::string runtime_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(Utf8, EncodesAndDecodesCodePoints) {
    // Each row is checked in both directions, so every pair must be an exact round trip. The last
    // row holds an embedded NUL and is built with an explicit length so that the constructor does
    // not stop at it.
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"A", "\x41"},
        {L"\u00e9", "\xc3\xa9"},
        {L"\u20ac", "\xe2\x82\xac"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {L"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        // The smallest code point of each length.
        {L"\u0080", "\xc2\x80"},
        {L"\u0800", "\xe0\xa0\x80"},
        {L"\U00010000", "\xf0\x90\x80\x80"},
        {L"", ""},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wstring_to_utf8(c.wide), c.utf8);
        EXPECT_EQ(utf8_to_wstring(c.utf8), c.wide);
    }
}

// Each malformed byte sequence must raise a runtime error with exactly the given message. An
// overlong leader, a value above the top code point and a surrogate are all reported as a bad
// leader, not as a bad continuation.
TEST(Utf8, RefusesInvalidInput) {
    const struct {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"\xc3", "Incomplete UTF-8 character"},
        {"\xe2\x82", "Incomplete UTF-8 character"},
        {"\x80", "Incorrect UTF-8 character leader"},
        {"\xff", "Incorrect UTF-8 character leader"},
        {"\xf8\x88\x80\x80\x80", "Incorrect UTF-8 character leader"},
        {"\xf4\x90\x80\x80", "Incorrect UTF-8 character leader"},   // above U+10FFFF
        {"\xed\xa0\x80", "Incorrect UTF-8 character leader"},       // lone surrogate
        {"\xc3\x41", "Incorrect UTF-8 character continuation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime_error_of([&] { utf8_to_wstring(c.bytes); }), c.error);
    // The encoding direction also refuses a lone surrogate and a value past the top code point.
    // Here only the fact of an error is checked, not its text.
    EXPECT_NE(runtime_error_of([] { wstring_to_utf8(std::wstring(1, wchar_t(0xD800))); }), "<no error>");
    EXPECT_NE(runtime_error_of([] { wstring_to_utf8(std::wstring(1, wchar_t(0x110000))); }), "<no error>");
}

// The flag chooses big-endian output, and the writer puts a byte order mark first, even for an
// empty string. On reading, a mark decides the order over the flag, and the flag is used only when
// the mark is absent.
TEST(Ucs2, ByteOrderMarksAndPairs) {
    EXPECT_EQ(wstring_to_ucs2(L"A", false), std::string("\xff\xfe\x41\x00", 4));
    EXPECT_EQ(wstring_to_ucs2(L"A", true), std::string("\xfe\xff\x00\x41", 4));
    EXPECT_EQ(wstring_to_ucs2(L"", true), std::string("\xfe\xff", 2));
    EXPECT_EQ(ucs2_to_wstring(std::string("\xfe\xff\x00\x41", 4), false), L"A");
    EXPECT_EQ(ucs2_to_wstring(std::string("\xff\xfe\x41\x00", 4), true), L"A");
    EXPECT_EQ(ucs2_to_wstring(std::string("\x00\x41", 2), true), L"A");
    EXPECT_EQ(ucs2_to_wstring(std::string("\x41\x00", 2), false), L"A");
    // Above U+FFFF: a surrogate pair on disk, one code point in memory.
    const std::string pair = wstring_to_ucs2(L"\U0001F600", true);
    EXPECT_EQ(pair, std::string("\xfe\xff\xd8\x3d\xde\x00", 6));
    // Called without the flag, the reader takes the byte order from the mark the writer put first.
    EXPECT_EQ(ucs2_to_wstring(pair), L"\U0001F600");
    EXPECT_EQ(ucs2_to_wstring(wstring_to_ucs2(L"x\U0010FFFFy", false)), L"x\U0010FFFFy");
    // An odd byte count cannot hold whole 16-bit units, so it is refused.
    EXPECT_EQ(runtime_error_of([] { ucs2_to_wstring("abc"); }), "Invalid length of UCS-2 string");
}

// Latin-1 maps each byte to the code point of the same value, so narrowing refuses anything above
// 0xFF. ASCII stops at 0x7F.
TEST(Latin1Ascii, RangesAndErrors) {
    EXPECT_EQ(widen_latin1("\xe9\x41"), L"\u00e9A");
    EXPECT_EQ(wstring_to_latin1(L"\u00e9A"), "\xe9\x41");
    EXPECT_EQ(runtime_error_of([] { wstring_to_latin1(L"\u0100"); }), "Incorrect Latin1 character");
    EXPECT_EQ(wstring_to_ascii(L"plain"), "plain");
    EXPECT_EQ(runtime_error_of([] { wstring_to_ascii(L"\u0080"); }), "Incorrect ASCII character");
}

TEST(Locale, ConvertsThroughTheCurrentCodePage) {
    // The name is copied into a string because the pointer setlocale returns may be overwritten by
    // the next setlocale call. A null result falls back to "C".
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(locale_to_wstring("caf\xc3\xa9"), L"caf\u00e9");
    // Bytes the locale cannot decode each turn into one question mark, whether the byte is invalid
    // or a sequence is cut short at the end.
    EXPECT_EQ(locale_to_wstring("a\xff" "b"), L"a?b");
    EXPECT_EQ(locale_to_wstring("a\xc3"), L"a?");
    EXPECT_EQ(wstring_to_locale(L"caf\u00e9"), "caf\xc3\xa9");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // Under the plain C locale, a character outside its code page is written as a question mark.
    EXPECT_EQ(wstring_to_locale(L"a\u20acb"), "a?b");
    std::setlocale(LC_CTYPE, saved.c_str());
}
