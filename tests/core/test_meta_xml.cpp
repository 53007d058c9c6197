/*
 * Tests the XML form of image metadata and the tag containers behind it. Each XML test builds a
 * plain_meta, writes it with write_xml through to_xml and reads text back with read_meta_xml
 * through from_xml. The tests check the exact output, round trips, and the escaping of hostile
 * names and values. They check how a read merges into existing metadata, and that malformed or
 * truncated input raises "Can't find node" and leaves the target as it was. Randomly damaged input
 * may raise only _nvserror_runtime. The last tests cover _meta_collection ordering and copying,
 * width and height lookup, and copy_meta_extras.
 */
#include <gtest/gtest.h>
#include <zel/errors.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/meta_test_support.h"

using meta_test::message_of;
using meta_test::plain_meta;
using zel::image::_meta_collection;
using zel::image::_meta_tag;

namespace {

// Captures the whole write_xml output as one string, so a test can compare complete documents or
// search them.
std::string to_xml(const zel::image::_generic_image_meta& meta) {
    std::ostringstream out;
    meta.write_xml(out);
    return out.str();
}

// Reads into an object the caller already owns rather than a fresh one, so tests can see what a
// read merges, replaces or leaves alone.
void from_xml(const std::string& text, zel::image::_generic_image_meta& meta) {
    std::istringstream in(text);
    zel::image::read_meta_xml(in, meta);
}

// Minimal serializable object: the writer builds its type text from get_type_name, which gives
// meta::type::object::rgb24 in the expected document.
class fake_xml_object : public zel::image::_serializable {
public:
    std::string get_type_name() const override { return "rgb24"; }
    // The explicit length of 11 is needed because the literal holds zero bytes, which would
    // otherwise end the string early.
    std::string serialize() const override { return std::string("\0\0\0\1\0\0\0\1\xff\x10\x20", 11); }
};

// A metadata object with one tag of every written kind and two blocks.
plain_meta sample_meta() {
    // Width and height are kept as ordinary integer tags, which is why they appear among the
    // internal tags of the expected output.
    plain_meta meta(640, 480);
    meta.set_tag("NVS::B0", zel::image::float_to_meta_tag(0.5f));
    meta.set_tag("Name", zel::image::wstring_to_meta_tag(L"a<b & 'c' \"d\""));
    // The writer does not know this type, so on output the data is replaced by a placeholder while
    // the type text and size are kept.
    meta.set_tag("Private", _meta_tag("vendor::secret", 2, "xyz"));
    meta.set_tag("Thumbnail", zel::image::object_to_meta_tag(fake_xml_object()));
    meta.get_external_map()["EXIF"].set_tag("FNumber", zel::image::rational_to_meta_tag(28, 10));
    meta.get_external_map()["EXIF"].set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(200));
    meta.get_external_map()["LibRaw"].set_tag("Raw", zel::image::binary_to_meta_tag("\x01\x02"));
    return meta;
}

// Probes for xmllint through the shell. A nonzero status, whether because the tool is absent or
// because no shell is available, makes the lint test skip.
bool have_xmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

}  // namespace

