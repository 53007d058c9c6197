// CIFF reader and CRW metadata on small files built here, byte by byte.
#include <gtest/gtest.h>

#include <zel/errors.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/ciff.h>
#include <zel/io/crw_meta.h>

#include "io/temp_dir.h"
#include "support/peer_runner.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zel::io;

// Writes numbers in one byte order.
struct bytes_out {
    // The flag picks the byte order for every number written afterwards, and `s` only ever grows.
    explicit bytes_out(bool big_endian) : be(big_endian) {}
    bool be;
    std::string s;
    // Only the low 16 bits of v are written, each byte through a char conversion. For example,
    // 0x1234 becomes 12 34 in big-endian and 34 12 in little-endian.
    void u16(std::uint32_t v) {
        if (be) {
            s += char(v >> 8);
            s += char(v);
        } else {
            s += char(v);
            s += char(v >> 8);
        }
    }
    // Writes two 16-bit halves, with the high half first in big-endian. So 0x01020304 becomes 01
    // 02 03 04 in big-endian and 04 03 02 01 in little-endian.
    void u32(std::uint32_t v) {
        if (be) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    }
};

// One record of a heap under construction.
struct ciff_record {
    // The top two bits (word >> 14) choose where the value lives. 0 puts it in the heap's data
    // area and 1 puts it inline in the table entry. For other values this builder adds no data and
    // writes whatever length and offset it recorded.
    std::uint16_t word;
    std::string data;       // the value (location 0) or the 8 inline bytes (location 1)
    bool forced = false;    // write `length` and `offset` as given, add no data
    // `length` and `offset` are read only when `forced` is set, so a record can point anywhere,
    // including past the heap or at another record's bytes.
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
};

// A heap: its data area, then the table, then the table offset.
std::string heap(const std::vector<ciff_record>& records, bool be = false) {
    // First pass: location-0 values are laid out back to back in record order. Each record's
    // offset and data size is remembered, so `places[i]` stays aligned with `records[i]` even for
    // records that add no bytes.
    bytes_out data{be};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
    for (const ciff_record& r : records) {
        places.emplace_back(static_cast<std::uint32_t>(data.s.size()), static_cast<std::uint32_t>(r.data.size()));
        if ((r.word >> 14) == 0 && !r.forced) data.s += r.data;
    }
    // Second pass: the data area is copied, then the record count and one 10-byte entry per record
    // (2-byte word plus 8 bytes) follow it.
    bytes_out out{be};
    out.s = data.s;
    // The table offset is counted from the heap's own start and is written last as 4 bytes. An
    // empty heap is therefore six bytes: a zero count followed by offset 0.
    const auto table = static_cast<std::uint32_t>(out.s.size());
    out.u16(static_cast<std::uint32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ciff_record& r = records[i];
        out.u16(r.word);
        if (r.forced) {
            out.u32(r.length);
            out.u32(r.offset);
        } else if ((r.word >> 14) == 1) {
            std::string inline_bytes = r.data;
            // An inline value always takes exactly eight bytes, so it is zero-padded or cut to
            // fit.
            inline_bytes.resize(8, '\0');
            out.s += inline_bytes;
        } else {
            // Length first, then the offset of the value within this heap.
            out.u32(places[i].second);
            out.u32(places[i].first);
        }
    }
    out.u32(table);
    return out.s;
}

// Header layout: the two-letter byte-order mark, header length 26, "HEAP", a four-character
// subtype, and version 1.2 as two 16-bit words. Two zero 32-bit words follow, which makes
// 2+4+4+4+2+2+4+4 = 26 bytes, so the root heap starts at byte 26.
std::string file(const std::string& root, const char* subtype = "CCDR", bool be = false) {
    bytes_out out{be};
    out.s = be ? "MM" : "II";
    out.u32(26);
    out.s += "HEAP";
    out.s += subtype;
    out.u16(1);
    out.u16(2);
    out.u32(0);
    out.u32(0);
    return out.s + root;
}

// Negative values are written in two's complement, so -2 becomes 0xFFFE.
std::string words(const std::vector<std::int16_t>& values, bool be = false) {
    bytes_out out{be};
    for (auto v : values) out.u16(static_cast<std::uint16_t>(v));
    return out.s;
}

