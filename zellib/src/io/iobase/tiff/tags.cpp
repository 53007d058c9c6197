/*
 * Models TIFF tag values in families (signed, unsigned, floating, rational, string and raw bytes),
 * plus tags that stand for strip data and sub-directory lists. Reading decodes a 12-byte entry,
 * picks the family from the entry's type and reads the values either inline or from the offset the
 * entry holds. Each family stores converted values and, through the base's accessors, refuses to
 * be used as another family. Writing lays out an entry and puts values over 4 bytes at the shared
 * data cursor; strip tags instead write their data in large blocks and fill the offset and
 * byte-count tags they were given.
 */
#include "io/iobase/tiff/tiff_errors.h"

#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff/tags.h>
#include <zel/task_controller.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

namespace zel::io::tiff {

using basic_types::_writer;
using detail::raise_tiff_fmt;

namespace {

// Marked noreturn so that the base accessors below can end without returning a reference.
[[noreturn]] void raise_not_of(const char* family) {
    raise_tiff_fmt("Tag is not of {0} type", zel::utils::translate("zel_io", family));
}

void check_type(int type, std::initializer_list<int> accepted, const char* family) {
    for (int t : accepted)
        if (t == type) return;
    raise_tiff_fmt("This tag can be {0} type only", zel::utils::translate("zel_io", family));
}

// Counts above 32 bits cannot be stored in an entry and raise "Image is too large".
std::uint32_t checked_count(std::size_t n) {
    if (n > 0xFFFFFFFFu) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_core", "Image is too large"));
    return static_cast<std::uint32_t>(n);
}

// Reads count elements of E and appends them converted to V.
template <typename E, typename V>
void read_into(_tiff_reader& reader, std::size_t count, std::vector<V>& out) {
    // Values are appended, so a second read into the same tag accumulates.
    std::vector<E> raw(count);
    basic_types::read_values(reader.get_stream(), reader.is_big_endian(), raw.data(), raw.size());
    out.insert(out.end(), raw.begin(), raw.end());
}

template <typename E, typename V>
void write_from(_writer& writer, const std::vector<V>& values) {
    // Values are narrowed to the entry's on-disk element type and then written in the writer's
    // byte order.
    std::vector<E> raw(values.begin(), values.end());
    basic_types::write_values(writer.get_stream(), writer.is_big_endian(), raw.data(), raw.size());
}

void write_zeros(_writer& writer, std::uint64_t n) {
    // At most 4 zero bytes: callers pass padding of 0 to 3, or 4 for an empty value field.
    static const char zeros[4] = {};
    if (n > 0) writer.write_int8_array(zeros, n);
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0.
std::uint64_t pad4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

}  // namespace

// The base: every family accessor refuses.
_tagbase::~_tagbase() = default;
const std::vector<std::int32_t>& _tagbase::as_signed() const { raise_not_of("signed"); }
std::vector<std::int32_t>& _tagbase::as_signed() { raise_not_of("signed"); }
const std::vector<std::uint32_t>& _tagbase::as_unsigned() const { raise_not_of("unsigned"); }
std::vector<std::uint32_t>& _tagbase::as_unsigned() { raise_not_of("unsigned"); }
const std::vector<double>& _tagbase::as_float() const { raise_not_of("float"); }
std::vector<double>& _tagbase::as_float() { raise_not_of("float"); }
const std::vector<_rational>& _tagbase::as_rational() const { raise_not_of("rational"); }
std::vector<_rational>& _tagbase::as_rational() { raise_not_of("rational"); }
const std::vector<std::string>& _tagbase::as_string() const { raise_not_of("string"); }
std::vector<std::string>& _tagbase::as_string() { raise_not_of("string"); }
const std::string& _tagbase::as_undefined() const { raise_not_of("undefined"); }
std::string& _tagbase::as_undefined() { raise_not_of("undefined"); }
const std::vector<std::unique_ptr<_ifdlist>>& _tagbase::as_ifdlist() const { raise_not_of("ifdlist"); }
std::vector<std::unique_ptr<_ifdlist>>& _tagbase::as_ifdlist() { raise_not_of("ifdlist"); }
void _tagbase::read_ifdlists(_tiff_reader&) { raise_not_of("ifdlist"); }

void _tagbase::write_entry(_writer& writer, _data_cursor& cursor, _task_controller& controller) {
    std::ostream& out = writer.get_stream();
    const auto entry = out.tellp();
    if (entry < 0) basic_types::detail::raise_write_error();
    // Pseudo tags write only their data and leave the stream back at this entry, taking no entry
    // slot.
    if (id >= TAG_STRIPED_DATA) {
        write(writer, cursor, controller);
        out.seekp(entry);
        return;
    }
    const std::uint32_t n = count();
    writer.write_int16(static_cast<std::int32_t>(id)).write_int16(type).write_uint32(n);
    const std::uint64_t size = type_size(type, n);
    // Values over 4 bytes go to the cursor: the field holds their offset, and the padded size is
    // reserved there; smaller values sit in the field itself. Example: one SHORT is 2 bytes inline
    // plus 2 zeros, an empty tag writes 4 zeros, and 6 ASCII bytes go out of line followed by 2
    // zeros.
    if (size > 4) {
        writer.write_uint32(cursor.next);
        out.seekp(cursor.next);
        cursor.reserve(writer, pad4(size));
    }
    write(writer, cursor, controller);
    write_zeros(writer, pad4(size) - size + (size == 0 ? 4 : 0));
    // The next entry starts 12 bytes after this one, wherever writing left the stream.
    out.seekp(entry + std::streamoff(12));
    if (!out.good()) basic_types::detail::raise_write_error();
}

// Signed integers.
_tag_int::_tag_int(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_SBYTE, TYPE_SSHORT, TYPE_SLONG}, "signed");
}
void _tag_int::read(_tiff_reader& reader, std::uint32_t count) {
    // The constructor limited the type to three, so the final branch is the 32-bit one.
    if (type == TYPE_SBYTE) read_into<std::int8_t>(reader, count, values_);
    else if (type == TYPE_SSHORT) read_into<std::int16_t>(reader, count, values_);
    else read_into<std::int32_t>(reader, count, values_);
}
void _tag_int::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    if (type == TYPE_SBYTE) write_from<std::int8_t>(writer, values_);
    else if (type == TYPE_SSHORT) write_from<std::int16_t>(writer, values_);
    else write_from<std::int32_t>(writer, values_);
    controller.set_progress(1.0f);
}
std::uint32_t _tag_int::count() const { return checked_count(values_.size()); }