// Pins the exact layout. Tags within a block are in name order, and uppercase sorts first, so
// height and width follow Thumbnail. External blocks are in format order, numeric values end in a
// tab, and the five XML special characters are escaped in text.
TEST(MetaXml, WriterProducesTheDocumentedLines) {
    const std::string expected =
        "<?xml version=\"1.0\"?>\n"
        "<meta>\n"
        "  <internal>\n"
        "    <tag name=\"NVS::B0\" type=\"meta::type::float\" size=\"1\">0.5\t</tag>\n"
        "    <tag name=\"Name\" type=\"meta::type::string\" size=\"1\">"
        "a&lt;b &amp; &apos;c&apos; &quot;d&quot;</tag>\n"
        "    <tag name=\"Private\" type=\"vendor::secret\" size=\"2\">***hidden***</tag>\n"
        "    <tag name=\"Thumbnail\" type=\"meta::type::object::rgb24\" size=\"1\">"
        "AAAAAQAAAAH/ECA=</tag>\n"
        "    <tag name=\"height\" type=\"meta::type::integer\" size=\"1\">480\t</tag>\n"
        "    <tag name=\"width\" type=\"meta::type::integer\" size=\"1\">640\t</tag>\n"
        "  </internal>\n"
        "  <external format=\"EXIF\">\n"
        "    <tag name=\"FNumber\" type=\"meta::type::rational\" size=\"1\">28/10\t</tag>\n"
        "    <tag name=\"ISOSpeedRatings\" type=\"meta::type::integer\" size=\"1\">200\t</tag>\n"
        "  </external>\n"
        "  <external format=\"LibRaw\">\n"
        "    <tag name=\"Raw\" type=\"meta::type::binary\" size=\"1\">AQI=</tag>\n"
        "  </external>\n"
        "</meta>\n";
    EXPECT_EQ(to_xml(sample_meta()), expected);
}

// Reads into a 1x1 object, so a width of 640 and a height of 480 can only come from the document.
TEST(MetaXml, RoundTripKeepsKnownTagsAndHidesOthers) {
    const plain_meta original = sample_meta();
    plain_meta copy(1, 1);
    from_xml(to_xml(original), copy);

    EXPECT_EQ(copy.get_width(), 640);
    EXPECT_EQ(copy.get_height(), 480);
    // Private is left out of this list because its data comes back as the placeholder, not the
    // original text.
    for (const char* name : {"NVS::B0", "Name", "Thumbnail", "width", "height"})
        EXPECT_EQ(copy.get_tag(name), original.get_tag(name)) << name;
    EXPECT_EQ(zel::image::meta_tag_to_wstring(copy.get_tag("Name")), L"a<b & 'c' \"d\"");
    // A private type keeps type and size but loses its data.
    EXPECT_EQ(copy.get_tag("Private"), _meta_tag("vendor::secret", 2, "***hidden***"));
    // Exactly two blocks: the read must not add any block beyond those named in the document.
    ASSERT_EQ(copy.get_external_map().size(), 2u);
    EXPECT_EQ(copy.get_external("EXIF").get_tag_map(), original.get_external("EXIF").get_tag_map());
    EXPECT_EQ(zel::image::meta_tag_to_binary(copy.get_external("LibRaw").get_tag("Raw")), "\x01\x02");
    // The copy writes the same text, since the placeholder written out again is the same
    // placeholder.
    EXPECT_EQ(to_xml(copy), to_xml(original));
}

// Each text gets fresh objects, so one case cannot affect the next. The set covers entity texts, a
// CDATA end, closing tags, control characters and a character outside the basic plane.
TEST(MetaXml, EscapedTextComesBackExactly) {
    // Literal entity texts must survive: "&lt;" is stored as "&amp;lt;".
    const std::wstring texts[] = {L"&lt;", L"&amp;amp;", L"&", L"&&;;", L"<tag>", L"]]>",
                                  L"</meta>", L"tab\there", L"line\nbreak", L"\u00e9\u20ac\U0001F600"};
    for (const std::wstring& text : texts) {
        plain_meta meta;
        meta.set_tag("s", zel::image::wstring_to_meta_tag(text));
        const std::string xml = to_xml(meta);
        plain_meta back;
        from_xml(xml, back);
        EXPECT_EQ(zel::image::meta_tag_to_wstring(back.get_tag("s")), text);
    }
    plain_meta meta;
    meta.set_tag("s", zel::image::wstring_to_meta_tag(L"&lt;"));
    // Checks the stored form directly. Otherwise a writer that skipped escaping and a reader that
    // skipped unescaping could pass the round trip together.
    EXPECT_NE(to_xml(meta).find(">&amp;lt;</tag>"), std::string::npos);
}

