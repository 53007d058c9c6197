// Reading CIFF files: the header, the heaps and their records.
#include <zel/errors.h>
#include <zel/io/ciff.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cstring>
#include <ios>

namespace zel::io::ciff {

namespace {

// Raises a runtime error with the translated message; it never returns.
[[noreturn]] void raise_ciff(const char* message) {
    raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", message));
}

// Seeks to an absolute stream position. The state is cleared first, so an EOF from an earlier read
// does not block the seek; a failed seek raises.
void seek_to(basic_types::_reader& r, std::uint64_t position) {
    std::istream& in = r.get_stream();
    in.clear();
    in.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    if (!in) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't read data"));
}

// tellg gives -1 on failure, which is raised rather than turned into a huge unsigned position.
std::uint64_t position_of(basic_types::_reader& r) {
    const auto pos = r.get_stream().tellg();
    if (pos < 0) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't read data"));
    return static_cast<std::uint64_t>(pos);
}

// Reads exactly length bytes. An empty vector needs no read.
std::vector<std::uint8_t> read_bytes(basic_types::_reader& r, std::uint64_t length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!bytes.empty()) r.read_int8_array(bytes.data(), bytes.size());
    return bytes;
}

// Returns the text up to the first zero byte, or all size bytes when there is no zero byte.
std::string text_of(const std::uint8_t* data, std::size_t size) {
    const auto* end = std::find(data, data + size, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end - data));
}

// Raises message when the value area is shorter than minimum.
void need(std::uint64_t length, std::uint64_t minimum, const char* message) {
    if (length < minimum) raise_ciff(message);
}

}  // namespace

_tagbase::~_tagbase() = default;

// Every tag records its id, the stream position of its value and its length. make_tag's caller has
// already sought to that position.
_tag_byte::_tag_byte(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length), values(read_bytes(r, length)) {}

_tag_ascii::_tag_ascii(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    const auto bytes = read_bytes(r, length);
    text = text_of(bytes.data(), bytes.size());
}

// Reads length / 2 16-bit values; an odd last byte is not read.
_tag_word::_tag_word(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length), values(static_cast<std::size_t>(length / 2)) {
    if (!values.empty()) r.read_int16_array(values.data(), values.size());
}

// Reads length / 4 32-bit values, dropping up to 3 trailing bytes.
_tag_dword::_tag_dword(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length), values(static_cast<std::size_t>(length / 4)) {
    if (!values.empty()) r.read_uint32_array(values.data(), values.size());
}

// Reads two zero-ended strings in a row: the bytes "AB\0CD\0" give maker "AB" and model "CD". When
// the first string has no zero byte, model is not set.
_tag_ModelName::_tag_ModelName(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    const auto bytes = read_bytes(r, length);
    maker = text_of(bytes.data(), bytes.size());
    if (maker.size() < bytes.size())
        model = text_of(bytes.data() + maker.size() + 1, bytes.size() - maker.size() - 1);
}

// Each tag made by this macro needs a value area of at least 8 bytes but reads only its first
// 16-bit word.
#define ZEL_CIFF_WORD_TAG(cls, message)                                              \
    cls::cls(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)        \
        : _tagbase(id, position_of(r), length) {                                    \
        need(length, 8, message);                                                   \
        value = r.read_uint16();                                                    \
    }
ZEL_CIFF_WORD_TAG(_tag_TargetImageType, "Invild size of CIFF TargetImageType tag")
ZEL_CIFF_WORD_TAG(_tag_SR_ReleaseMethod, "Invild size of CIFF SR_ReleaseMethod tag")
ZEL_CIFF_WORD_TAG(_tag_SR_ReleaseTiming, "Invild size of CIFF SR_ReleaseTiming tag")
ZEL_CIFF_WORD_TAG(_tag_BodySensitivity, "Invild size of CIFF BodySensitivity tag")
#undef ZEL_CIFF_WORD_TAG

#define ZEL_CIFF_DWORD_TAG(cls, message)                                             \
    cls::cls(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)        \
        : _tagbase(id, position_of(r), length) {                                    \
        need(length, 8, message);                                                   \
        value = r.read_uint32();                                                    \
    }