// Unsigned integers, possibly offsets of sub-directory lists.
_tag_uint::_tag_uint(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_BYTE, TYPE_SHORT, TYPE_LONG}, "unsigned");
}
_tag_uint::~_tag_uint() = default;
void _tag_uint::read(_tiff_reader& reader, std::uint32_t count) {
    if (type == TYPE_BYTE) read_into<std::uint8_t>(reader, count, values_);
    else if (type == TYPE_SHORT) read_into<std::uint16_t>(reader, count, values_);
    else read_into<std::uint32_t>(reader, count, values_);
}
void _tag_uint::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    if (type == TYPE_BYTE) write_from<std::uint8_t>(writer, values_);
    else if (type == TYPE_SHORT) write_from<std::uint16_t>(writer, values_);
    else write_from<std::uint32_t>(writer, values_);
    controller.set_progress(1.0f);
}
// Loads only once; each value is the offset of the first directory of a chain.
void _tag_uint::read_ifdlists(_tiff_reader& reader) {
    if (lists_loaded_) return;
    lists_loaded_ = true;
    for (std::uint32_t first : values_) lists_.push_back(std::make_unique<_ifdlist>(reader, first));
}
std::uint32_t _tag_uint::count() const { return checked_count(values_.size()); }

// Floating point.
_tag_double::_tag_double(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_FLOAT, TYPE_DOUBLE}, "float");
}
void _tag_double::read(_tiff_reader& reader, std::uint32_t count) {
    if (type == TYPE_FLOAT) read_into<float>(reader, count, values_);
    else read_into<double>(reader, count, values_);
}
void _tag_double::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    if (type == TYPE_FLOAT) write_from<float>(writer, values_);
    else write_from<double>(writer, values_);
    controller.set_progress(1.0f);
}
std::uint32_t _tag_double::count() const { return checked_count(values_.size()); }