// The names go into tag names, external format names and type texts, and the empty name is
// included. Equal maps and the absence of any "evil" key show that no name closed an attribute or
// element early.
TEST(MetaXml, HostileNamesRoundTripAndCannotInjectTags) {
    const std::string names[] = {"a\"b", "x>y", "<tag name=\"evil\" type=\"meta::type::integer\" size=\"1\">",
                                 "q'&amp;", "</internal>", "name=\"x\"", ""};
    plain_meta meta;
    for (const std::string& name : names) {
        meta.set_tag(name, zel::image::int_to_meta_tag(7));
        // A type the writer does not know keeps its (hostile) type text and size.
        meta.get_external_map()[name].set_tag(name, _meta_tag("meta::type::" + name, 1, "***hidden***"));
    }
    // Data of a known type whose text tries to close the tag; it must come back as plain data.
    meta.set_tag("data", _meta_tag("meta::type::float", 1, "</tag><tag name=\"evil\">1"));

    // Starting at 9x9 means the width and height tags must be overwritten from the document for
    // the maps to match.
    plain_meta back(9, 9);
    from_xml(to_xml(meta), back);
    EXPECT_EQ(back.get_tag_map(), meta.get_tag_map());
    EXPECT_EQ(back.get_tag_map().count("evil"), 0u);
    ASSERT_EQ(back.get_external_map().size(), meta.get_external_map().size());
    for (const auto& [format, block] : meta.get_external_map())
        EXPECT_EQ(back.get_external(format).get_tag_map(), block.get_tag_map()) << format;
}

// An outside parser must also accept the output, so the escaping cannot just mirror this library's
// own reader.
TEST(MetaXml, XmllintAcceptsHostileData) {
    if (!have_xmllint()) GTEST_SKIP() << "xmllint not installed";
    plain_meta meta;
    meta.set_tag("n<a>m\"e'&", zel::image::wstring_to_meta_tag(L"<![CDATA[ ]]> <!-- --> &lt; \"'&"));
    meta.set_tag("hist", zel::image::history_to_meta_tag(zel::image::_history_operations(
                             L"Glin<mere>", L"1.0 \"beta\"", L"now & then", {L"crop 'x'", L"&amp;"})));
    meta.set_tag("raw", _meta_tag("meta::type::integer", 1, "1</tag><x>&"));
    meta.get_external_map()["E\"x<i>f&"].set_tag("'", zel::image::float_to_meta_tag(1.0f));

    // mkstemp rewrites the six X characters in place, so the name must be a writable array. The
    // descriptor is closed at once and the file is reopened as a stream.
    char path[] = "/tmp/zel_meta_xmlXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(path, std::ios::binary);
        meta.write_xml(file);
    }
    const std::string command = std::string("xmllint --noout ") + path + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // The file is removed before the status is checked, so it is deleted whatever the outcome.
    std::remove(path);
    EXPECT_EQ(status, 0);
}

// Internal tags are merged one by one. An external block named in the document replaces the
// existing block of that name as a whole, and blocks the document does not name stay.
TEST(MetaXml, ReaderMergesTagsAndReplacesWholeBlocks) {
    plain_meta meta(10, 20);
    meta.set_tag("keep", zel::image::int_to_meta_tag(1));
    meta.set_tag("replace", zel::image::int_to_meta_tag(2));
    meta.get_external_map()["Untouched"].set_tag("u", zel::image::int_to_meta_tag(3));
    meta.get_external_map()["Replaced"].set_tag("old", zel::image::int_to_meta_tag(4));

    plain_meta source(30, 40);
    source.set_tag("replace", zel::image::int_to_meta_tag(5));
    source.get_external_map()["Replaced"].set_tag("new", zel::image::int_to_meta_tag(6));
    source.get_external_map()["Added"].set_tag("a", zel::image::int_to_meta_tag(7));
    from_xml(to_xml(source), meta);

    // Width comes from the source document's width tag, which overwrites the target's 10.
    EXPECT_EQ(meta.get_width(), 30);
    EXPECT_EQ(zel::image::meta_tag_to_int(meta.get_tag("keep")), 1);
    EXPECT_EQ(zel::image::meta_tag_to_int(meta.get_tag("replace")), 5);
    EXPECT_EQ(zel::image::meta_tag_to_int(meta.get_external("Untouched").get_tag("u")), 3);
    EXPECT_EQ(meta.get_external("Replaced").get_tag_map().count("old"), 0u);
    EXPECT_EQ(zel::image::meta_tag_to_int(meta.get_external("Replaced").get_tag("new")), 6);
    EXPECT_EQ(zel::image::meta_tag_to_int(meta.get_external("Added").get_tag("a")), 7);
}

