/*
 * Tests mformat and wmformat, template formatters whose {n} slots are filled, in order, by
 * arguments added with operator%, along with the translate helpers. A slot index counts arguments
 * from zero, and unfilled slots stay as written. Single quotes make text literal, and a doubled
 * quote gives one quote. Bad templates throw _nvserror_runtime when the formatter is built. Each %
 * yields a new formatter and leaves its left operand unchanged. The translate tests install a
 * translator, check which domain it receives and the fallback when it throws, then remove it.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <string>

using zel::utils::mformat;
using zel::utils::wmformat;

namespace {

// Builds a formatter only to see whether its constructor rejects the template; the error's details
// must be empty, and its message is returned for comparison.
std::string template_error(const std::string& templ) {
    try {
        mformat f(templ);
        return "<no error>";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.details(), "");
        return e.what();
    }
}

}  // namespace

TEST(Mformat, FillsSlots) {
    struct Case {
        std::string out;
        std::string expected;
    };
    // An index may have leading zeros, so {007} is slot 7 and needs eight arguments, and with
    // fewer it stays as text. Floats print with six significant digits, so 123456789.0f gives
    // 1.23457e+08.
    const Case cases[] = {
        {(mformat("{0} and {0}") % "x").str(), "x and x"},
        {(mformat("{1} before {0}") % "a" % "b").str(), "b before a"},
        {(mformat("only {2}") % "a").str(), "only {2}"},
        {(mformat("only {2}") % "a" % "b" % "c").str(), "only c"},
        {(mformat("{007}") % "a").str(), "{007}"},
        {(mformat("{007}") % 0 % 1 % 2 % 3 % 4 % 5 % 6 % "z").str(), "z"},
        {(mformat("{0} {1}") % true % false).str(), "1 0"},
        {(mformat("{0}|{1}|{2}") % -12 % 7u % 0.1f).str(), "-12|7|0.1"},
        {(mformat("{0}") % 123456789.0f).str(), "1.23457e+08"},
        {(mformat("{0}") % std::string("str")).str(), "str"},
        {(mformat("a } b") % 1).str(), "a } b"},
        {mformat("").str(), ""},
        {mformat("no slots").str(), "no slots"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, c.expected);
}

// A quoted span is literal text and '' gives one quote. An unclosed quote runs to the end of the
// template, while a lone quote at the very end stays as it is.
TEST(Mformat, Quotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"it''s", "it's"},
        {"''{0}''", "'v'"},
        {"'{0}' stays", "{0} stays"},
        {"open 'quoted", "open quoted"},
        {"ends in '", "ends in '"},
        {"'{' brace", "{ brace"},
        {"Can''t find node ''{0}''", "Can't find node 'v'"},
    };
    for (const auto& [templ, expected] : cases) EXPECT_EQ((mformat(templ) % "v").str(), expected) << templ;
}

// Positions count from zero: the closing brace is at 1 in "{}", and the x is at 5 in "ab{12x}".
TEST(Mformat, TemplateErrors) {
    EXPECT_EQ(template_error("{}"), "Template error: empty argument at 1");
    EXPECT_EQ(template_error("ab{12x}"), "Template error: illegal argument index at 5");
    EXPECT_EQ(template_error("ab{12"), "Template error: unfinished argument index");
    EXPECT_EQ(template_error("{"), "Template error: unfinished argument index");
    EXPECT_THROW(wmformat(L"{x}"), zel::_nvserror_runtime);
}

// Because % returns a new formatter, one partial result can be completed twice. Streaming or
// converting it gives the text with its unfilled slots still in place.
TEST(Mformat, FormatterIsAValue) {
    const mformat base("{0}-{1}");
    const mformat one = base % "a";
    EXPECT_EQ(base.str(), "{0}-{1}");
    EXPECT_EQ((one % "b").str(), "a-b");
    EXPECT_EQ((one % "c").str(), "a-c");
    std::ostringstream os;
    os << one;
    EXPECT_EQ(os.str(), "a-{1}");
    const std::string converted = one;
    EXPECT_EQ(converted, "a-{1}");
}

TEST(Mformat, Wide) {
    EXPECT_EQ((wmformat(L"{0} ''{1}''") % std::wstring(L"\u00e9t\u00e9") % 3).str(),
              L"\u00e9t\u00e9 '3'");
}

namespace {

struct upper_translator : zel::utils::_translator_itf {
    std::string last_domain;
    bool fail = false;
    void translate(std::string& out, const std::string& domain, const std::string& message) override {
        last_domain = domain;
        if (fail) throw std::runtime_error("broken catalogue");
        out = "T:" + message;
    }
};

}  // namespace

TEST(Translate, WithoutTranslatorTextsComeBackUnchanged) {
    EXPECT_EQ(zel::utils::translate("zel_core", "Hello"), "Hello");
    EXPECT_EQ(zel::utils::translate_cstr("zel_io", "x"), "x");
    EXPECT_EQ(zel::utils::translate_str("", "y"), "y");
    // The wide form converts the UTF-8 bytes of the message to wide characters.
    EXPECT_EQ(zel::utils::translate_w("zel_core", "caf\xc3\xa9"), L"caf\u00e9");
}

// An empty domain reaches the translator as "global", and a throwing translator makes translate
// return the message unchanged. The translator is cleared at the end so that tests expecting none
// are not affected.
TEST(Translate, DomainsAndFailingTranslator) {
    upper_translator t;
    zel::utils::set_translator(&t);
    EXPECT_EQ(zel::utils::translate("", "m"), "T:m");
    EXPECT_EQ(t.last_domain, "global");
    EXPECT_EQ(zel::utils::translate("zellib_transform", "m"), "T:m");
    EXPECT_EQ(t.last_domain, "zellib_transform");
    t.fail = true;
    EXPECT_EQ(zel::utils::translate("zel_io", "m"), "m");
    zel::utils::set_translator(nullptr);
}
