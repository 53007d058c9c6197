// The working-image stream: exact round trips, agreement with an independent
// reader (tests/data/internal_stream/read_stream.py), and hostile input.
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/image/meta_tags.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/internal_stream_sample.h"
#include "image/working_image_support.h"

// -- allocation watch --
// The largest single heap request made while armed, so the tests can show
// that forged headers never drive a large allocation.
namespace {
// Armed only while an allocation_watch is alive, so allocations made by the test framework or by
// setup code outside a watched block are not counted.
std::atomic<bool> g_watching{false};
// The largest size passed to counted_alloc since the last watch started. It stays 0 if nothing was
// allocated while armed.
std::atomic<std::size_t> g_largest{0};

// Every replaced operator new comes here. It first folds the request into the running maximum,
// then allocates with malloc. A failed malloc throws std::bad_alloc, as operator new must, instead
// of returning null.
void* counted_alloc(std::size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        // On a failed exchange, compare_exchange_weak reloads `seen`, so the loop ends once the
        // stored maximum is at least `size`. For example, with seen 100 and size 300 it stores
        // 300. If another thread stored 500 first, `seen` becomes 500 and the loop stops.
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    // A zero-byte request asks malloc for one byte, so new still returns a distinct non-null
    // pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Scoped arming: the constructor zeroes the maximum and then arms the count, and the destructor
// disarms it. The state is global, so a second watch created inside the first would reset the
// first one's maximum.
class allocation_watch {
public:
    allocation_watch() {
        g_largest = 0;
        g_watching = true;
    }
    ~allocation_watch() { g_watching = false; }
    std::size_t largest() const { return g_largest.load(); }
};
}  // namespace

// These global replacements route every allocation in the test binary, the library's included,
// through counted_alloc. Every delete form must therefore release with std::free to match the
// malloc.
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size and free like the unsized ones.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zel::image;
using zel::_channel;
using working_image_test::bits_of;
using working_image_test::error_of;

// The directory that holds sample.bin and the independent reader's sample_expected.txt.
const std::string k_data_dir = std::string(ZEL_TEST_DATA_DIR) + "/internal_stream/";

// If the file cannot be opened, the EXPECT records a failure, but the function still returns
// whatever was read, so the comparison that follows fails too.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Serialises an image into an in-memory binary stream and checks that the writer left the stream
// good.
std::string stream_of(const _internal_image& image) {
    std::ostringstream out(std::ios::binary);
    write_internal_image(out, image);
    EXPECT_TRUE(out.good());
    return out.str();
}

// Parses a whole stream, header, XML and planes, from an in-memory copy of the bytes.
std::unique_ptr<_internal_image> image_of(const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    return read_internal_image(in);
}

// The parsed image is discarded. Only the error text matters, and it is "none" when the bytes read
// without error.
std::string read_error(const std::string& bytes) {
    return error_of([&] { image_of(bytes); });
}

// Offsets of the stream's sections: after the signature line, after the size
// line, after the length line, after the XML.
struct sections {
    // Each offset is one past the end of its section, so it is also where the next section begins.
    std::size_t signature_end, size_end, length_end, xml_end;
};

// Assumes three newline-terminated header lines, the third holding the XML byte count. For
// example, "3210\n7 5\n812\n" gives signature_end 5, size_end 9, length_end 13 and xml_end 13 +
// 812 = 825.
sections sections_of(const std::string& s) {
    sections out;
    out.signature_end = s.find('\n') + 1;
    out.size_end = s.find('\n', out.signature_end) + 1;
    out.length_end = s.find('\n', out.size_end) + 1;
    const std::size_t length =
        std::stoul(s.substr(out.size_end, out.length_end - out.size_end - 1));
    out.xml_end = out.length_end + length;
    return out;
}

// Replaces the metadata XML of a stream and fixes the length line.
std::string with_xml(const std::string& stream, const std::string& xml,
                     const std::string& size_line = "") {
    // The signature line is copied unchanged. The size line is either kept or replaced by
    // `size_line`. The length line is rewritten from xml.size(), so the planes that follow the old
    // XML still start right after the new XML.
    const sections s = sections_of(stream);
    std::string out = stream.substr(0, s.signature_end);
    out += size_line.empty() ? stream.substr(s.signature_end, s.size_end - s.signature_end)
                             : size_line + "\n";
    out += std::to_string(xml.size()) + "\n" + xml + stream.substr(s.xml_end);
    return out;
}

// Only the XML bytes, without the length line that precedes them.
std::string xml_of(const std::string& stream) {
    const sections s = sections_of(stream);
    return stream.substr(s.length_end, s.xml_end - s.length_end);
}

// Replaces only the first occurrence. If `from` is absent, the test fails and the text comes back
// unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Values are compared as bit patterns, so NaNs, signed zeros and payloads must match exactly. The
// first mismatch stops the comparison, and its plane (0 = B, 1 = e, 2 = f) and flat index are
// reported.
void expect_same_planes(const _internal_image& a, const _internal_image& b) {
    ASSERT_EQ(a.get_width(), b.get_width());
    ASSERT_EQ(a.get_height(), b.get_height());
    const _channel<float>* pa[] = {&a.get_channel_B(), &a.get_channel_e(), &a.get_channel_f()};
    const _channel<float>* pb[] = {&b.get_channel_B(), &b.get_channel_e(), &b.get_channel_f()};
    for (int p = 0; p < 3; ++p)
        for (std::int64_t i = 0; i < pa[p]->size(); ++i)
            ASSERT_EQ(bits_of(pa[p]->data()[i]), bits_of(pb[p]->data()[i]))
                << "plane " << p << " index " << i;
}

}  // namespace