ZEL_CIFF_DWORD_TAG(_tag_RecordID, "Invild size of CIFF RecordID tag")
ZEL_CIFF_DWORD_TAG(_tag_SelfTimerTime, "Invild size of CIFF SelfTimerTime tag")
ZEL_CIFF_DWORD_TAG(_tag_BodyID, "Invild size of CIFF Body_ID tag")
ZEL_CIFF_DWORD_TAG(_tag_SerialNumber, "Invild size of CIFF SerialNumber tag")
#undef ZEL_CIFF_DWORD_TAG

_tag_ImageFormat::_tag_ImageFormat(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    // The first 32-bit word is split into its upper and lower 16 bits, and a float follows.
    need(length, 8, "Invild size of CIFF ImageFormat tag");
    const std::uint32_t format = r.read_uint32();
    file_format_high = static_cast<std::uint16_t>(format >> 16);
    file_format_low = static_cast<std::uint16_t>(format & 0xFFFF);
    target_compression_ratio = r.read_float();
}

_tag_SR_TargetDistanceSetting::_tag_SR_TargetDistanceSetting(basic_types::_reader& r, std::uint16_t id,
                                                             std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    need(length, 8, "Invild size of CIFF SR_TargetDistanceSetting tag");
    value = r.read_float();
}

_tag_CapturedTime::_tag_CapturedTime(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    // Three 32-bit fields, 12 bytes in all.
    need(length, 12, "Invild size of CIFF CapturedTime tag");
    time_count = r.read_uint32();
    time_zone_code = r.read_int32();
    time_zone_info = r.read_uint32();
}

_tag_ImageSpec::_tag_ImageSpec(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    // Seven 32-bit fields, 28 bytes; the last one is kept only as its two low bytes.
    need(length, 28, "Invild size of CIFF ImageSpec tag");
    image_width = r.read_uint32();
    image_height = r.read_uint32();
    pixel_aspect_ratio = r.read_float();
    rotation_angle = r.read_int32();
    component_bit_depth = r.read_uint32();
    color_bit_depth = r.read_uint32();
    const std::uint32_t color_bw = r.read_uint32();
    // Takes the low byte and the byte above it; the upper 16 bits are dropped.
    color_bw_low = static_cast<std::uint8_t>(color_bw & 0xFF);
    color_bw_high = static_cast<std::uint8_t>((color_bw >> 8) & 0xFF);
}

_tag_SR_EF::_tag_SR_EF(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    need(length, 8, "Invild size of CIFF SR_EF tag");
    // Two 32-bit values fill the 8 bytes.
    values[0] = r.read_uint32();
    values[1] = r.read_uint32();
}

_tag_MI_EV::_tag_MI_EV(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    need(length, 8, "Invild size of CIFF MI_EV tag");
    value = r.read_float();
}

_tag_SR_Exposure::_tag_SR_Exposure(basic_types::_reader& r, std::uint16_t id, std::uint64_t length)
    : _tagbase(id, position_of(r), length) {
    // Three floats, 12 bytes in all.
    need(length, 12, "Invild size of CIFF SR_Exposure tag");
    exposure_compensation = r.read_float();
    shutter_value = r.read_float();
    aperture_value = r.read_float();
}

