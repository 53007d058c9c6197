/*
 * Reads and writes TIFF directory chains. Reading follows the header's first offset and then each
 * directory's 4-byte next link until it meets a zero link, checking and charging each directory's
 * bytes on the reader before its tags are read. Writing runs the other way: each directory patches
 * the link field of the item before it, either the file header or the previous directory, with its
 * own start. It leaves its own link zero for a following directory to patch.
 */
#include "io/iobase/tiff/tiff_errors.h"

#include <zel/io/tiff/ifd.h>
#include <zel/task_controller.h>

namespace zel::io::tiff {

using basic_types::_writer;

_ifd::_ifd() = default;

_ifd::_ifd(_tiff_reader& reader) {
    const std::uint64_t start = reader.tell();
    const std::uint32_t n = reader.read_uint16();
    if (n == 0) detail::raise_tiff("Wrong TIFF IFD (tag count == 0)");
    // The entries must lie in the file before any is read.
    reader.check_range(start, 2 + 12 * std::uint64_t(n));
    // Example: 3 tags check 2+36 = 38 bytes and charge 42; the extra 4 are the next-directory
    // link, which the chain reader reads after this constructor returns.
    reader.charge(2 + 12 * std::uint64_t(n) + 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<_tagbase> tag = read_tag(reader);
        tags_[tag->id] = std::move(tag);  // a number met twice keeps the later tag
    }
}

_ifd::~_ifd() = default;

void _ifd::set_offset(_writer& writer, std::uint32_t offset) {
    // write() must have run first, since it records where this directory's link sits; the stream
    // position is restored afterwards.
    ZEL_ASSERT(next_field_ >= 0);
    std::ostream& out = writer.get_stream();
    const auto here = out.tellp();
    out.seekp(next_field_);
    writer.write_uint32(offset);
    out.seekp(here);
}

_tagbase* _ifd::add_tag(std::unique_ptr<_tagbase> tag) {
    ZEL_ASSERT(tag != nullptr);
    _tagbase* raw = tag.get();
    // Ids at or above TAG_STRIPED_DATA go to a list, so several can coexist and find_tag never
    // sees them; other ids replace any tag with the same id. The directory keeps ownership of the
    // returned pointer.
    if (tag->id >= TAG_STRIPED_DATA)
        pseudo_tags_.push_back(std::move(tag));
    else
        tags_[tag->id] = std::move(tag);
    return raw;
}

_tagbase* _ifd::find_tag(std::uint32_t number) const {
    const auto it = tags_.find(number);
    return it == tags_.end() ? nullptr : it->second.get();
}

const _tagbase& _ifd::get_tag(std::uint32_t number) const {
    if (_tagbase* tag = find_tag(number)) return *tag;
    detail::raise_tiff_fmt("Tag {0} is not found", std::to_string(number));
}

_tagbase& _ifd::get_tag(std::uint32_t number) {
    return const_cast<_tagbase&>(static_cast<const _ifd&>(*this).get_tag(number));
}

std::uint32_t _ifd::get_uint(std::uint32_t number) const {
    const auto& values = get_tag(number).as_unsigned();
    if (values.size() != 1) detail::raise_tiff("Tag has multiple values");
    return values[0];
}

std::uint32_t _ifd::get_uint(std::uint32_t number, std::uint32_t default_value) const {
    // Any exception from the lookup, whether a missing tag, a tag outside the unsigned family or
    // more than one value, yields the default.
    try {
        return get_uint(number);
    } catch (const std::exception&) {
        return default_value;
    }
}

void _ifd::write(_writer& writer, _data_cursor& cursor, _offset_provider_itf& previous,
                 _task_controller& controller) {
    std::ostream& out = writer.get_stream();
    const auto here = out.tellp();
    if (here < 0) basic_types::detail::raise_write_error();
    cursor.check_room(0);
    previous.set_offset(writer, static_cast<std::uint32_t>(static_cast<std::streamoff>(here)));
    const std::uint64_t n = tags_.size();
    // Room for the 2-byte count, 12 bytes per entry and the 4-byte link; the count covers only
    // keyed tags, as pseudo tags write data but no entry.
    cursor.reserve(writer, 12 * n + 6);
    writer.write_int16(static_cast<std::int32_t>(n));
    const int steps = static_cast<int>(pseudo_tags_.size() + n);
    int k = 0;
    // Pseudo tags go first: strip writing fills the offset and byte-count tags it was given, and
    // those values must be in place before the keyed loop writes their entries.
    for (auto& tag : pseudo_tags_) {
        _task_controller_scaled part(controller, k++, steps);
        tag->write_entry(writer, cursor, part);
    }
    for (auto& [number, tag] : tags_) {
        _task_controller_scaled part(controller, k++, steps);
        tag->write_entry(writer, cursor, part);
    }
    // This zero link ends the chain unless a following directory patches it through set_offset.
    next_field_ = static_cast<std::streamoff>(out.tellp());
    writer.write_uint32(0);
}

_ifdlist::_ifdlist() = default;

_ifdlist::_ifdlist(_tiff_reader& reader, std::uint32_t first_offset) {
    std::uint32_t offset = first_offset;
    while (offset != 0) {
        reader.enter_ifd(offset);
        reader.check_range(offset, 2);
        reader.seek(offset);
        push_back(std::make_unique<_ifd>(reader));
        // Once the directory has been read, the reader sits on its next-directory link.
        offset = reader.read_uint32();
    }
}

_ifdlist::~_ifdlist() = default;

void _ifdlist::write(_writer& writer, _data_cursor& cursor, _offset_provider_itf& first,
                     _task_controller& controller) {
    _offset_provider_itf* previous = &first;
    const int n = static_cast<int>(size());
    for (int i = 0; i < n; ++i) {
        _task_controller_scaled part(controller, i, n);
        writer.get_stream().seekp(cursor.next);
        _ifd& ifd = *(*this)[static_cast<std::size_t>(i)];
        ifd.write(writer, cursor, *previous, part);
        previous = &ifd;
    }
}

_tifffile::_tifffile(std::istream& in) : reader_(in, false) {
    const std::uint16_t mark = reader_.read_uint16();
    if (mark == 0x4D4D)
        reader_.set_big_endian(true);
    else if (mark != 0x4949)
        detail::raise_tiff("File is not TIFF (illegal byte order marker)");
    if (reader_.read_uint16() != 42) detail::raise_tiff("File is not TIFF (invalid signature)");
    first_offset_ = reader_.read_uint32();
    // The first directory must start after the 8-byte header and leave room for its 2-byte count.
    if (first_offset_ < reader_.tell() || std::uint64_t(first_offset_) + 2 > reader_.length())
        detail::raise_tiff("Malformed TIFF file (0ifd offset out of range)");
    _ifdlist chain(reader_, first_offset_);
    ifds_.swap(chain);
}

_tifffile::~_tifffile() = default;

_wtifffile::_wtifffile() = default;
_wtifffile::~_wtifffile() = default;

void _wtifffile::set_offset(_writer& writer, std::uint32_t offset) {
    ZEL_ASSERT(header_field_ >= 0);
    std::ostream& out = writer.get_stream();
    const auto here = out.tellp();
    out.seekp(header_field_);
    writer.write_uint32(offset);
    out.seekp(here);
}

void _wtifffile::write(_writer& writer, _task_controller& controller) {
    std::ostream& out = writer.get_stream();
    writer.write_int16(writer.is_big_endian() ? 0x4D4D : 0x4949).write_int16(42);
    // The zero written next is patched by the first directory, which receives this object as its
    // predecessor.
    header_field_ = static_cast<std::streamoff>(out.tellp());
    writer.write_uint32(0);
    const auto after_header = out.tellp();
    if (after_header < 0) basic_types::detail::raise_write_error();
    _data_cursor cursor(static_cast<std::uint32_t>(static_cast<std::streamoff>(after_header)));
    ifds_.write(writer, cursor, *this, controller);
}

void _wtifffile::write(_writer& writer) {
    _task_controller_dummy controller;
    write(writer, controller);
}

}  // namespace zel::io::tiff