std::string dwords(const std::vector<std::uint32_t>& values, bool be = false) {
    bytes_out out{be};
    for (auto v : values) out.u32(v);
    return out.s;
}

// Parses the bytes as a CIFF file and returns the runtime error's message, or "no error". Any
// other exception type escapes and fails the test.
std::string ciff_error(const std::string& bytes) {
    std::istringstream in(bytes);
    try {
        ciff::_cifffile f(in);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "no error";
}

// Runs the CRW metadata reader over the bytes, with no separate CIFF parse first.
std::unique_ptr<zel::image::_meta_collection> crw(const std::string& bytes) {
    std::istringstream in(bytes);
    return crw::read_meta(in);
}

// Returns the same kind of result as ciff_error, but for the metadata reader.
std::string crw_error(const std::string& bytes) {
    try {
        crw(bytes);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "no error";
}

// The start heap of a CCDR file holding `records`.
std::string ccdr(const std::vector<ciff_record>& records, bool be = false) {
    // The records are wrapped as a sub-heap under record 0x300A of the root heap, so each CRW test
    // reaches them one level down.
    return file(heap({{0x300A, heap(records, be)}}, be), "CCDR", be);
}

// nested(n) holds n heaps including the root. The innermost one carries one 0x0805 string, and
// each outer heap holds the previous one as its only 0x300A record.
std::string nested(int heaps) {
    std::string h = heap({{0x0805, std::string("deep\0", 5)}});
    for (int i = 1; i < heaps; ++i) h = heap({{0x300A, h}});
    return file(h);
}

TEST(Ciff, MalformedFilesGiveTheirMessages) {
    struct row {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each copy corrupts one header field. Byte 0 breaks the byte-order mark, byte 2 is the low
    // byte of the little-endian header length, and byte 6 is the first letter of "HEAP".
    std::string bad_order = file(heap({}));
    bad_order[0] = 'X';
    std::string short_header = file(heap({}));
    short_header[2] = 25;
    std::string long_header = file(heap({}));
    long_header[2] = 100;
    std::string no_heap = file(heap({}));
    no_heap[6] = 'h';
    // Six dwords make 24 bytes, which is less than the 28-byte ImageSpec read in
    // RecordsAreReadInBothByteOrders.
    const std::string spec24 = dwords({1, 2, 3, 4, 5, 6});
    // The raw-byte rows are little-endian heaps. For "table offset beyond heap", the last four
    // bytes give offset 255 in a 10-byte heap. For "table too long", offset 0 points at a count of
    // 5, which needs 50 bytes of entries that a 6-byte heap cannot hold. The five-zero-byte
    // sub-heap is smaller than the six bytes of an empty heap. Both overflow rows wrap to small
    // sums in 32 bits: 0xFFFFFFF0 + 0x20 is 0x10 and 0xFFFFFFFF + 2 is 1. The reader must still
    // refuse them.
    const row rows[] = {
        {"25 bytes", std::string(25, 'I'), "File too short to be CIFF file"},
        {"byte order", bad_order, "Bad CIFF header"},
        {"header below 26", short_header, "Bad CIFF length at header"},
        {"header beyond file", long_header, "CIFF file is shorter than header"},
        {"no HEAP", no_heap, "Expected HEAP signature in CIFF file"},
        {"table offset beyond heap", file(std::string("\0\0\0\0\0\0\xFF\0\0\0", 10)), "Bad CIFF table offset"},
        {"5-byte heap", file(heap({{0x300A, "\0\0\0\0\0"}})), "Bad CIFF table offset"},
        {"table too long", file(std::string("\x05\0\0\0\0\0", 6)), "Too long CIFF table"},
        {"value beyond heap", file(heap({{0x0805, "", true, 100, 0}})), "Inconsistent offset/length in CIFF tag"},
        {"offset overflowing 32 bits", file(heap({{0x0805, "", true, 0x20, 0xFFFFFFF0u}})),
         "Inconsistent offset/length in CIFF tag"},
        {"length overflowing 32 bits", file(heap({{0x0805, "", true, 0xFFFFFFFFu, 2}})),
         "Inconsistent offset/length in CIFF tag"},
        {"ImageSpec of 24 bytes", file(heap({{0x1810, spec24}})), "Invild size of CIFF ImageSpec tag"},
        {"17 nested heaps", nested(17), "Inconsistent offset/length in CIFF tag"},
    };
    // The row name is streamed into the failure output, so a failing case names itself.
    for (const row& r : rows) EXPECT_EQ(ciff_error(r.bytes), r.message) << r.name;
}

TEST(Ciff, SelfReferencingSubHeapIsRefused) {
    // A sub-heap record that covers its whole parent (offset 0, the parent's
    // length) would contain itself.
    const std::string root = heap({{0x300A, "", true, 16, 0}});
    // The root is 2 bytes of count, one 10-byte entry and the 4-byte table offset, so length 16 at
    // offset 0 spans the whole heap, this record's own entry included.
    ASSERT_EQ(root.size(), 16u);
    EXPECT_EQ(ciff_error(file(root)), "Inconsistent offset/length in CIFF tag");
}

// Heaps whose records all point at the one heap below them: read naively,
// every level multiplies the work by the record count (3^15 heap parses here).
std::string fanned(int heaps, int records) {
    // At each level the first record embeds the heap below at offset 0. Every extra forced record
    // has that same offset and length, so all records of a level name the same bytes.
    std::string h = heap({{0x0805, std::string("deep\0", 5)}});
    for (int i = 1; i < heaps; ++i) {
        std::vector<ciff_record> rs{{0x300A, h}};
        for (int k = 1; k < records; ++k)
            rs.push_back({static_cast<std::uint16_t>(0x300A + k), "", true, static_cast<std::uint32_t>(h.size()), 0});
        h = heap(rs);
    }
    return file(h);
}

TEST(Ciff, RecordsSharingOneHeapAreReadInLinearTime) {
    // fanned(16, 3) wraps the innermost heap 15 times. The file stays under 1000 bytes, yet a
    // reader that followed every record would parse the bottom heap 3^15 times.
    const std::string bytes = fanned(16, 3);
    EXPECT_LT(bytes.size(), 1000u);
    const auto start = std::chrono::steady_clock::now();
    // Both the CIFF parser and the CRW reader must refuse the shared records with the same
    // message, and together they have two seconds.
    EXPECT_EQ(ciff_error(bytes), "Inconsistent offset/length in CIFF tag");
    EXPECT_EQ(crw_error(bytes), "Inconsistent offset/length in CIFF tag");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // One record a heap is an ordinary tree and still reads.
    EXPECT_EQ(ciff_error(fanned(16, 1)), "no error");
}

// Sixteen levels pass, while nested(17) in MalformedFilesGiveTheirMessages is refused.
TEST(Ciff, SixteenNestedHeapsAreRead) { EXPECT_EQ(ciff_error(nested(16)), "no error"); }

TEST(Ciff, FixedRecordsShorterThanTheirValuesAreRefused) {
    const std::pair<std::uint16_t, const char*> rows[] = {
        {0x100A, "Invild size of CIFF TargetImageType tag"}, {0x1010, "Invild size of CIFF SR_ReleaseMethod tag"},
        {0x1011, "Invild size of CIFF SR_ReleaseTiming tag"}, {0x101C, "Invild size of CIFF BodySensitivity tag"},
        {0x1803, "Invild size of CIFF ImageFormat tag"},     {0x1804, "Invild size of CIFF RecordID tag"},
        {0x1806, "Invild size of CIFF SelfTimerTime tag"},   {0x1807, "Invild size of CIFF SR_TargetDistanceSetting tag"},
        {0x180B, "Invild size of CIFF Body_ID tag"},         {0x180E, "Invild size of CIFF CapturedTime tag"},
        {0x1810, "Invild size of CIFF ImageSpec tag"},       {0x1813, "Invild size of CIFF SR_EF tag"},
        {0x1814, "Invild size of CIFF MI_EV tag"},           {0x1817, "Invild size of CIFF SerialNumber tag"},
        {0x1818, "Invild size of CIFF SR_Exposure tag"},
    };
    // Each id has its top bits clear, so its four zero bytes sit in the data area. Four bytes are
    // below each fixed size, and the message names the tag. Failures print the id in hex.
    for (const auto& [id, message] : rows) {
        EXPECT_EQ(ciff_error(file(heap({{id, std::string(4, '\0')}}))), message) << std::hex << id;
    }
}

TEST(Ciff, RecordsAreReadInBothByteOrders) {
    for (bool be : {false, true}) {
        // 0x3F800000 is the IEEE-754 bit pattern of 1.0f. 0x0201 supplies color_bw_low 1 from its
        // low byte and color_bw_high 2 from its high byte.
        const std::string spec = dwords({3000, 2000, 0x3F800000u, 90, 10, 12, 0x0201}, be);
        // The first 0x0805 string is given with a NUL before "junk". The 0x8000 and 0xC000 records
        // carry all-ones length and offset, yet the file still parses, because these records make
        // no tag and so are not checked against the heap.
        const std::string root = heap({{0x1810, spec},
                                       {0x0805, std::string("hello\0junk", 10)},
                                       {0x1000 | 0x1, words({1, -2, 3}, be)},
                                       {0x4000 | 0x1804, dwords({77, 0}, be)},
                                       {0x8000 | 0x0806, "", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                       {0xC000 | 0x0807, "", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                       {0x0805, std::string("second\0", 7)}},
                                      be);
        std::istringstream in(file(root, "TIFP", be));
        ciff::_cifffile f(in);
        EXPECT_EQ(f.subtype(), "TIFP");
        EXPECT_EQ(f.version_high(), 1);
        EXPECT_EQ(f.version_low(), 2);
        const auto& r = f.root();
        // Bit-15 records made no tag; the second 0x0805 replaced the first.
        EXPECT_EQ(r.size(), 4u);
        EXPECT_EQ(r.find(0x0806), nullptr);
        EXPECT_EQ(r.find(0x0807), nullptr);
        const auto* text = dynamic_cast<const ciff::_tag_ascii*>(r.find(0x0805));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, "second");
        const auto* s = dynamic_cast<const ciff::_tag_ImageSpec*>(r.find(0x1810));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->image_width, 3000u);
        EXPECT_EQ(s->image_height, 2000u);
        EXPECT_EQ(s->pixel_aspect_ratio, 1.0f);
        EXPECT_EQ(s->rotation_angle, 90);
        EXPECT_EQ(s->color_bw_low, 1);
        EXPECT_EQ(s->color_bw_high, 2);
        const auto* w = dynamic_cast<const ciff::_tag_word*>(r.find(0x1001));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->values, (std::vector<std::uint16_t>{1, 0xFFFE, 3}));
        // Location 1: the value is the record's own eight bytes, inside the table.
        const auto* id = dynamic_cast<const ciff::_tag_RecordID*>(r.find(0x1804));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->value, 77u);
        // An inline record always reports length 8, the size of its table slot, whatever its value
        // occupies.
        EXPECT_EQ(id->length, 8u);
        // Data area 28 + 10 + 6 + 7 bytes, then the count and three records.
        EXPECT_EQ(id->position, r.position + 51 + 2 + 30 + 2);
        // Ids iterate in ascending order.
        std::vector<std::uint16_t> ids;
        // Iterating the root yields id and tag pairs.
        for (const auto& [k, v] : r) ids.push_back(k);
        EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x0805, 0x1001, 0x1804, 0x1810}));
    }
}