// Builds the tag for a record whose value the reader is positioned at. Known ids get their own
// types first. Any other id is typed by bits 11 to 13 as bytes, text, words, dwords or a sub-heap;
// the rest keep only their id, position and length.
std::unique_ptr<_tagbase> make_tag(basic_types::_reader& r, std::uint16_t id, std::uint64_t length, int depth,
                                   std::uint64_t* budget) {
    switch (id) {
        case 0x080A: return std::make_unique<_tag_ModelName>(r, id, length);
        case 0x100A: return std::make_unique<_tag_TargetImageType>(r, id, length);
        case 0x1010: return std::make_unique<_tag_SR_ReleaseMethod>(r, id, length);
        case 0x1011: return std::make_unique<_tag_SR_ReleaseTiming>(r, id, length);
        case 0x101C: return std::make_unique<_tag_BodySensitivity>(r, id, length);
        case 0x1803: return std::make_unique<_tag_ImageFormat>(r, id, length);
        case 0x1804: return std::make_unique<_tag_RecordID>(r, id, length);
        case 0x1806: return std::make_unique<_tag_SelfTimerTime>(r, id, length);
        case 0x1807: return std::make_unique<_tag_SR_TargetDistanceSetting>(r, id, length);
        case 0x180B: return std::make_unique<_tag_BodyID>(r, id, length);
        case 0x180E: return std::make_unique<_tag_CapturedTime>(r, id, length);
        case 0x1810: return std::make_unique<_tag_ImageSpec>(r, id, length);
        case 0x1813: return std::make_unique<_tag_SR_EF>(r, id, length);
        case 0x1814: return std::make_unique<_tag_MI_EV>(r, id, length);
        case 0x1817: return std::make_unique<_tag_SerialNumber>(r, id, length);
        case 0x1818: return std::make_unique<_tag_SR_Exposure>(r, id, length);
        default: break;
    }
    // Example: id 0x1835 is not in the list above, and 0x1835 & 0x3800 is 0x1800, so it becomes a
    // dword tag.
    switch (id & 0x3800) {
        case 0x0000: return std::make_unique<_tag_byte>(r, id, length);
        case 0x0800: return std::make_unique<_tag_ascii>(r, id, length);
        case 0x1000: return std::make_unique<_tag_word>(r, id, length);
        case 0x1800: return std::make_unique<_tag_dword>(r, id, length);
        case 0x2800:
        case 0x3000:
            // A sub-heap: nesting is bounded so that a forged tree cannot
            // recurse without end.
            if (depth >= max_heap_depth) raise_ciff("Inconsistent offset/length in CIFF tag");
            // The sub-heap shares the caller's budget pointer, so the whole tree spends from one
            // budget.
            return std::make_unique<_heap>(r, id, length, depth + 1, budget);
        default: return std::make_unique<_tagbase>(id, position_of(r), length);
    }
}

// Reads a heap laid out from position to position + length. Its last 4 bytes give the offset of
// the record table, which starts with a 16-bit record count followed by 10-byte records. Each
// record with a value becomes a tag in tags_, keyed by id, and a later record with the same id
// replaces an earlier one.
_heap::_heap(basic_types::_reader& r, std::uint16_t id, std::uint64_t length, int depth, std::uint64_t* budget)
    : _tagbase(id, position_of(r), length) {
    const std::uint64_t p = position;
    const std::uint64_t l = length;
    // In a sound tree records and values never overlap: 10 bytes a record
    // plus the values read from data areas stay within twice the length.
    std::uint64_t own_budget = 2 * l + 64;
    // Only the outermost heap is given no budget and so owns one; sub-heaps receive its pointer
    // through make_tag.
    if (budget == nullptr) budget = &own_budget;
    const auto spend = [budget](std::uint64_t bytes) {
        if (bytes > *budget) raise_ciff("Inconsistent offset/length in CIFF tag");
        *budget -= bytes;
    };
    // The table offset (4 bytes) and the record count (2 bytes) at least.
    if (l < 6) raise_ciff("Bad CIFF table offset");
    // All offsets in the heap are relative to its start p.
    seek_to(r, p + l - 4);
    const std::uint64_t t = r.read_uint32();
    // The count needs 2 bytes, so the table may not start later than l - 2.
    if (t > l - 2) raise_ciff("Bad CIFF table offset");
    seek_to(r, p + t);
    const std::uint64_t n = r.read_uint16();
    // Example: l = 100, t = 50 and n = 5 give 50 + 50 + 2 = 102 > 100, which is refused.
    if (t + 10 * n + 2 > l) raise_ciff("Too long CIFF table");
    for (std::uint64_t i = 0; i < n; ++i) {
        seek_to(r, p + t + 2 + 10 * i);
        const std::uint16_t word = r.read_uint16();
        // The low 14 bits are the tag id, and the top 2 bits say where its value is.
        const auto tag_id = static_cast<std::uint16_t>(word & 0x3FFF);
        const int location = word >> 14;
        if (location > 1) continue;  // no value: the record is skipped unchecked
        spend(10);
        // For location 1, the value is the 8 bytes after the id word in the record itself, at t +
        // 4 + 10·i from p. For location 0, the record gives the length and then the offset of the
        // value in the heap's data area.
        std::uint64_t value_length = 8;
        std::uint64_t value_offset = t + 4 + 10 * i;
        if (location == 0) {
            value_length = r.read_uint32();
            value_offset = r.read_uint32();
        }
        // The value must lie wholly within the heap; both terms are 32-bit values summed in 64
        // bits.
        if (value_offset + value_length > l) raise_ciff("Inconsistent offset/length in CIFF tag");
        // A sub-heap must be smaller than the heap holding it, so that no
        // heap contains itself.
        const auto type = tag_id & 0x3800;
        const bool sub_heap = type == 0x2800 || type == 0x3000;
        if (sub_heap && value_length >= l) raise_ciff("Inconsistent offset/length in CIFF tag");
        // Record-area values are already paid for by the record's 10 bytes, and a sub-heap's
        // contents are paid for by its own records. So only the data-area values of other tags
        // spend their length.
        if (location == 0 && !sub_heap) spend(value_length);
        // Tags read from the reader's current position, so this seek must come before make_tag.
        seek_to(r, p + value_offset);
        tags_[tag_id] = make_tag(r, tag_id, value_length, depth, budget);
    }
}