// Rationals: signed ones keep a sign and the two magnitudes.
_tag_rational::_tag_rational(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_RATIONAL, TYPE_SRATIONAL}, "rational");
}
void _tag_rational::read(_tiff_reader& reader, std::uint32_t count) {
    std::vector<std::uint32_t> raw;
    read_into<std::uint32_t>(reader, std::size_t(count) * 2, raw);
    values_.reserve(values_.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t n = raw[2 * i], d = raw[2 * i + 1];
        if (type == TYPE_RATIONAL) {
            values_.emplace_back(1, n, d);
            continue;
        }
        // Magnitudes as unsigned negations: -2^31 has no signed positive.
        const bool n_negative = static_cast<std::int32_t>(n) < 0, d_negative = static_cast<std::int32_t>(d) < 0;
        // The sign is negative only when exactly one part is negative and neither is zero.
        // Example: raw -3 and 4 give sign -1 with 3 and 4; -3 and -4 give +1 with 3 and 4; 0 and
        // -5 give +1 with 0 and 5.
        const std::int32_t sign = (n != 0 && d != 0 && n_negative != d_negative) ? -1 : 1;
        values_.emplace_back(sign, n_negative ? 0u - n : n, d_negative ? 0u - d : d);
    }
}
void _tag_rational::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    std::vector<std::uint32_t> raw;
    raw.reserve(values_.size() * 2);
    for (const _rational& r : values_) {
        // The sign goes back on the numerator alone; the denominator is written as its magnitude.
        raw.push_back(type == TYPE_SRATIONAL && r.sign < 0 ? 0u - r.numerator : r.numerator);
        raw.push_back(r.denominator);
    }
    basic_types::write_values(writer.get_stream(), writer.is_big_endian(), raw.data(), raw.size());
    controller.set_progress(1.0f);
}
std::uint32_t _tag_rational::count() const { return checked_count(values_.size()); }

// ASCII strings.
_tag_string::_tag_string(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_ASCII}, "string");
}
void _tag_string::read(_tiff_reader& reader, std::uint32_t count) {
    std::string raw(count, '\0');
    reader.read_int8_array(raw.data(), raw.size());
    // The bytes are read first so that the stream moves past them; a zero count still yields one
    // empty string.
    if (count == 0) {
        values_.emplace_back();
        return;
    }
    // Splits on NUL bytes. Example: "ab\0cd" with count 5 gives "ab" and then "c", since the last
    // byte stands for the absent terminator; "ab\0" gives only "ab".
    std::size_t start = 0;
    while (start < raw.size()) {
        const std::size_t nul = raw.find('\0', start);
        if (nul == std::string::npos) {
            // The last byte stands for the missing terminator.
            values_.push_back(raw.substr(start, raw.size() - 1 - start));
            break;
        }
        values_.push_back(raw.substr(start, nul - start));
        start = nul + 1;
    }
}
void _tag_string::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    _task_progress_counter progress(controller, static_cast<std::int64_t>(values_.size()));
    for (const std::string& s : values_) {
        // Each string is written with its terminator, which matches the size+1 per string that
        // count() sums.
        writer.write_int8_array(s.c_str(), s.size() + 1);
        progress.step();
    }
}
std::uint32_t _tag_string::count() const {
    std::uint64_t n = 0;
    for (const std::string& s : values_) n += s.size() + 1;
    return checked_count(n);
}