// Every case must still yield tag t with data d; only the size changes with how the size attribute
// parses. A missing size attribute gives 0.
TEST(MetaXml, ReaderAcceptsTheLooseFormsTheFormatAllows) {
    struct loose_case {
        const char* text;
        int expected_size;
    } cases[] = {
        // Text before <meta> is ignored; a missing format gives the empty name.
        {"junk <meta><internal><tag name=\"t\" type=\"x\" size=\"3\">d</tag></internal>"
         "<external><tag name=\"e\" type=\"y\" size=\"1\"></tag></external></meta>",
         3},
        // Size text that is no number, or does not fit an int, gives 0.
        {"<meta><internal><tag name=\"t\" type=\"x\" size=\"abc\">d</tag></internal></meta>", 0},
        {"<meta><internal><tag name=\"t\" type=\"x\" size=\"99999999999\">d</tag></internal></meta>", 0},
        {"<meta><internal><tag name=\"t\" type=\"x\" size=\"-4\">d</tag></internal></meta>", -4},
        {"<meta><internal><tag name=\"t\" type=\"x\" size=\" 12abc\">d</tag></internal></meta>", 12},
        // No line feeds at all, no final line feed.
        {"<meta><internal><tag name=\"t\" type=\"x\">d</tag></internal></meta>", 0},
    };
    for (const loose_case& c : cases) {
        plain_meta meta;
        from_xml(c.text, meta);
        EXPECT_EQ(meta.get_tag("t").get_size(), c.expected_size) << c.text;
        EXPECT_EQ(meta.get_tag("t").get_data(), "d") << c.text;
    }
    // The first case's external element has no format attribute, so its tag lands in the block
    // named by the empty string.
    plain_meta meta;
    from_xml(cases[0].text, meta);
    EXPECT_EQ(meta.get_external("").get_tag("e").get_type(), "y");
    // An empty internal element changes nothing.
    plain_meta empty(5, 6);
    from_xml("<meta><internal></internal></meta>", empty);
    EXPECT_EQ(empty.get_tag_map().size(), 2u);
    EXPECT_EQ(empty.get_width(), 5);
}