// Returns null when no record with that id was read in this heap; sub-heaps are not searched.
const _tagbase* _heap::find(std::uint16_t id) const {
    const auto it = tags_.find(id);
    return it == tags_.end() ? nullptr : it->second.get();
}

// Reads the header at the stream's current position, then the root heap after it. A file_length of
// 0 means everything from that position to the end of the stream.
_cifffile::_cifffile(std::istream& in, std::uint64_t file_length) : reader_(in) {
    in.clear();
    const auto start_pos = in.tellg();
    if (start_pos < 0) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't read data"));
    const auto start = static_cast<std::uint64_t>(start_pos);
    if (file_length == 0) {
        in.seekg(0, std::ios::end);
        const auto end = in.tellg();
        // Clears the state left by seeking to the end, then goes back to the start.
        in.clear();
        in.seekg(start_pos);
        if (end < start_pos) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't read data"));
        file_length = static_cast<std::uint64_t>(end - start_pos);
    }
    // 26 bytes cover the byte order (2), header length (4), "HEAP" (4), subtype (4), two version
    // words (4) and two 32-bit fields (8).
    if (file_length < 26) raise_ciff("File too short to be CIFF file");

    const std::uint16_t order = reader_.read_uint16();
    // The byte order mark sets how the reader decodes every later number.
    if (order == 0x4949)  // "II"
        reader_.set_big_endian(false);
    else if (order == 0x4D4D)  // "MM"
        reader_.set_big_endian(true);
    else
        raise_ciff("Bad CIFF header");

    const std::uint64_t header_length = reader_.read_uint32();
    if (header_length < 26) raise_ciff("Bad CIFF length at header");
    // The header must fit inside the file.
    if (header_length > file_length) raise_ciff("CIFF file is shorter than header");
    char type[4];
    reader_.read_int8_array(type, 4);
    if (std::memcmp(type, "HEAP", 4) != 0) raise_ciff("Expected HEAP signature in CIFF file");
    char subtype[4];
    reader_.read_int8_array(subtype, 4);
    subtype_.assign(subtype, 4);
    version_high_ = reader_.read_uint16();
    version_low_ = reader_.read_uint16();
    (void)reader_.read_uint32();
    (void)reader_.read_uint32();
    seek_to(reader_, start + header_length);
    // The root heap starts where the header ends, counted from the start position, and takes the
    // rest of the file. It has depth 1 and owns its budget.
    root_ = std::make_unique<_heap>(reader_, 0, file_length - header_length, 1);
}

_cifffile::~_cifffile() = default;

}  // namespace zel::io::ciff