// Raw bytes.
_tag_undefined::_tag_undefined(std::uint32_t id, int type) : _tagbase(id, type) {
    check_type(type, {TYPE_UNDEFINED, TYPE_OTHER}, "undefined");
}
void _tag_undefined::read(_tiff_reader& reader, std::uint32_t count) {
    // Appends, like the other families.
    const std::size_t old = value_.size();
    value_.resize(old + count);
    reader.read_int8_array(value_.data() + old, count);
}
void _tag_undefined::write(_writer& writer, _data_cursor&, _task_controller& controller) {
    writer.write_int8_array(value_.data(), value_.size());
    controller.set_progress(1.0f);
}
std::uint32_t _tag_undefined::count() const { return checked_count(value_.size()); }

_tag_pseudotag::~_tag_pseudotag() = default;

// Strips.
_tag_striped_data::_tag_striped_data(_tag_uint* offsets, _tag_uint* byte_counts)
    : _tag_string(TAG_STRIPED_DATA, TYPE_ASCII), offsets_(offsets), byte_counts_(byte_counts) {}

_tag_striped_data::_tag_striped_data(_tiff_reader& reader, _tag_uint* offsets, _tag_uint* byte_counts)
    : _tag_striped_data(offsets, byte_counts) {
    // The strips reuse the string family's storage, one string of raw bytes per strip, while their
    // positions and sizes come from the two given tags.
    const auto& where = offsets->as_unsigned();
    const auto& sizes = byte_counts->as_unsigned();
    if (where.size() != sizes.size()) detail::raise_tiff("StripOffsets and StripByteCount length mismatch");
    // Every strip is checked before the first is read.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < where.size(); ++i) {
        reader.check_range(where[i], sizes[i]);
        // Example: offsets {8, 100} with counts {50, 20} have each range checked and then 70 bytes
        // charged in total.
        total += sizes[i];
    }
    reader.charge(total);
    std::vector<std::string>& strips = as_string();
    strips.reserve(where.size());
    for (std::size_t i = 0; i < where.size(); ++i) {
        reader.seek(where[i]);
        std::string strip(sizes[i], '\0');
        reader.read_int8_array(strip.data(), strip.size());
        strips.push_back(std::move(strip));
    }
}

