/*
 * Exercises the TIFF container model on its own. Directories of typed tags are built in memory,
 * serialised through _writer, compared byte for byte with layouts spelled out by tiff_bytes, and
 * parsed back with _tifffile. Hand-made malformed files, including forged counts and overlapping
 * values, must be refused with exact messages rather than exhausting memory or time. The output
 * cursor is pushed to the 32-bit offset limit on a stream that stores nothing. The last test
 * cross-checks the model against tiffinfo and tiffdump on files written by the model and by
 * libtiff's own tools.
 */
#include <gtest/gtest.h>

#include "io/runtime_message.h"
#include "io/shell_command.h"
#include "io/temp_dir.h"
#include "io/tiff_fixtures.h"

#include <zel/errors.h>
#include <zel/io/tiff/ifd.h>
#include <zel/task_controller.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zel_test;
using namespace zel::io::tiff;
using zel::io::basic_types::_writer;

namespace {

// Creates a tag of type T with the given number and TIFF field type, hands it to the directory and
// returns the pointer add_tag gives back, so the caller can fill its values afterwards.
template <typename T>
T* add(_ifd& ifd, std::uint32_t id, int type) {
    return static_cast<T*>(ifd.add_tag(std::make_unique<T>(id, type)));
}

// Serialises the whole file into memory; big selects the writer's byte order, matching the
// tiff_bytes{true} layouts of the big-endian cases.
std::string write_file_bytes(_wtifffile& file, bool big) {
    std::ostringstream out;
    _writer w(out, big);
    file.write(w);
    return out.str();
}

// Spaced hex text of every byte, so a failed comparison shows where the layouts first differ; the
// four-byte buffer holds two digits, a space and the terminator.
std::string hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    return out;
}

// One directory entry as tiffdump prints it: tag, type, count and the
// printed values.
struct dumped_entry {
    unsigned tag, type;
    std::uint64_t count;
    std::string values;
};

// Directories start at each "Directory N:" line; entry lines seen before the first header are
// dropped, because an entry is kept only once dirs is non-empty.
std::vector<std::vector<dumped_entry>> tiffdump(const std::string& path) {
    std::vector<std::vector<dumped_entry>> dirs;
    std::istringstream in(run("tiffdump " + path));
    const std::regex dir_line("^Directory \\d+:.*");
    // An entry line ends in "(tag) typename (type) count<values>"; the four groups become tag,
    // type, count and the raw value text.
    const std::regex entry_line("^.* \\((\\d+)\\) \\S+ \\((\\d+)\\) (\\d+)<(.*)>$");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, dir_line)) dirs.emplace_back();
        else if (!dirs.empty() && std::regex_match(line, m, entry_line))
            dirs.back().push_back({unsigned(std::stoul(m[1])), unsigned(std::stoul(m[2])), std::stoull(m[3]), m[4]});
    }
    return dirs;
}

