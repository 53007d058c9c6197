/*
 * Checks the error family. Each error carries a message, a details text and a location made of the
 * file, a comma and the line. The tests pin the kind hierarchy, the formatted raise helpers that
 * fill the message or the details from an mformat object, the assertion macro, and copying.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <cstring>
#include <string>

namespace {

// Catches the base kind, so it returns the message for every kind in the family.
template <typename F>
std::string error_message_of(F&& f) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        return e.what();
    }
    return "<nothing raised>";
}

}  // namespace

TEST(Errors, CarriesMessageDetailsAndLocation) {
    try {
        zel::raise_runtime_error_with_details("src/x.cpp", 42, "Bad file", "try another");
        // Reaching FAIL means the raise helper returned instead of throwing.
        FAIL();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Bad file");
        EXPECT_STREQ(e.details(), "try another");
        EXPECT_STREQ(e.location(), "src/x.cpp, 42");
    }
}

// Without given details, details is an empty string rather than null. An empty file name still
// yields the comma and the line.
TEST(Errors, DetailsEmptyAndLocationOfEmptyFile) {
    try {
        zel::raise_runtime_error("", 0, "m");
    } catch (const zel::_nvserror& e) {
        ASSERT_NE(e.details(), nullptr);
        EXPECT_STREQ(e.details(), "");
        EXPECT_STREQ(e.location(), ", 0");
    }
}

TEST(Errors, KindsFormTheFamily) {
    // bad argument is a runtime error; not implemented is not.
    EXPECT_THROW(zel::raise_bad_argument(ZEL_HERE, "x"), zel::_nvserror_runtime);
    EXPECT_THROW(zel::raise_not_implemented(ZEL_HERE, "x"), zel::_nvserror_not_implemented);
    // Catching the runtime kind first shows that not implemented lies outside it; the base handler
    // then takes it.
    try {
        zel::raise_not_implemented(ZEL_HERE, "x");
    } catch (const zel::_nvserror_runtime&) {
        FAIL() << "not implemented must not be a runtime error";
    } catch (const zel::_nvserror&) {
    }
    EXPECT_THROW(zel::raise_logic_error(ZEL_HERE, "x"), zel::_nvserror_logic);
    EXPECT_THROW(zel::raise_nvserror(ZEL_HERE, "x"), zel::_nvserror);
    EXPECT_EQ(error_message_of([] { zel::raise_cancelled(); }), "Cancelled by user");
}

// fmt2 fills the details from the format, and fmt3 fills the message. Each {0} placeholder takes
// the value passed in with %.
TEST(Errors, FormattedForms) {
    try {
        zel::raise_runtime_error_fmt2(ZEL_HERE, "msg", zel::utils::mformat("value {0}") % 3);
    } catch (const zel::_nvserror& e) {
        EXPECT_STREQ(e.what(), "msg");
        EXPECT_STREQ(e.details(), "value 3");
    }
    try {
        zel::raise_runtime_error_fmt3(ZEL_HERE, zel::utils::mformat("a{0}") % "b", "d");
    } catch (const zel::_nvserror& e) {
        EXPECT_STREQ(e.what(), "ab");
        EXPECT_STREQ(e.details(), "d");
    }
    try {
        zel::raise_bad_argument_fmt(ZEL_HERE, "bad", zel::utils::mformat("{0}") % 1.5f);
    } catch (const zel::_nvserror_bad_argument& e) {
        EXPECT_STREQ(e.details(), "1.5");
    }
}

// The macro quotes the condition's source text in the message and raises a logic error with empty
// details. Its location names this file.
TEST(Errors, AssertionMessageQuotesTheCondition) {
    const int row = 5;
    try {
        ZEL_ASSERT(row < 3);
        FAIL();
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'row < 3'");
        EXPECT_STREQ(e.details(), "");
        EXPECT_NE(std::strstr(e.location(), "test_errors.cpp, "), nullptr);
    }
    EXPECT_EQ(error_message_of([] { ZEL_ASSERT(false); }), "Assertion 'false'");
}

TEST(Errors, CopyKeepsEverything) {
    // The copied error must keep all three texts, including the location built from the file and
    // line.
    const zel::_nvserror_bad_argument a("m", "d", "f", 7);
    const zel::_nvserror_bad_argument b(a);
    EXPECT_STREQ(b.what(), "m");
    EXPECT_STREQ(b.details(), "d");
    EXPECT_STREQ(b.location(), "f, 7");
}