TEST(Crw, CanonEv) {
    // One EV is 0x20 units. A remainder of 0x0C or 0x14 reads as one or two thirds, so 0x2C = 32 +
    // 12 gives 1 1/3. Other remainders divide by 32 exactly: 0x28 gives 1.25 and -32768 gives
    // -1024.
    EXPECT_FLOAT_EQ(crw::canon_ev(0x0C), 0.33333334f);
    EXPECT_FLOAT_EQ(crw::canon_ev(0x2C), 1.3333334f);
    EXPECT_FLOAT_EQ(crw::canon_ev(0x14), 0.6666667f);
    EXPECT_FLOAT_EQ(crw::canon_ev(-0x20), -1.0f);
    EXPECT_FLOAT_EQ(crw::canon_ev(0x28), 1.25f);
    EXPECT_FLOAT_EQ(crw::canon_ev(-32768), -1024.0f);
}

std::vector<std::int16_t> shot_info(std::int16_t w1, std::int16_t w2) {
    // Word 21 is read as an aperture EV and word 22 as an exposure EV. Aperture is 2^(ev/2), so
    // 0x60 gives 2^1.5 and 0x80 gives 4. Exposure time is 2^-ev, so 0xA0 gives 1/32 s.
    std::vector<std::int16_t> w(23, 0);
    w[1] = w1;
    w[2] = w2;
    w[4] = 0x60;   // ev 3: f/2.83
    w[5] = 0xA0;   // ev 5: 1/32 s
    w[21] = 0x80;  // ev 4: f/4
    w[22] = 0xA0;
    return w;
}