// Our model's values of one tag printed as tiffdump prints them (integer and
// text families; rationals and floats are compared as numbers).
void expect_same_values(const _tagbase& tag, const dumped_entry& d) {
    std::vector<double> printed;
    // ASCII and UNDEFINED values are text, so only the other families are split into
    // whitespace-separated numbers.
    if (tag.type != TYPE_ASCII && tag.type != TYPE_UNDEFINED) {
        std::istringstream values(d.values);
        double v;
        while (values >> v) printed.push_back(v);
    }
    switch (tag.type) {
    case TYPE_BYTE: case TYPE_SHORT: case TYPE_LONG: {
        const auto& ours = tag.as_unsigned();
        ASSERT_EQ(printed.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(printed[i], ours[i]);
        break;
    }
    case TYPE_RATIONAL: case TYPE_SRATIONAL: {
        const auto& ours = tag.as_rational();
        ASSERT_EQ(printed.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_NEAR(printed[i], ours[i].sign * double(ours[i].numerator) / ours[i].denominator, 1e-4);
        break;
    }
    case TYPE_ASCII: {
        std::string joined;
        // tiffdump prints each string's terminating NUL as the two characters backslash and zero,
        // so the expected text spells them out after every string.
        for (const auto& s : tag.as_string()) joined += s + "\\0";
        EXPECT_EQ(d.values, joined);
        break;
    }
    // Floats, signed integers and undefined data get only the number, type and count checks done
    // by the caller.
    default: break;
    }
}

// Directories pair up in file order, and within one directory the model's tags are walked in
// tags() order against the dump's entries in file order, so the pairing holds only while tags()
// yields numbers in the order the file lists them.
void expect_model_matches_dump(const _ifdlist& ifds, const std::vector<std::vector<dumped_entry>>& dump) {
    ASSERT_EQ(ifds.size(), dump.size());
    for (std::size_t i = 0; i < ifds.size(); ++i) {
        const auto& tags = ifds[i]->tags();
        ASSERT_EQ(tags.size(), dump[i].size()) << "directory " << i;
        std::size_t k = 0;
        for (const auto& [number, tag] : tags) {
            const dumped_entry& d = dump[i][k++];
            SCOPED_TRACE(number);
            EXPECT_EQ(number, d.tag);
            EXPECT_EQ(unsigned(tag->type), d.type);
            EXPECT_EQ(tag->count(), d.count);
            expect_same_values(*tag, d);
        }
    }
}

}  // namespace

TEST(TiffContainer, WrittenBytesAreExact) {
    struct layout_case {
        std::string name;
        bool big;
        std::function<void(_wtifffile&)> fill;
        std::string expect;
    };
    // Value blocks that do not fit the four-byte field go after the directory and are padded to a
    // multiple of four bytes; each expected layout spells out every byte.
    const std::vector<layout_case> cases = {
        {"two shorts, big-endian, added out of order", true,
         [](_wtifffile& f) {
             auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
             // Added as 257 before 256, yet the expected bytes list 256 first: entries are written
             // in ascending tag order.
             add<_tag_uint>(d, 257, TYPE_SHORT)->as_unsigned().push_back(50);
             add<_tag_uint>(d, 256, TYPE_SHORT)->as_unsigned().push_back(100);
         },
         tiff_bytes{true}.header(8).u16(2).short_entry(256, 100).short_entry(257, 50).u32(0).data},
        {"a rational lies right after the directory", false,
         [](_wtifffile& f) {
             auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
             // Header 8 + count 2 + one entry 12 + next offset 4 = 26, so the eight-byte rational
             // sits at 26.
             add<_tag_rational>(d, 282, TYPE_RATIONAL)->as_rational().emplace_back(72u, 1u);
         },
         tiff_bytes{}.header(8).u16(1).entry(282, 5, 1, 26).u32(0).u32(72).u32(1).data},
        {"three shorts go out of line with two bytes of padding", false,
         [](_wtifffile& f) {
             auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
             // Three SHORTs take 6 bytes, more than the value field, so they go out of line at 26
             // and two zero bytes round the block up to 8.
             auto& v = add<_tag_uint>(d, 258, TYPE_SHORT)->as_unsigned();
             v = {8, 16, 32};
         },
         tiff_bytes{}.header(8).u16(1).entry(258, 3, 3, 26).u32(0).u16(8).u16(16).u16(32).u16(0).data},
        {"strings, signed rationals, type 13, count 0", true,
         [](_wtifffile& f) {
             auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
             add<_tag_string>(d, 270, TYPE_ASCII)->as_string() = {"PQ", "RS"};
             // Sign and magnitude become two's complement: -1 with 3/4 is written as the pattern
             // of -3 over 4, and -1 with 0x80000000 gives the pattern of -2^31, the one negative
             // magnitude past 2^31 - 1 that still fits.
             add<_tag_rational>(d, 37380, TYPE_SRATIONAL)->as_rational() = {{-1, 3u, 4u}, {-1, 0x80000000u, 1u}};
             add<_tag_undefined>(d, 50000, TYPE_OTHER)->as_undefined() = "ab";
             // A tag with no values is still written, with count 0 and a zero value field; the
             // two-byte TYPE_OTHER value above stays inline, padded with zeros.
             add<_tag_int>(d, 50001, TYPE_SSHORT);
         },
         tiff_bytes{true}.header(8).u16(4)
             .entry(270, 2, 6, 62).entry(37380, 10, 2, 70).u16(50000).u16(13).u32(2).raw("ab").u16(0)
             .entry(50001, 8, 0, 0).u32(0)
             .raw(std::string("PQ\0RS\0", 6)).u16(0).u32(0xFFFFFFFDu).u32(4).u32(0x80000000u).u32(1).data},
        {"a chain of three", false,
         [](_wtifffile& f) {
             // Each one-entry directory takes 2 + 12 + 4 = 18 bytes, so the chain links 8 to 26 to
             // 44, and the last one ends with next offset 0.
             for (unsigned i = 0; i < 3; ++i) {
                 auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
                 add<_tag_uint>(d, 254, TYPE_LONG)->as_unsigned().push_back(i);
             }
         },
         tiff_bytes{}.header(8).u16(1).entry(254, 4, 1, 0).u32(26)
             .pad_to(26).u16(1).entry(254, 4, 1, 1).u32(44)
             .pad_to(44).u16(1).entry(254, 4, 1, 2).u32(0).data},
        {"a strip of five bytes is padded to eight", false,
         [](_wtifffile& f) {
             auto& d = *f.get_ifds().emplace_back(std::make_unique<_ifd>());
             auto* offsets = add<_tag_uint>(d, 273, TYPE_LONG);
             auto* counts = add<_tag_uint>(d, 279, TYPE_LONG);
             // The written directory has only the two entries 273 and 279; the writer fills them
             // with the strips' offsets 38 and 46 and lengths 5 and 3.
             auto* strips = static_cast<_tag_striped_data*>(
                 d.add_tag(std::make_unique<_tag_striped_data>(offsets, counts)));
             strips->as_string() = {"12345", "678"};
         },
         // Directory at 8 (2 entries: 30 bytes), strips at 38 and 46, then
         // the two 2-value arrays.
         tiff_bytes{}.header(8).u16(2).entry(273, 4, 2, 50).entry(279, 4, 2, 58).u32(0)
             .raw("12345").u8(0).u16(0).raw("678").u8(0).u32(38).u32(46).u32(5).u32(3).data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _wtifffile file;
        c.fill(file);
        const std::string bytes = write_file_bytes(file, c.big);
        EXPECT_EQ(hex(bytes), hex(c.expect));

        // And our reader gives the same model back.
        std::istringstream in(bytes);
        _tifffile back(in);
        ASSERT_EQ(back.get_ifds().size(), file.get_ifds().size());
        for (std::size_t i = 0; i < file.get_ifds().size(); ++i)
            EXPECT_EQ(back.get_ifds()[i]->tags().size(), file.get_ifds()[i]->tags().size());
    }
}

TEST(TiffContainer, ReadValuesAndAccessors) {
    // One directory: ASCII without terminator, ASCII split, SRATIONALs, type
    // 0 and 14, two SHORTs.
    tiff_bytes b;
    // Seven entries end the directory at 8 + 2 + 84 + 4 = 98, where the out-of-line values begin.
    b.header(8).u16(7)
        .entry(269, 2, 3, 0).entry(270, 2, 6, 98)
        .entry(300, 3, 2, 0)
        .entry(37380, 10, 3, 104)
        .u16(50000).u16(0).u32(3).raw("xyz").u8(0)
        .u16(50001).u16(14).u32(5).u32(128)
        .entry(50002, 4, 0, 0)
        .u32(0);
    // Inline ASCII "PQR" for 269.
    b.data.replace(8 + 2 + 8, 3, "PQR");
    b.data.replace(8 + 2 + 24 + 8, 4, std::string("\x01\x00\x02\x00", 4));  // 300: SHORT 1, 2
    // Six string bytes at 98 are followed by two pad bytes, which puts the three SRATIONALs at 104
    // and the type-14 value at 104 + 24 = 128.
    b.pad_to(98).raw(std::string("PQ\0RS\0", 6));
    // Three raw pairs: -3/4, 3/-4 and -2^31/1; the first two both read back as sign -1 with 3 over
    // 4.
    b.u32(0xFFFFFFFDu).u32(4).u32(3).u32(0xFFFFFFFCu).u32(0x80000000u).u32(1);
    b.pad_to(128).raw("hello");

    std::istringstream in(b.data);
    _tifffile file(in);
    const _ifd& d = *file.get_ifds().at(0);
    // The inline ASCII "PQR" has count 3 and no NUL, and only "PQ" comes back: the final byte of
    // the count is dropped as if it were the terminator.
    EXPECT_EQ(d.get_tag(269).as_string(), std::vector<std::string>{"PQ"});
    EXPECT_EQ(d.get_tag(270).as_string(), (std::vector<std::string>{"PQ", "RS"}));
    EXPECT_EQ(d.get_tag(270).count(), 6u);
    EXPECT_EQ(d.get_tag(270).offset, 98u);
    EXPECT_EQ(d.get_tag(269).offset, 8u + 2 + 8);  // the entry's own value field
    // Offset is the file position of the values, which for inline data is the entry's own value
    // field.
    EXPECT_EQ(d.get_tag(37380).as_rational(),
              (std::vector<_rational>{{-1, 3u, 4u}, {-1, 3u, 4u}, {-1, 0x80000000u, 1u}}));
    EXPECT_EQ(d.get_tag(50000).type, TYPE_OTHER);
    EXPECT_EQ(d.get_tag(50000).as_undefined(), "xyz");
    EXPECT_EQ(d.get_tag(50001).type, TYPE_OTHER);
    EXPECT_EQ(d.get_tag(50001).as_undefined(), "hello");
    // A LONG entry with count 0 reads as an empty value list, not as an error.
    EXPECT_TRUE(d.get_tag(50002).as_unsigned().empty());

    // get_uint without a default throws for a missing tag or one with several values.
    EXPECT_EQ(runtime_message([&] { d.get_uint(300); }), "Tag has multiple values");
    // With a default, get_uint returns the default instead of throwing, both for the two-valued
    // SHORT and for the string tag.
    EXPECT_EQ(d.get_uint(300, 7), 7u);
    EXPECT_EQ(d.get_uint(270, 9), 9u);
    EXPECT_EQ(d.get_uint(999, 5), 5u);
    EXPECT_EQ(runtime_message([&] { d.get_uint(999); }), "Tag 999 is not found");
    EXPECT_EQ(runtime_message([&] { d.get_tag(270).as_unsigned(); }), "Tag is not of unsigned type");
    EXPECT_EQ(runtime_message([&] { d.get_tag(300).as_float(); }), "Tag is not of float type");
    EXPECT_EQ(runtime_message([&] { d.get_tag(37380).as_ifdlist(); }), "Tag is not of ifdlist type");
    // A tag class refuses, at construction, a field type outside its family.
    EXPECT_EQ(runtime_message([] { _tag_uint(1, TYPE_SLONG); }), "This tag can be unsigned type only");
    EXPECT_EQ(runtime_message([] { _tag_string(1, TYPE_BYTE); }), "This tag can be string type only");

    // Written back: the SRATIONAL keeps its signs, type 13 stays 13.
    _wtifffile out;
    auto& copy = *out.get_ifds().emplace_back(std::make_unique<_ifd>());
    add<_tag_rational>(copy, 37380, TYPE_SRATIONAL)->as_rational() = d.get_tag(37380).as_rational();
    add<_tag_undefined>(copy, 50001, TYPE_OTHER)->as_undefined() = "hello";
    add<_tag_uint>(copy, 256, TYPE_SHORT)->as_unsigned().push_back(1);
    add<_tag_uint>(copy, 256, TYPE_SHORT)->as_unsigned().push_back(2);  // replaces
    std::istringstream again(write_file_bytes(out, false));
    _tifffile reread(again);
    const _ifd& r = *reread.get_ifds().at(0);
    // The second add of 256 replaced the first, so three tags remain, and the reread value is 2.
    EXPECT_EQ(r.tags().size(), 3u);
    EXPECT_EQ(r.get_uint(256), 2u);
    EXPECT_EQ(r.get_tag(50001).type, TYPE_OTHER);
    // The negative rationals survive write and reread unchanged.
    EXPECT_EQ(r.get_tag(37380).as_rational(), d.get_tag(37380).as_rational());
}

TEST(TiffContainer, SubDirectoriesAreWrittenAndLoadedOnce) {
    _wtifffile file;
    auto& main_dir = *file.get_ifds().emplace_back(std::make_unique<_ifd>());
    add<_tag_uint>(main_dir, 256, TYPE_LONG)->as_unsigned().push_back(7);
    auto* offsets = add<_tag_uint>(main_dir, 330, TYPE_LONG);
    // The sub-directory tag is tied to the offsets tag 330, which the writer fills with the
    // sub-directories' file positions.
    auto* subs = static_cast<_tag_ifds*>(main_dir.add_tag(std::make_unique<_tag_ifds>(offsets)));
    for (unsigned i = 0; i < 2; ++i) {
        auto list = std::make_unique<_ifdlist>();
        auto& d = *list->emplace_back(std::make_unique<_ifd>());
        add<_tag_uint>(d, 256, TYPE_LONG)->as_unsigned().push_back(100 + i);
        subs->as_ifdlist().push_back(std::move(list));
    }
    const std::string bytes = write_file_bytes(file, true);
    std::istringstream in(bytes);
    _tifffile back(in);
    _tagbase& tag = back.get_ifds().at(0)->get_tag(330);
    // On reading, 330 holds only the two offsets; read_ifdlists loads the directories they point
    // to through the file's reader.
    EXPECT_EQ(tag.as_unsigned().size(), 2u);
    tag.read_ifdlists(back.get_reader());
    tag.read_ifdlists(back.get_reader());  // a second call loads nothing
    ASSERT_EQ(tag.as_ifdlist().size(), 2u);
    EXPECT_EQ(tag.as_ifdlist()[1]->at(0)->get_uint(256), 101u);
}

TEST(TiffContainer, RefusalsOfMalformedFiles) {
    struct refusal_case {
        std::string name;
        std::string bytes;
        std::string expect;
    };
    auto le = [] { return tiff_bytes{}; };
    // A one-entry directory to append after each header; on its own it is a sound file body.
    const std::string one_entry_dir = le().u16(1).short_entry(256, 1).u32(0).data;
    // The forged counts wrap a 32-bit byte size: 2 x 0x80000000 is 2^32, 8 x 0x20000001 is 2^32 +
    // 8, and 0xFFFFFFFF bytes of ASCII run far past a 100-byte file. Each must still end in the
    // past-the-end refusal. An offset of 4 or 0 lies inside the 8-byte header, so it counts as out
    // of range.
    const std::vector<refusal_case> cases = {
        {"byte order mark", "XX*\0\x08\0\0\0", "File is not TIFF (illegal byte order marker)"},
        {"signature", le().raw("II").u16(43).u32(8).data + one_entry_dir, "File is not TIFF (invalid signature)"},
        {"first directory at 4", le().header(4).data + one_entry_dir, "Malformed TIFF file (0ifd offset out of range)"},
        {"first directory at 0", le().header(0).data + one_entry_dir, "Malformed TIFF file (0ifd offset out of range)"},
        {"first directory past the end", le().header(1000).data + one_entry_dir,
         "Malformed TIFF file (0ifd offset out of range)"},
        {"empty directory", le().header(8).u16(0).u32(0).data, "Wrong TIFF IFD (tag count == 0)"},
        {"entries past the end", le().header(8).u16(3).short_entry(256, 1).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"self loop", le().header(8).u16(1).short_entry(256, 1).u32(8).data, "Malformed TIFF file (IFD loop)"},
        {"A to B to A", le().header(8).u16(1).short_entry(256, 1).u32(26).u16(1).short_entry(256, 2).u32(8).data,
         "Malformed TIFF file (IFD loop)"},
        {"SHORT x 0x80000000", le().header(8).u16(1).entry(256, 3, 0x80000000u, 26).u32(0).pad_to(100).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"DOUBLE x 0x20000001", le().header(8).u16(1).entry(256, 12, 0x20000001u, 26).u32(0).pad_to(100).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"ASCII x 0xFFFFFFFF", le().header(8).u16(1).entry(270, 2, 0xFFFFFFFFu, 26).u32(0).pad_to(100).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"value offset past the end", le().header(8).u16(1).entry(270, 2, 8, 96).u32(0).pad_to(100).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"next directory past the end", le().header(8).u16(1).short_entry(256, 1).u32(5000).data,
         "Truncated or malformed TIFF file (data past the end of the file)"},
        {"truncated header", "II*", "Can't read data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        EXPECT_EQ(runtime_message([&] { _tifffile file(in); }), c.expect);
    }

    // Strips: mismatched tag lengths, a strip outside the file.
    tiff_bytes b;
    // StripOffsets has two values at 38 (8 + 2 + 24 + 4), pointing at 50 and 60, and
    // StripByteCounts has one inline value, 4; the file is padded to 64 bytes.
    b.header(8).u16(2).entry(273, 4, 2, 38).entry(279, 4, 1, 4).u32(0).u32(50).u32(60).pad_to(64);
    std::istringstream in(b.data);
    _tifffile file(in);
    auto& d = *file.get_ifds().at(0);
    auto* offs = static_cast<_tag_uint*>(&d.get_tag(273));
    auto* counts = static_cast<_tag_uint*>(&d.get_tag(279));
    EXPECT_EQ(runtime_message([&] { _tag_striped_data(file.get_reader(), offs, counts); }),
              "StripOffsets and StripByteCount length mismatch");
    // The counts now pair up, but the second strip runs from 60 to 65, one byte past the 64-byte
    // file.
    counts->as_unsigned() = {4, 5};
    EXPECT_EQ(runtime_message([&] { _tag_striped_data(file.get_reader(), offs, counts); }),
              "Truncated or malformed TIFF file (data past the end of the file)");
    // With 4 and 4 the second strip ends exactly at 64, which is accepted.
    counts->as_unsigned() = {4, 4};
    EXPECT_EQ(_tag_striped_data(file.get_reader(), offs, counts).as_string().size(), 2u);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit a forged count must fail with the message,
// not with an allocation failure (the sanitizer build catches oversized
// allocations on its own).
TEST(TiffContainer, ForgedCountsAllocateNothingUnderAnAddressSpaceLimit) {
    // The address-space limit is set in a child process so the test runner keeps its own, and the
    // child reports the number of wrong outcomes as its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A 1 GiB limit for both the soft and hard cap.
        rlimit lim{std::uint64_t(1) << 30, std::uint64_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &lim);
        int failures = 0;
        // Count 0x3FFFFFFF of SHORT, DOUBLE, ASCII, UNDEFINED and LONG would need from about 1 GiB
        // up to about 8 GiB, all at or over the limit, from a 100-byte file.
        for (std::uint32_t type : {3u, 12u, 2u, 7u, 4u}) {
            tiff_bytes b;
            b.header(8).u16(1).entry(300, type, 0x3FFFFFFFu, 26).u32(0).pad_to(100);
            std::istringstream in(b.data);
            try {
                _tifffile file(in);
                ++failures;
            } catch (const zel::_nvserror_runtime& e) {
                if (std::string(e.what()) != "Truncated or malformed TIFF file (data past the end of the file)") ++failures;
            } catch (...) {
                ++failures;
            }
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal, for example by an allocation failure that aborts, does not count
    // as exited and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(TiffContainer, OverlappingValuesExhaustTheBudget) {
    // 2000 entries all pointing at the same 4000-byte value: 8 MB of reads
    // from a 28 KB file.
    tiff_bytes b;
    const unsigned n = 2000;
    // For n = 2000 the directory ends at 8 + 2 + 24000 + 4 = 24014, where the one shared value
    // begins.
    const std::uint32_t value_at = 8 + 2 + 12 * n + 4;
    b.header(8).u16(n);
    for (unsigned i = 0; i < n; ++i) b.entry(1000 + i, 7, 4000, value_at);
    b.u32(0).pad_to(value_at + 4000);
    std::istringstream in(b.data);
    EXPECT_EQ(runtime_message([&] { _tifffile file(in); }), "Malformed TIFF file (too much overlapping data)");
}

TEST(TiffContainer, TheCursorRefusesOffsetsBeyondFourGigabytes) {
    // A stream that counts bytes and remembers only how far it reached.
    class counting_buffer : public std::streambuf {
    public:
        std::uint64_t end = 0, pos = 0;
    protected:
        // Counts written bytes without storing them, so the stream can reach past 4 GiB with no
        // memory behind it.
        std::streamsize xsputn(const char*, std::streamsize n) override {
            pos += static_cast<std::uint64_t>(n);
            end = std::max(end, pos);
            return n;
        }
        int_type overflow(int_type c) override {
            xsputn(nullptr, 1);
            return traits_type::not_eof(c);
        }
        // Seeking only moves pos; end grows only through writes.
        pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
            pos = static_cast<std::uint64_t>((dir == std::ios::beg ? 0 : dir == std::ios::end ? std::int64_t(end) : std::int64_t(pos)) + off);
            return pos_type(off_type(pos));
        }
        pos_type seekpos(pos_type p, std::ios::openmode m) override { return seekoff(off_type(p), std::ios::beg, m); }
    };
    counting_buffer buffer;
    std::ostream out(&buffer);
    _writer w(out, false);
    // Starting at 0xFFFFFF00 and writing one byte makes end 0xFFFFFF01 before the cursor is used.
    out.seekp(std::streamoff(0xFFFFFF00u));
    w.write_int8(0);
    _data_cursor cursor(0xFFFFFF00u);
    // reserve advances next by the size and extends the stream to match: 0xFFFFFF00 + 0xFF =
    // 0xFFFFFFFF, as buffer.end confirms.
    cursor.reserve(w, 0xFF);  // up to 2^32 - 1: fine
    EXPECT_EQ(cursor.next, 0xFFFFFFFFu);
    EXPECT_EQ(buffer.end, 0xFFFFFFFFu);
    // One more byte would reach 2^32, which a 32-bit offset cannot hold; the refusal leaves next
    // where it was.
    EXPECT_EQ(runtime_message([&] { cursor.reserve(w, 1); }), "Image is too large");
    EXPECT_EQ(cursor.next, 0xFFFFFFFFu);
}

TEST(TiffContainer, LibtiffToolsAgreeWithTheModel) {
    temp_dir dir;
    // Our file: an 8-bit RGB image of 5 x 3 in two strips, with assorted tags.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        _wtifffile file;
        auto& d = *file.get_ifds().emplace_back(std::make_unique<_ifd>());
        // Width 5, height 3, three 8-bit samples, no compression, RGB, three samples per pixel and
        // two rows per strip.
        add<_tag_uint>(d, 256, TYPE_LONG)->as_unsigned() = {5};
        add<_tag_uint>(d, 257, TYPE_SHORT)->as_unsigned() = {3};
        add<_tag_uint>(d, 258, TYPE_SHORT)->as_unsigned() = {8, 8, 8};
        add<_tag_uint>(d, 259, TYPE_SHORT)->as_unsigned() = {1};
        add<_tag_uint>(d, 262, TYPE_SHORT)->as_unsigned() = {2};
        add<_tag_string>(d, 270, TYPE_ASCII)->as_string() = {"made by the model"};
        add<_tag_uint>(d, 277, TYPE_SHORT)->as_unsigned() = {3};
        add<_tag_uint>(d, 278, TYPE_SHORT)->as_unsigned() = {2};
        add<_tag_rational>(d, 282, TYPE_RATIONAL)->as_rational() = {{300u, 1u}};
        add<_tag_rational>(d, 283, TYPE_RATIONAL)->as_rational() = {{600u, 2u}};
        add<_tag_uint>(d, 284, TYPE_SHORT)->as_unsigned() = {1};
        add<_tag_uint>(d, 296, TYPE_SHORT)->as_unsigned() = {2};
        auto* offsets = add<_tag_uint>(d, 273, TYPE_LONG);
        auto* counts = add<_tag_uint>(d, 279, TYPE_LONG);
        auto* strips = static_cast<_tag_striped_data*>(d.add_tag(std::make_unique<_tag_striped_data>(offsets, counts)));
        // A row is 5 x 3 = 15 bytes, so the first strip holds two rows (30 bytes) and the second
        // holds the one left (15 bytes).
        strips->as_string() = {std::string(30, 'a'), std::string(15, 'b')};
        const std::string path = dir.file(big ? "ours_be.tif" : "ours_le.tif");
        write_file(path, write_file_bytes(file, big));

        const std::string info = run("tiffinfo " + path);
        // Searching for "rror" and "arning" catches both capitalised and lower-case messages.
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_EQ(info.find("arning"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 5 Image Length: 3"), std::string::npos) << info;
        expect_model_matches_dump(file.get_ifds(), tiffdump(path));
    }

    // Files made by libtiff's tools, edited with tiffset.
    const std::string src = dir.file("src.tif");
    // A 16-bit 7 x 5 RGB source made by ImageMagick, then rewritten by tiffcp so that libtiff lays
    // out the file.
    run("convert -size 7x5 gradient:red-blue -depth 16 " + src);
    for (const std::string order : {"-B", "-L"}) {
        SCOPED_TRACE(order);
        const std::string path = dir.file("copy" + order + ".tif");
        // -B or -L picks the byte order and -r 2 sets two rows per strip, so five rows need three
        // strips.
        run("tiffcp " + order + " -r 2 " + src + " " + path);
        run("tiffset -s 270 'edited text' " + path);
        run("tiffset -s 305 'tiffset' " + path);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good());
        _tifffile file(in);
        const auto dump = tiffdump(path);
        ASSERT_FALSE(dump.empty());
        expect_model_matches_dump(file.get_ifds(), dump);
        // tiffset replaced the description, and the model reads the new text as a single string.
        EXPECT_EQ(file.get_ifds()[0]->get_tag(270).as_string(), std::vector<std::string>{"edited text"});
        EXPECT_EQ(file.get_reader().is_big_endian(), order == "-B");
        auto& ifd = *file.get_ifds()[0];
        _tag_striped_data strips(file.get_reader(), static_cast<_tag_uint*>(&ifd.get_tag(273)),
                                 static_cast<_tag_uint*>(&ifd.get_tag(279)));
        EXPECT_EQ(strips.as_string().size(), 3u);  // 5 rows, 2 per strip
        EXPECT_EQ(strips.count(), 7u * 5u * 3u * 2u);
    }
}
