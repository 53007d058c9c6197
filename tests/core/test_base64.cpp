/*
 * Checks that base64_encode and base64_decode agree with files written by coreutils and with a few
 * fixed vectors, and that malformed text is refused with a zel::_nvserror_runtime carrying a
 * specific message.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/utils/base64.h>

#include <fstream>
#include <sstream>
#include <string>

using zel::utils::base64_decode;
using zel::utils::base64_encode;

namespace {

// A missing file fails the test through EXPECT_TRUE but still returns an empty string, so the loop
// goes on to the other names.
std::string read_file(const std::string& name) {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/base64/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A text that decodes without error yields "<no error>", so the mismatch shows in EXPECT_EQ's
// output; exceptions of any other type leave the test.
std::string decode_error(const std::string& text) {
    try {
        base64_decode(text);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

// The .b64 files were written by coreutils base64.
TEST(Base64, MatchesCoreutils) {
    // Each name has a raw .bin file and its .b64 text, and both directions are checked against
    // them.
    for (const char* name : {"empty", "one", "two", "three", "zero", "random"}) {
        const std::string bytes = read_file(std::string(name) + ".bin");
        const std::string text = read_file(std::string(name) + ".b64");
        EXPECT_EQ(base64_encode(bytes), text) << name;
        EXPECT_EQ(base64_decode(text), bytes) << name;
    }
}

TEST(Base64, KnownVectors) {
    EXPECT_EQ(base64_encode("abc"), "YWJj");
    EXPECT_EQ(base64_encode(std::string(1, '\0')), "AA==");
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_decode("AA=="), std::string(1, '\0'));
    EXPECT_EQ(base64_decode("YWI="), "ab");
}

// The cases cover a length that is not a multiple of four, "=" anywhere but at the end, and
// characters outside the alphabet, including a trailing newline.
TEST(Base64, RefusesMalformedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"YWJ", "Inconsistent base64 stream length"},
        {"YW=j", "Inconsistent padding in base64 stream"},
        {"YQ==YQ==", "Inconsistent padding in base64 stream"},
        {"YQ==YWJj", "Inconsistent padding in base64 stream"},
        {"=WJj", "Inconsistent padding in base64 stream"},
        {"YW J", "Bad char in base64 alphabet"},
        {"YWJ\n", "Bad char in base64 alphabet"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(decode_error(text), error) << text;
}