namespace {

// Strips go out in blocks of about this many bytes (at least one strip a
// block): one write each, with no seeking between strips. A block small
// enough to stay in the processor's cache between being made and being
// copied into the system's file cache writes fastest.
constexpr std::uint64_t strip_block_bytes = std::uint64_t(1) << 20;

// Writes `n` strips back to back from the cursor, each padded with zeros to
// a multiple of 4 bytes, and appends their offsets and byte counts. `fill`
// makes strips [first, last) into a block buffer; with `overlap`, the next
// block is made on a helper thread while this one writes the block before.
template <typename Size, typename Fill>
void write_strip_blocks(_writer& writer, _data_cursor& cursor, _tag_uint& offsets, _tag_uint& byte_counts,
                        std::size_t n, Size size, Fill fill, bool overlap, _task_controller& controller) {
    // Both tags must start empty: they receive one offset and one unpadded byte count per strip.
    ZEL_ASSERT(offsets.as_unsigned().empty() && byte_counts.as_unsigned().empty());
    // Every offset is known, and checked against the 32-bit limit, before
    // anything is written.
    std::vector<std::size_t> block_ends;
    std::vector<std::uint64_t> block_sizes;
    {
        std::uint64_t at = cursor.next, block = 0;
        offsets.as_unsigned().reserve(n);
        byte_counts.as_unsigned().reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t bytes = size(k);
            const std::uint64_t padded = pad4(bytes);
            // The test is written as a subtraction so that at+padded cannot pass 2^32 - 1
            // unnoticed.
            if (padded > 0xFFFFFFFFull - at)
                raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_core", "Image is too large"));
            // A strip that would push a non-empty block past the limit starts a new block.
            // Example: strips of 300000 bytes form blocks of three, since a fourth would make
            // 1200000 bytes; a 2 MiB strip forms a block on its own.
            if (block > 0 && block + padded > strip_block_bytes) {
                block_ends.push_back(k);
                block_sizes.push_back(block);
                block = 0;
            }
            // Offsets advance by padded sizes, while byte counts keep the unpadded ones.
            offsets.as_unsigned().push_back(static_cast<std::uint32_t>(at));
            byte_counts.as_unsigned().push_back(static_cast<std::uint32_t>(bytes));
            at += padded;
            block += padded;
        }
        if (n > 0) {
            block_ends.push_back(n);
            block_sizes.push_back(block);
        }
    }
    std::ostream& out = writer.get_stream();
    cursor.reserve(writer, 0);  // the stream reaches the first strip
    out.seekp(cursor.next);
    if (!out.good()) basic_types::detail::raise_write_error();
    _task_progress_counter progress(controller, static_cast<std::int64_t>(n));
    const std::size_t blocks = block_ends.size();
    std::uint64_t largest = 0;
    for (std::uint64_t b : block_sizes) largest = std::max(largest, b);
    // Two buffers: one being written, one being made. The future is declared
    // after them, so that an error leaves no helper writing into them.
    std::vector<char> buffers[2];
    buffers[0].resize(static_cast<std::size_t>(largest));
    if (overlap && blocks > 1) buffers[1].resize(static_cast<std::size_t>(largest));
    std::future<void> pending;
    // Block b covers the strips from the previous block's end up to block_ends[b], exclusive.
    auto make = [&](std::size_t b, char* into) { fill(b == 0 ? 0 : block_ends[b - 1], block_ends[b], into); };
    // The first block is made on this thread before the loop starts.
    if (blocks > 0) make(0, buffers[0].data());
    for (std::size_t b = 0; b < blocks; ++b) {
        char* current = overlap ? buffers[b % 2].data() : buffers[0].data();
        if (b > 0) {
            // With overlap, the block was made by the helper launched in the previous round, and
            // get() rethrows any error from it; without overlap, the block is made now into the
            // single buffer.
            if (overlap)
                pending.get();
            else
                make(b, current);
        }
        // The helper fills the other buffer, which held the block written in the last round, so it
        // never touches the buffer being written; calling get() before each launch keeps at most
        // one fill running.
        if (overlap && b + 1 < blocks)
            pending = std::async(std::launch::async, make, b + 1, buffers[(b + 1) % 2].data());
        writer.write_int8_array(current, static_cast<std::size_t>(block_sizes[b]));
        if (!out.good()) basic_types::detail::raise_write_error();
        cursor.advance(block_sizes[b]);
        // Progress advances once for each strip of the block just written.
        for (std::size_t k = b == 0 ? 0 : block_ends[b - 1]; k < block_ends[b]; ++k) progress.step();
    }
}

}  // namespace

void _tag_striped_data::write(_writer& writer, _data_cursor& cursor, _task_controller& controller) {
    const std::vector<std::string>& strips = as_string();
    write_strip_blocks(
        writer, cursor, *offsets_, *byte_counts_, strips.size(), [&](std::size_t k) { return strips[k].size(); },
        [&](std::size_t first, std::size_t last, char* out) {
            for (std::size_t k = first; k < last; ++k) {
                // Empty strips make an empty block, whose buffer may be null.
                const std::string& strip = strips[k];
                if (strip.empty()) continue;
                std::memcpy(out, strip.data(), strip.size());
                // Pads with zeros up to the 4-byte boundary that the planned offsets assume.
                const std::size_t padded = static_cast<std::size_t>(pad4(strip.size()));
                std::memset(out + strip.size(), 0, padded - strip.size());
                out += padded;
            }
        },
        false, controller);
}

// Sums the unpadded strip sizes, with no terminator per strip, unlike the string family.
std::uint32_t _tag_striped_data::count() const {
    std::uint64_t n = 0;
    for (const std::string& s : as_string()) n += s.size();
    return checked_count(n);
}

// Strips made while they are written.
_strip_source_itf::~_strip_source_itf() = default;

_tag_strip_source::_tag_strip_source(_tag_uint* offsets, _tag_uint* byte_counts, _strip_source_itf& source)
    : _tagbase(TAG_STRIPED_DATA, TYPE_UNDEFINED), offsets_(offsets), byte_counts_(byte_counts), source_(&source) {}

void _tag_strip_source::read(_tiff_reader&, std::uint32_t) {}