std::vector<std::int16_t> camera_settings(std::int16_t w16) {
    // Word 16 is the only CameraSettings word the ISO rows vary.
    std::vector<std::int16_t> w(17, 0);
    w[16] = w16;
    return w;
}

std::string settings_heap(const std::vector<std::int16_t>& shot, const std::vector<std::int16_t>& camera,
                          bool be = false) {
    // 0x102A carries the ShotInfo words and 0x102D the CameraSettings words. An empty vector
    // leaves its record out, and the heap is always built.
    std::vector<ciff_record> r;
    if (!shot.empty()) r.push_back({0x102A, words(shot, be)});
    if (!camera.empty()) r.push_back({0x102D, words(camera, be)});
    return heap(r, be);
}

TEST(Crw, MetadataOfAFullFile) {
    for (bool be : {false, true}) {
        // Record 0x080A holds two NUL-terminated strings, maker then model. The owner name has a
        // 0xE9 byte that must come out as U+00E9.
        const std::string camera = heap({{0x080A, std::string("Canon\0Canon EOS D60\0", 20)},
                                         {0x0810, std::string("Ann \xE9l\0", 7)}},
                                        be);
        // The description, record id, captured time and the two sub-heaps all sit in the CCDR
        // start heap under 0x300A, with the settings two levels deep.
        const auto meta = crw(ccdr({{0x0805, std::string("a shot\0", 7)},
                                    {0x1804, dwords({42, 0}, be)},
                                    {0x180E, dwords({1000000000u, 1, 0}, be)},
                                    {0x2807, camera},
                                    {0x300B, settings_heap(shot_info(0, 160), camera_settings(17), be)}},
                                   be));
        const auto& m = *meta;
        using namespace zel::image;
        EXPECT_EQ(meta_tag_to_wstring(m.get_tag("Description")), L"a shot");
        EXPECT_EQ(meta_tag_to_int(m.get_tag("RecordID")), 42);
        EXPECT_EQ(meta_tag_to_int(m.get_tag("CapturedTime.TimeCount")), 1000000000);
        EXPECT_EQ(meta_tag_to_wstring(m.get_tag("Maker")), L"Canon");
        EXPECT_EQ(meta_tag_to_wstring(m.get_tag("Model")), L"Canon EOS D60");
        EXPECT_EQ(meta_tag_to_wstring(m.get_tag("OwnerName")), L"Ann \u00e9l");
        EXPECT_NEAR(meta_tag_to_float(m.get_tag("TargetAperture")), std::exp2(1.5f), 1e-5);
        EXPECT_FLOAT_EQ(meta_tag_to_float(m.get_tag("TargetExposureTime")), 0.03125f);
        EXPECT_FLOAT_EQ(meta_tag_to_float(m.get_tag("FNumber")), 4.0f);
        EXPECT_FLOAT_EQ(meta_tag_to_float(m.get_tag("ExposureTime")), 0.03125f);
        EXPECT_EQ(meta_tag_to_int(m.get_tag("ISO")), 100);
    }
}