// The writer must reproduce the checked-in file byte for byte, including the XML formatting.
TEST(InternalImageStream, WriterReproducesTheCheckedInSample) {
    const auto image = working_image_test::make_stream_sample();
    EXPECT_EQ(stream_of(*image), read_file(k_data_dir + "sample.bin"));
}

// The checked-in sample read by the library gives what the independent python
// reader printed: size, metadata tags and every plane value bit for bit.
TEST(InternalImageStream, ReaderAgreesWithIndependentReader) {
    // The expected file has lines "size w h", "metadata_length n", "tag block name type size hex"
    // and "plane X". Every other line is a row of hex bit patterns for the current plane.
    const std::string bytes = read_file(k_data_dir + "sample.bin");
    const auto image = image_of(bytes);
    std::istringstream expected(read_file(k_data_dir + "sample_expected.txt"));

    // `plane` and `row` carry over from line to line: a "plane" line selects the channel, and each
    // following value line advances the row.
    std::string word, plane;
    int planes_seen = 0, tags_seen = 0, row = 0;
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream in(line);
        in >> word;
        if (word == "size") {
            int w = 0, h = 0;
            in >> w >> h;
            EXPECT_EQ(image->get_width(), w);
            EXPECT_EQ(image->get_height(), h);
        } else if (word == "metadata_length") {
            std::size_t n = 0;
            in >> n;
            EXPECT_EQ(xml_of(bytes).size(), n);
        } else if (word == "tag") {
            std::string block, name, type, hex;
            int size = 0;
            in >> block >> name >> type >> size >> hex;
            std::string data;
            // Pairs of hex digits become bytes. "-" stands for empty data, and a trailing odd
            // digit is ignored.
            for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                data += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            // The block "internal" selects the image's own tag collection; any other name selects
            // the external block of that name.
            const _meta_collection& tags =
                block == "internal" ? static_cast<const _meta_collection&>(image->get_meta())
                                    : image->get_meta().get_external(block);
            const _meta_tag& tag = tags.get_tag(name);
            EXPECT_EQ(tag.get_type(), type) << name;
            EXPECT_EQ(tag.get_size(), size) << name;
            EXPECT_EQ(tag.get_data(), data) << name;
            ++tags_seen;
        } else if (word == "plane") {
            in >> plane;
            ++planes_seen;
            row = 0;
        } else {
            // Value lines that come before any "plane" line fall through to the f channel, because
            // `plane` is still empty.
            const _channel<float>& channel = plane == "B"   ? image->get_channel_B()
                                             : plane == "e" ? image->get_channel_e()
                                                            : image->get_channel_f();
            std::istringstream values(line);
            std::string hex;
            for (int col = 0; values >> hex; ++col)
                EXPECT_EQ(bits_of(channel[row][col]), std::stoul(hex, nullptr, 16))
                    << plane << " (" << col << ", " << row << ")";
            ++row;
        }
    }
    // The sample holds exactly three planes and five tags. A count that differs means lines were
    // skipped or added.
    EXPECT_EQ(planes_seen, 3);
    EXPECT_EQ(tags_seen, 5);
    EXPECT_FLOAT_EQ(image->get_B0(), 0.18f);
    // The Comment text carries all of XML's special characters, so it checks the escaping in both
    // directions.
    EXPECT_EQ(meta_tag_to_wstring(image->get_meta().get_tag("Comment")),
              L"a <b> & 'c' \"d\"");
}