// Overlap is on, so after the first block the source's fill runs on a helper thread, one call at a
// time, while the previous block is written; strip_count and strip_bytes are called on this
// thread.
void _tag_strip_source::write(_writer& writer, _data_cursor& cursor, _task_controller& controller) {
    write_strip_blocks(
        writer, cursor, *offsets_, *byte_counts_, source_->strip_count(),
        [&](std::size_t k) { return source_->strip_bytes(k); },
        [&](std::size_t first, std::size_t last, char* out) { source_->fill(first, last, out); }, true, controller);
}

std::uint32_t _tag_strip_source::count() const {
    std::uint64_t n = 0;
    // Asks the source for every strip's size again; the total is unpadded.
    for (std::size_t k = 0; k < source_->strip_count(); ++k) n += source_->strip_bytes(k);
    return checked_count(n);
}

// Sub-directory lists.
_tag_ifds::_tag_ifds(_tag_uint* offsets) : _tagbase(TAG_IFDS, TYPE_LONG), offsets_(offsets) {}
_tag_ifds::~_tag_ifds() = default;
void _tag_ifds::read(_tiff_reader&, std::uint32_t) {}
void _tag_ifds::write(_writer& writer, _data_cursor& cursor, _task_controller& controller) {
    // Offsets are rebuilt on each write: each list is written at the cursor, and the record
    // receives the offset of that list's first directory through set_offset.
    offsets_->as_unsigned().clear();
    const int n = static_cast<int>(lists_.size());
    for (int i = 0; i < n; ++i) {
        _task_controller_scaled part(controller, i, n);
        writer.get_stream().seekp(cursor.next);
        _offset_record_uint32 first;
        lists_[static_cast<std::size_t>(i)]->write(writer, cursor, first, part);
        offsets_->as_unsigned().push_back(first.value);
    }
}
std::uint32_t _tag_ifds::count() const { return checked_count(lists_.size()); }

std::unique_ptr<_tagbase> read_tag(_tiff_reader& reader) {
    const std::uint32_t id = reader.read_uint16();
    int type = reader.read_uint16();
    const std::uint32_t count = reader.read_uint32();
    // Types outside 1..12 are kept as raw bytes under TYPE_OTHER.
    if (type < 1 || type > 12) type = TYPE_OTHER;
    const std::uint64_t size = type_size(type, count);
    std::uint64_t value_offset;
    // Over 4 bytes the field is an offset, which is checked against the file; otherwise the value
    // is the field itself, which is skipped so that the reader reaches the entry's end.
    if (size > 4) {
        value_offset = reader.read_uint32();
        reader.check_range(value_offset, size);
    } else {
        value_offset = reader.tell();
        reader.read_uint32();
    }
    const std::uint64_t entry_end = reader.tell();

    std::unique_ptr<_tagbase> tag;
    switch (type) {
    case TYPE_ASCII: tag = std::make_unique<_tag_string>(id, type); break;
    case TYPE_RATIONAL: case TYPE_SRATIONAL: tag = std::make_unique<_tag_rational>(id, type); break;
    case TYPE_SBYTE: case TYPE_SSHORT: case TYPE_SLONG: tag = std::make_unique<_tag_int>(id, type); break;
    case TYPE_UNDEFINED: case TYPE_OTHER: tag = std::make_unique<_tag_undefined>(id, type); break;
    case TYPE_FLOAT: case TYPE_DOUBLE: tag = std::make_unique<_tag_double>(id, type); break;
    // Remaining types land in the unsigned family, whose constructor refuses any type it does not
    // accept.
    default: tag = std::make_unique<_tag_uint>(id, type); break;
    }
    // For inline values, this is the position of the entry's own value field.
    tag->offset = static_cast<std::uint32_t>(value_offset);
    reader.charge(size);
    reader.seek(value_offset);
    tag->read(reader, count);
    // Seeking back to the entry's end lets the directory read the next entry wherever the values
    // were.
    reader.seek(entry_end);
    return tag;
}

}  // namespace zel::io::tiff