TEST(Crw, IsoFromCameraSettingsOrShotInfo) {
    struct row {
        const char* name;
        std::vector<std::int16_t> shot;
        std::vector<std::int16_t> camera;
        int iso;  // 0: no "ISO"
    };
    // Word 16 values of 16, 17 and 20 map straight to ISO 50, 100 and 800. With 15 the reader
    // falls back to ShotInfo words 1 and 2: 0/160 gives 100 and 64/160 gives 400. A CameraSettings
    // too short to have word 16 falls back the same way, a two-word ShotInfo gives no ISO, and
    // words of 32767 clamp to INT_MAX.
    const row rows[] = {
        {"word 16 = 17 wins over ShotInfo", shot_info(64, 160), camera_settings(17), 100},
        {"word 16 = 16", {}, camera_settings(16), 50},
        {"word 16 = 20", {}, camera_settings(20), 800},
        {"auto x base", shot_info(0, 160), camera_settings(15), 100},
        {"auto 400", shot_info(64, 160), camera_settings(15), 400},
        {"neither", {}, camera_settings(15), 0},
        {"short CameraSettings", shot_info(0, 160), std::vector<std::int16_t>(10, 17), 100},
        {"short ShotInfo", std::vector<std::int16_t>(2, 0), camera_settings(15), 0},
        {"huge words saturate", shot_info(32767, 32767), camera_settings(15), 2147483647},
    };
    for (const row& r : rows) {
        const auto meta = crw(ccdr({{0x300B, settings_heap(r.shot, r.camera)}}));
        const auto& tags = meta->get_tag_map();
        if (r.iso == 0) {
            EXPECT_EQ(tags.count("ISO"), 0u) << r.name;
        } else {
            ASSERT_EQ(tags.count("ISO"), 1u) << r.name;
            EXPECT_EQ(zel::image::meta_tag_to_int(meta->get_tag("ISO")), r.iso) << r.name;
        }
    }
    // A two-word ShotInfo has none of the exposure words.
    const auto meta = crw(ccdr({{0x300B, settings_heap(std::vector<std::int16_t>(2, 0), {})}}));
    EXPECT_EQ(meta->get_tag_map().count("ExposureTime"), 0u);
    EXPECT_EQ(meta->get_tag_map().count("FNumber"), 0u);
}