TEST(InternalImageStream, RoundTripIsByteExact) {
    // Odd sizes (301 x 123) so that no row length is a multiple of a vector width. The fixed seed
    // 7 makes the values the same on each run.
    auto image = working_image_test::new_image(301, 123, 0.37f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.f, 30.f);
    for (_channel<float>* p : {&image->get_channel_B(), &image->get_channel_e(),
                               &image->get_channel_f()})
        for (std::int64_t i = 0; i < p->size(); ++i)
            p->data()[i] = value(random);
    // An entry in an external block, so the round trip also carries a block other than the
    // internal one.
    image->get_meta().get_external_map()["LibRaw"].set_tag("ISO", int_to_meta_tag(100));

    const std::string first = stream_of(*image);
    // The planes follow the XML with no padding: 3 planes x 301 x 123 values x 4 bytes = 444,276
    // bytes.
    ASSERT_EQ(first.size(), sections_of(first).xml_end + 3u * 301 * 123 * 4);
    std::unique_ptr<_internal_image> back;
    {
        // One plane is 301 x 123 x 4 = 148,092 bytes. Seeing a request at least that large shows
        // the watch catches plane buffers, which gives weight to the 64 KiB bound used in the
        // hostile-input tests.
        allocation_watch watch;  // the watch does see the planes
        back = image_of(first);
        EXPECT_GE(watch.largest(), 301u * 123 * 4);
    }
    expect_same_planes(*image, *back);
    EXPECT_EQ(back->get_meta().get_tag_map(), image->get_meta().get_tag_map());
    // Writing the image that was read back must give the first stream again, byte for byte.
    EXPECT_EQ(stream_of(*back), first);

    // Metadata alone, and data after the planes is left alone.
    std::istringstream in(first + "trailing", std::ios::binary);
    const auto meta = read_internal_meta(in);
    EXPECT_EQ(meta->get_width(), 301);
    EXPECT_EQ(meta->get_height(), 123);
    EXPECT_FLOAT_EQ(image_of(first + "trailing")->get_B0(), 0.37f);
}

TEST(InternalImageStream, XmlOverridesHeaderAndMustGiveB0) {
    const std::string sample = read_file(k_data_dir + "sample.bin");
    // Header claims 9 x 9; the XML's 7 x 5 wins and the planes fit that.
    const auto image = image_of(with_xml(sample, xml_of(sample), "9 9"));
    EXPECT_EQ(image->get_width(), 7);
    EXPECT_EQ(image->get_height(), 5);

    // The pattern must match the sample's XML exactly, tab included, or replaced() fails the test.
    const std::string no_b0 = replaced(
        xml_of(sample), "    <tag name=\"NVS::B0\" type=\"meta::type::float\" size=\"1\">0.18\t</tag>\n",
        "");
    // Without its reference brightness the image is no working image: refused
    // where it is read, not by the first operation's check.
    EXPECT_EQ(read_error(with_xml(sample, no_b0)),
              "runtime: Image stream: reference brightness is not a positive number");
}

TEST(InternalImageStream, TruncationAtEverySectionRaises) {
    const std::string sample = read_file(k_data_dir + "sample.bin");
    const sections s = sections_of(sample);
    // One 7 x 5 plane of 4-byte floats is 140 bytes.
    const std::size_t plane = 7 * 5 * 4;
    struct cut {
        std::size_t at;
        const char* error;
    };
    // Cuts shorter than 4 bytes leave the signature incomplete and are refused as an invalid
    // signature. From 4 bytes on, every cut is reported as a failed read, whether it falls on a
    // section boundary, inside the size or length line, inside the XML or inside any plane.
    const cut cuts[] = {
        {0, "runtime: Invalid signature"},
        {3, "runtime: Invalid signature"},
        {4, "runtime: Can't read from stream"},
        {s.signature_end, "runtime: Can't read from stream"},
        {s.signature_end + 2, "runtime: Can't read from stream"},
        {s.size_end, "runtime: Can't read from stream"},
        {s.length_end - 1, "runtime: Can't read from stream"},
        {s.length_end, "runtime: Can't read from stream"},
        {s.length_end + 100, "runtime: Can't read from stream"},
        {s.xml_end - 1, "runtime: Can't read from stream"},
        {s.xml_end, "runtime: Can't read from stream"},
        {s.xml_end + 1, "runtime: Can't read from stream"},
        {s.xml_end + plane, "runtime: Can't read from stream"},
        {s.xml_end + 2 * plane, "runtime: Can't read from stream"},
        {s.xml_end + 2 * plane + 7, "runtime: Can't read from stream"},
        {sample.size() - 1, "runtime: Can't read from stream"},
    };
    // Each truncation is read under its own watch, so a reader that sized its buffers from the
    // header before checking for the data would break the 64 KiB bound.
    for (const cut& c : cuts) {
        allocation_watch watch;
        EXPECT_EQ(read_error(sample.substr(0, c.at)), c.error) << "cut at " << c.at;
        EXPECT_LT(watch.largest(), 64u * 1024) << "cut at " << c.at;
    }
    // The metadata alone is complete from the end of the XML on.
    std::istringstream in(sample.substr(0, s.xml_end), std::ios::binary);
    EXPECT_EQ(read_internal_meta(in)->get_width(), 7);
}

