/*
 * Tests the image history record: software, version, date and time, and a list of operation texts.
 * Its text form has one line per field, each starting with a fixed prefix, and is read and written
 * through stream operators. Texts are XML-escaped on writing. A record round-trips through plain
 * text, through a metadata tag of the history type, and through the metadata XML, which escapes
 * the text once more. Reading raises a runtime error when a prefix is missing, and a failed read
 * can leave the fields read before the failure changed.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/image/history.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/meta_test_support.h"

using meta_test::message_of;
using meta_test::plain_meta;
using zel::image::_history_operations;

namespace {

std::string text_of(const _history_operations& h) {
    std::ostringstream out;
    out << h;
    return out.str();
}

// Parses a text form with the stream operator. Any error raised while reading propagates to the
// caller.
_history_operations parse(const std::string& text) {
    std::istringstream in(text);
    _history_operations h;
    in >> h;
    return h;
}

void expect_same(const _history_operations& a, const _history_operations& b) {
    EXPECT_EQ(a.software, b.software);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.get_datetime(), b.get_datetime());
    EXPECT_EQ(a.get_operations(), b.get_operations());
}

// The operations mix XML special characters, an already escaped entity and characters beyond
// ASCII, so a round trip shows that escaping is undone exactly once and that non-ASCII text is
// kept.
const _history_operations kRecord(L"Glinmere", L"1.0.2", L"2024-05-01 10:00",
                                  {L"crop & <resize>", L"&lt; literal", L"quote \" and '",
                                   L"caf\u00e9 \u20ac \U0001F600"});

}  // namespace

TEST(HistoryRecord, TextFormLinesInOrder) {
    const _history_operations two(L"Glinmere", L"1.0", L"today", {L"a & b", L"c"});
    // The header lines come in a fixed order, followed by one line per operation. Only the
    // ampersand here needs escaping.
    EXPECT_EQ(text_of(two),
              "Software Glinmere\nVersion 1.0\nDate and time today\n"
              "Operation a &amp; b\nOperation c\n");
    EXPECT_EQ(text_of(_history_operations(L"S", L"V", L"D", {})), "Software S\nVersion V\nDate and time D\n");
    // A default record still writes all three header lines, with empty values.
    EXPECT_EQ(text_of(_history_operations()), "Software \nVersion \nDate and time \n");
}

TEST(HistoryRecord, RoundTripsThroughTextTagAndMetadataXml) {
    expect_same(parse(text_of(kRecord)), kRecord);

    const zel::image::_meta_tag tag = zel::image::history_to_meta_tag(kRecord);
    EXPECT_EQ(tag.get_type(), "meta::type::history");
    // The tag's size equals the number of operations.
    EXPECT_EQ(tag.get_size(), 4);
    expect_same(zel::image::meta_tag_to_history(tag), kRecord);

    plain_meta meta;
    meta.set_tag("History 1", tag);
    std::ostringstream xml;
    meta.write_xml(xml);
    // Escaped twice inside the metadata XML.
    EXPECT_NE(xml.str().find("Operation crop &amp;amp; &amp;lt;resize&amp;gt;"), std::string::npos);
    EXPECT_NE(xml.str().find("Operation &amp;amp;lt; literal"), std::string::npos);
    plain_meta back;
    std::istringstream in(xml.str());
    zel::image::read_meta_xml(in, back);
    expect_same(zel::image::meta_tag_to_history(back.get_tag("History 1")), kRecord);
}

TEST(HistoryRecord, LineBreaksInsideTextsBecomeBlanks) {
    // Each CR or LF becomes one blank, so a CR LF pair gives two blanks. An embedded line feed
    // therefore cannot start a separate Operation line.
    const _history_operations h(L"Soft\r\nware", L"1\n2", L"now\r", {L"one\nOperation injected", L"two"});
    const std::string text = text_of(h);
    EXPECT_EQ(text,
              "Software Soft  ware\nVersion 1 2\nDate and time now \n"
              "Operation one Operation injected\nOperation two\n");
    const _history_operations back = parse(text);
    EXPECT_EQ(back.software, L"Soft  ware");
    ASSERT_EQ(back.get_operations().size(), 2u);
    // The text after the line break stays inside the first operation, so there are still only two
    // operations.
    EXPECT_EQ(back.get_operations()[0], L"one Operation injected");
}

TEST(HistoryRecord, ReadingRules) {
    // The prefix may stand anywhere; the value is everything after its first occurrence.
    const _history_operations h = parse("xx Software A Software B\nVersion \nDate and time t\nabc Operation x");
    EXPECT_EQ(h.software, L"A Software B");
    EXPECT_EQ(h.version, L"");
    ASSERT_EQ(h.get_operations().size(), 1u);  // a last line without line feed still counts
    EXPECT_EQ(h.get_operations()[0], L"x");
    // The empty rest after the final line feed is no operation.
    EXPECT_TRUE(parse("Software a\nVersion b\nDate and time c\n").get_operations().empty());
    // A carriage return stays part of the value.
    EXPECT_EQ(parse("Software a\r\nVersion b\nDate and time c\n").software, L"a\r");
}

TEST(HistoryRecord, MissingPrefixesRaise) {
    // Each text lacks an expected prefix where one is due: the lines are out of order, lines are
    // missing, a prefix is shortened, or an empty line sits among or after the operations.
    const char* broken[] = {
        "",
        "Version 1\nSoftware a\nDate and time c\n",
        "Software a\n",
        "Software a\nVersion b\n",
        "Software a\nVersion b\nDate c\n",
        "Software a\nVersion b\nDate and time c\nOperation x\n\nOperation y\n",
        "Software a\nVersion b\nDate and time c\nOperation x\n\n",
        "Software a\nVersion b\nDate and time c\nOperatio x\n",
    };
    for (const char* text : broken)
        EXPECT_EQ(message_of([&] { parse(text); }), "Can't find substring") << text;

    // The operations are replaced only when every line was read.
    _history_operations h = kRecord;
    std::istringstream in("Software new\nVersion v\nDate and time d\nOperation ok\nbad\n");
    EXPECT_THROW(h.read(in), zel::_nvserror_runtime);
    EXPECT_EQ(h.software, L"new");
    EXPECT_EQ(h.get_operations(), kRecord.get_operations());

    // Texts are decoded as UTF-8, so an incomplete sequence raises the decoder's own error.
    EXPECT_EQ(message_of([] { parse("Software \xc3\nVersion b\nDate and time c\n"); }),
              "Incomplete UTF-8 character");
}

TEST(HistoryRecord, RecordWithoutOperationsIsWrittenButNotReadBack) {
    // A record without operations yields a tag of size zero, which reading refuses. Such a record
    // survives the text form but not the tag.
    const zel::image::_meta_tag tag = zel::image::history_to_meta_tag(_history_operations(L"S", L"V", L"D", {}));
    EXPECT_EQ(tag.get_size(), 0);
    EXPECT_EQ(message_of([&] { zel::image::meta_tag_to_history(tag); }),
              "Incorrect size of history operations metatag");
}