TEST(Crw, StartHeapBySubtype) {
    const std::string shot = heap({{0x0805, std::string("tifp\0", 5)}});
    // TIFP reads its root heap directly. A CCDR root holding no 0x300A sub-heap is refused. Any
    // other subtype is unknown, and a too-short file fails already in the CIFF layer.
    EXPECT_EQ(crw(file(shot, "TIFP"))->get_tag_map().size(), 1u);
    EXPECT_EQ(crw_error(file(shot, "CCDR")), "Not supported CRW file");
    EXPECT_EQ(crw_error(file(shot, "JPGM")), "Unknown/unsupported CIFF file");
    EXPECT_EQ(crw_error(std::string(25, 'I')), "File too short to be CIFF file");
}

TEST(Crw, ExiftoolReadsTheSameShot) {
    // The fixture layout checked by an independent CIFF reader.
    const std::string camera = heap({{0x080A, std::string("Canon\0Canon EOS D60\0", 20)},
                                     {0x0810, std::string("Owner\0", 6)}});
    const std::string bytes =
        ccdr({{0x2807, camera}, {0x300B, settings_heap(shot_info(64, 160), camera_settings(15))}});
    zel_test::temp_dir dir;
    const std::string path = dir.file("shot.crw");
    std::ofstream(path, std::ios::binary) << bytes;
    // With -s3, exiftool prints bare values, one per line, in the order the tags were asked for.
    // The tool must be installed, since a failed run aborts the test and shows its stderr.
    const auto r = zel_test::run_peer({"exiftool", "-s3", "-Model", "-OwnerName", "-ExposureTime", "-FNumber", path});
    ASSERT_TRUE(r.ok()) << r.err;
    const auto meta = crw(bytes);
    using namespace zel::image;
    EXPECT_EQ(r.out, "Canon EOS D60\nOwner\n1/32\n4\n");
    EXPECT_EQ(meta_tag_to_wstring(meta->get_tag("Model")), L"Canon EOS D60");
    EXPECT_EQ(meta_tag_to_wstring(meta->get_tag("OwnerName")), L"Owner");
    EXPECT_FLOAT_EQ(meta_tag_to_float(meta->get_tag("ExposureTime")), 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(meta_tag_to_float(meta->get_tag("FNumber")), 4.0f);
    EXPECT_EQ(meta_tag_to_int(meta->get_tag("ISO")), 400);
}

}  // namespace