// Each input lacks a required element, has unbalanced or out-of-order tags, or breaks an
// attribute, and all must fail with the same message. The target must then write the same text as
// before, so a read may change nothing until the whole document has parsed.
TEST(MetaXml, MalformedDocumentsRaiseCantFindNode) {
    const std::string good_tag = "<tag name=\"a\" type=\"meta::type::integer\" size=\"1\">1</tag>";
    const std::string broken[] = {
        "",
        "<?xml version=\"1.0\"?>\n",
        "<meta></meta>",
        "<meta><internal></meta>",
        "<meta><internal></internal>",
        "</meta><meta><internal></internal>",
        "<meta></internal><internal></meta>",
        "<meta <internal></internal></meta>",
        "<meta><internal " + good_tag + "</internal></meta>",
        "<meta><internal>" + good_tag.substr(0, good_tag.size() - 6) + "</internal></meta>",
        "<meta><internal></tag>" + good_tag + "</internal></meta>",
        "<meta><internal><tag name\"a\" type=\"t\" size=\"1\">1</tag></internal></meta>",
        "<meta><internal><tag name=a type=\"t\" size=\"1\">1</tag></internal></meta>",
        "<meta><internal><tag name=\"a type=\"t size=\"1>1</tag></internal></meta>",
        "<meta><internal><tag name=\"a\"type=\"t\">1</tag></internal></meta>",
        "<meta><internal><tag name=\"a\" type=\"t\" size=\"1\"/></internal></meta>",
        "<meta><internal><tag name=\"a\" type=\"t\" size=\"1\">1<tag name=\"b\" type=\"t\" "
        "size=\"1\">2</tag></internal></meta>",
        "<meta><internal><tag name=\"a\" type=\"t\" size=\"1\"</tag></internal></meta>",
        "<meta><internal><tag name=\"a\" type=\"t\" size=\"1\" =\"\">1</tag></internal></meta>",
        "<meta><internal></internal><external format=\"x\">" + good_tag + "</meta>",
        "<meta><internal></internal></external><external format=\"x\"></meta>",
        "<meta><internal></internal><external format=\"x\">" + good_tag +
            "<external format=\"y\"></external></meta>",
        "<meta><internal></internal><external format=\"x>" + good_tag + "</external></meta>",
        "<meta><internal></internal><external format=\"x\">" + good_tag.substr(1) +
            "</external></meta>",
    };
    for (const std::string& text : broken) {
        plain_meta meta(7, 8);
        const std::string before = to_xml(meta);
        EXPECT_EQ(message_of([&] { from_xml(text, meta); }), "Can't find node") << text;
        EXPECT_EQ(to_xml(meta), before) << "metadata changed by a failed read: " << text;
    }
}

// Cuts the written document at every length. Each prefix that ends before the end of the closing
// meta tag must fail and leave the 1x2 object with its two tags and no blocks.
TEST(MetaXml, EveryTruncationOfAValidDocumentIsRefused) {
    const std::string xml = to_xml(sample_meta());
    // Adding 7, the length of the closing meta tag, gives the first length that holds that whole
    // tag. The only longer prefix tested lacks just the final line feed.
    const std::size_t complete = xml.find("</meta>") + 7;
    for (std::size_t length = 0; length < xml.size(); ++length) {
        plain_meta meta(1, 2);
        const std::string prefix = xml.substr(0, length);
        if (length >= complete) {
            EXPECT_NO_THROW(from_xml(prefix, meta));
            continue;
        }
        EXPECT_EQ(message_of([&] { from_xml(prefix, meta); }), "Can't find node") << length;
        EXPECT_EQ(meta.get_tag_map().size(), 2u);
        EXPECT_TRUE(meta.get_external_map().empty());
    }
}

// Runs 3000 rounds of one to four edits each: overwriting a character, deleting up to 8
// characters, or inserting one of the characters that matter to the parser. Any result passes
// except a different exception or a crash. The fixed seed makes a failing round repeatable.
TEST(MetaXml, RandomlyDamagedDocumentsNeverEscapeAsOtherErrors) {
    const std::string xml = to_xml(sample_meta());
    // Brace initialization adds no terminator, so sizeof counts all 11 entries, including the zero
    // byte as a deliberate edit.
    const char specials[] = {'<', '>', '"', '=', '/', '&', ' ', '\n', 't', 'a', '\0'};
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text = xml;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0: text[at] = specials[rng() % sizeof specials]; break;
                case 1: text.erase(at, 1 + rng() % 8); break;
                default: text.insert(at, 1, specials[rng() % sizeof specials]); break;
            }
            // Keeps the text nonempty, because the next edit picks its position modulo the text's
            // size.
            if (text.empty()) text = "<";
        }
        plain_meta meta;
        try {
            from_xml(text, meta);
        } catch (const zel::_nvserror_runtime&) {
        }
    }
}