TEST(InternalImageStream, ForgedHeadersRaiseWithoutLargeAllocations) {
    const std::string sample = read_file(k_data_dir + "sample.bin");
    const sections s = sections_of(sample);
    const std::string xml = xml_of(sample);
    // Everything after the length line, that is the original XML followed by the three planes.
    const std::string body = sample.substr(s.length_end);  // XML and planes
    const std::string rest = sample.substr(s.xml_end);     // planes
    // Builds a stream with a valid signature and the given size and length lines, followed by the
    // sample's untouched XML and planes.
    const auto header = [&](const std::string& size, const std::string& length) {
        return "3210\n" + size + "\n" + length + "\n" + body;
    };
    // 1048576 x 2048 is 2^31 pixels with no side over the limit. This case expects a read failure,
    // not a size refusal, while still staying under the 64 KiB bound.
    const std::string big_xml = replaced(
        replaced(xml, ">7\t</tag>", ">1048576\t</tag>"), ">5\t</tag>", ">2048\t</tag>");
    struct forged {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The true XML length, so only the size line is forged in the cases that use it.
    const std::string length = std::to_string(xml.size());
    // Limits the cases show: a side of 1048577 and 100000 x 100000 pixels are refused as too
    // large, while 1048576 passes on to the read. A length of 40 cuts the XML short and is
    // reported as a missing node. Width 0 fails as a failed read.
    const forged cases[] = {
        {"reversed signature", "0123" + sample.substr(4), "runtime: Invalid signature"},
        {"negative width", header("-7 5", length), "runtime: Can't read from stream"},
        {"negative height", header("7 -5", length), "runtime: Can't read from stream"},
        {"width not a number", header("x 5", length), "runtime: Can't read from stream"},
        {"side too long", header("1048577 1", length), "runtime: Image is too large"},
        {"too many pixels", header("100000 100000", length), "runtime: Image is too large"},
        {"width beyond 64 bits", header("99999999999999999999999 5", length),
         "runtime: Can't read from stream"},
        {"negative length", header("7 5", "-1"), "runtime: Can't read from stream"},
        {"length past the end", header("7 5", "99999999999"), "runtime: Can't read from stream"},
        {"length just past the end", header("7 5", std::to_string(body.size() + 1)),
         "runtime: Can't read from stream"},
        {"length short of the XML", header("7 5", "40"), "runtime: Can't find node"},
        {"XML size of 2^31 pixels without the data", with_xml(sample, big_xml),
         "runtime: Can't read from stream"},
        {"XML side too long",
         with_xml(sample, replaced(xml, ">7\t</tag>", ">1048577\t</tag>")),
         "runtime: Image is too large"},
        {"XML width 0", with_xml(sample, replaced(xml, ">7\t</tag>", ">0\t</tag>")),
         "runtime: Can't read from stream"},
        {"XML height negative", with_xml(sample, replaced(xml, ">5\t</tag>", ">-5\t</tag>")),
         "runtime: Can't read from stream"},
        {"XML width not a number", with_xml(sample, replaced(xml, ">7\t</tag>", ">seven\t</tag>")),
         "runtime: Incorrect data of integer metatag"},
        {"XML without meta element", with_xml(sample, "<tag name=\"width\"/>"),
         "runtime: Can't find node"},
    };
    // Each case must give its exact error and stay below 64 KiB for its largest single allocation.
    for (const forged& c : cases) {
        allocation_watch watch;
        EXPECT_EQ(read_error(c.bytes), c.error) << c.what;
        EXPECT_LT(watch.largest(), 64u * 1024) << c.what;
    }
}