// Setting a name that already exists replaces its tag, and the map iterates in name order, so a
// comes first although b was set first.
TEST(MetaCollection, TagsInNameOrderAndMissingTagError) {
    _meta_collection c;
    c.set_tag("b", zel::image::int_to_meta_tag(1));
    c.set_tag("a", zel::image::int_to_meta_tag(2));
    c.set_tag("b", zel::image::int_to_meta_tag(3));
    ASSERT_EQ(c.get_tag_map().size(), 2u);
    EXPECT_EQ(c.get_tag_map().begin()->first, "a");
    EXPECT_EQ(zel::image::meta_tag_to_int(c.get_tag("b")), 3);
    EXPECT_EQ(message_of([&] { c.get_tag("nope"); }), "Non-existent meta tag 'nope' requested");

    // A copy is independent: changing it leaves the source's tag a at 2.
    _meta_collection copy = c;
    copy.set_tag("a", zel::image::int_to_meta_tag(9));
    EXPECT_EQ(zel::image::meta_tag_to_int(c.get_tag("a")), 2);

    // A default tag has the type text "unknown TYPE", size 0 and empty data.
    const _meta_tag fresh;
    EXPECT_EQ(fresh.get_type(), "unknown TYPE");
    EXPECT_EQ(fresh.get_size(), 0);
    EXPECT_EQ(fresh.get_data(), "");
}

// Width and height read the integer tags of those names, whose text for 640 is "640\t".
// get_external throws when the format is absent, while get_external_map()[...] creates an empty
// block.
TEST(GenericImageMeta, WidthHeightAndExternalLookup) {
    plain_meta meta(640, 480);
    EXPECT_EQ(meta.get_width(), 640);
    EXPECT_EQ(meta.get_height(), 480);
    EXPECT_EQ(meta.get_tag("width").get_data(), "640\t");
    EXPECT_EQ(message_of([&] { meta.get_external("EXIF"); }), "Metadata format 'EXIF' not found");
    meta.get_external_map()["EXIF"];
    EXPECT_TRUE(meta.get_external("EXIF").get_tag_map().empty());
    // A float width tag makes get_width fail on its type, and erasing the height tag makes
    // get_height fail on lookup.
    meta.set_tag("width", zel::image::float_to_meta_tag(1.0f));
    EXPECT_EQ(message_of([&] { meta.get_width(); }), "Meta tag is not integer");
    meta.get_tag_map().erase("height");
    EXPECT_EQ(message_of([&] { meta.get_height(); }), "Non-existent meta tag 'height' requested");
}

// NVS::B0 and DPI are copied. Thumbnail keeps the target's value because the source has none.
// Other tags and the target's size are left alone. The source's EXIF block replaces the target's,
// and Mine stays.
TEST(GenericImageMeta, CopyMetaExtrasTakesBlocksAndTheThreeTags) {
    plain_meta source(10, 10);
    source.set_tag("NVS::B0", zel::image::float_to_meta_tag(2.5f));
    source.set_tag("DPI", zel::image::float_to_meta_tag(300.0f));
    source.set_tag("Other", zel::image::int_to_meta_tag(1));
    source.get_external_map()["EXIF"].set_tag("a", zel::image::int_to_meta_tag(1));

    plain_meta target(20, 30);
    target.set_tag("Thumbnail", zel::image::int_to_meta_tag(5));
    target.get_external_map()["EXIF"].set_tag("b", zel::image::int_to_meta_tag(2));
    target.get_external_map()["Mine"].set_tag("c", zel::image::int_to_meta_tag(3));
    zel::image::copy_meta_extras(source, target);

    EXPECT_EQ(target.get_width(), 20);
    EXPECT_EQ(zel::image::meta_tag_to_float(target.get_tag("NVS::B0")), 2.5f);
    EXPECT_EQ(zel::image::meta_tag_to_float(target.get_tag("DPI")), 300.0f);
    EXPECT_EQ(zel::image::meta_tag_to_int(target.get_tag("Thumbnail")), 5);  // source has none
    EXPECT_EQ(target.get_tag_map().count("Other"), 0u);
    EXPECT_EQ(target.get_external("EXIF").get_tag_map(), source.get_external("EXIF").get_tag_map());
    EXPECT_EQ(target.get_external("Mine").get_tag_map().size(), 1u);
}
