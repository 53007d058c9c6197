// The tags of the TIFF container model: typed values of directory entries,
// how they are read from a file and written back as 12-byte entries with
// inline or out-of-line values, the pseudo-tags that carry strips and
// sub-directory lists, and the offset providers that patch offsets known
// only later.
#pragma once

#include <zel/io/basic_types.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zel {
class _task_controller;
}

namespace zel::io::tiff {

class _ifdlist;

// TIFF 6.0 field types; 13 stands for every type the model does not know.
enum : int {
    TYPE_BYTE = 1, TYPE_ASCII = 2, TYPE_SHORT = 3, TYPE_LONG = 4, TYPE_RATIONAL = 5,
    TYPE_SBYTE = 6, TYPE_UNDEFINED = 7, TYPE_SSHORT = 8, TYPE_SLONG = 9, TYPE_SRATIONAL = 10,
    TYPE_FLOAT = 11, TYPE_DOUBLE = 12, TYPE_OTHER = 13
};

// Tag numbers from 65536 on mark pseudo-tags: they own data but are never
// written as entries.
inline constexpr std::uint32_t TAG_STRIPED_DATA = 65536;
inline constexpr std::uint32_t TAG_IFDS = 65537;

// Bytes of one element of the type (0 for type 0, 1 for 13 and unknown).
std::uint32_t element_size(int type) noexcept;
// count x element size, in 64 bits so that no count wraps.
std::uint64_t type_size(int type, std::uint64_t count) noexcept;

// The byte-order reader of a TIFF file being parsed. It knows the file's
// length (measured once) so that every offset and size is checked before
// anything is read or allocated, and it keeps what makes parsing bounded:
// the directories already read (a chain that comes back is an error) and a
// budget of bytes that may be read in all (8 times the length plus 64 KiB),
// so that overlapping values cannot make parsing quadratic.
class _tiff_reader : public basic_types::_reader {
public:
    explicit _tiff_reader(std::istream& in, bool big_endian = false);
    ~_tiff_reader() override;

    std::uint64_t length() const noexcept { return length_; }

    // Raises "Truncated or malformed TIFF file (data past the end of the
    // file)" unless [offset, offset + size) lies inside the file.
    void check_range(std::uint64_t offset, std::uint64_t size) const;
    // Takes bytes from the budget; raises "Malformed TIFF file (too much
    // overlapping data)" when it is spent.
    void charge(std::uint64_t bytes);
    // Records a directory about to be read; one read before raises
    // "Malformed TIFF file (IFD loop)".
    void enter_ifd(std::uint32_t offset);

    void seek(std::uint64_t offset);
    std::uint64_t tell();

private:
    std::uint64_t length_ = 0;
    std::uint64_t budget_ = 0;
    std::set<std::uint32_t> visited_;
};

struct _rational {
    std::int32_t sign = 1;  // +1 or -1
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;

    _rational() = default;
    _rational(std::uint32_t n, std::uint32_t d) : numerator(n), denominator(d) {}
    _rational(std::int32_t s, std::uint32_t n, std::uint32_t d) : sign(s), numerator(n), denominator(d) {}
    bool operator==(const _rational&) const = default;
};

// Anything with a 32-bit offset field filled in once the offset is known.
class _offset_provider_itf {
public:
    virtual ~_offset_provider_itf();
    virtual void set_offset(basic_types::_writer& writer, std::uint32_t offset) = 0;
};

// Only records the offset.
class _offset_record_uint32 : public _offset_provider_itf {
public:
    void set_offset(basic_types::_writer& writer, std::uint32_t offset) override;
    std::uint32_t value = 0;
};

// The writer's data-area allocator: next is the first free file offset.
class _data_cursor {
public:
    explicit _data_cursor(std::uint32_t first_free = 8) : next(first_free) {}

    // Takes size bytes at next and makes sure the stream reaches next + size
    // (appending zeros where it does not yet). TIFF offsets are 32-bit: going
    // past 2^32 - 1 raises "Image is too large".
    void reserve(basic_types::_writer& writer, std::uint64_t size);
    // The same limit, checked before data is written at next.
    void check_room(std::uint64_t size) const;
    // Records size bytes the caller has just written at next (the stream
    // reaching next before): next moves past them, without asking the stream.
    void advance(std::uint64_t size);

    std::uint32_t next;

private:
    std::uint64_t known_end_ = 0;  // the stream reaches at least this far
};

class _tagbase {
public:
    _tagbase(std::uint32_t id, int type) : id(id), type(type) {}
    _tagbase(const _tagbase&) = delete;
    _tagbase& operator=(const _tagbase&) = delete;

    // Appends count values read at the reader's position.
    virtual void read(_tiff_reader& reader, std::uint32_t count) = 0;
    // Writes all values at the writer's position.
    virtual void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) = 0;
    virtual ~_tagbase();

    // Each family's values; asking a tag of another family raises
    // "Tag is not of <family> type".
    virtual const std::vector<std::int32_t>& as_signed() const;
    virtual std::vector<std::int32_t>& as_signed();
    virtual const std::vector<std::uint32_t>& as_unsigned() const;
    virtual std::vector<std::uint32_t>& as_unsigned();
    virtual const std::vector<double>& as_float() const;
    virtual std::vector<double>& as_float();
    virtual const std::vector<_rational>& as_rational() const;
    virtual std::vector<_rational>& as_rational();
    virtual const std::vector<std::string>& as_string() const;
    virtual std::vector<std::string>& as_string();
    virtual const std::string& as_undefined() const;
    virtual std::string& as_undefined();
    virtual const std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist() const;
    virtual std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist();
    // Loads the directory lists whose offsets the tag holds.
    virtual void read_ifdlists(_tiff_reader& reader);

    // The TIFF count of the value.
    virtual std::uint32_t count() const = 0;

    // Writes one 12-byte entry at the writer's position (values that do not
    // fit go to the data area) and leaves the writer after it; a pseudo-tag
    // writes its data through the cursor and leaves the writer where it was.
    void write_entry(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller);

    std::uint32_t id;
    int type;
    // File position of the value as read (the entry's own value field for
    // values of 4 bytes or less); unused when writing.
    std::uint32_t offset = 0;
};

class _tag_int : public _tagbase {
public:
    _tag_int(std::uint32_t id, int type);
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<std::int32_t>& as_signed() const override { return values_; }
    std::vector<std::int32_t>& as_signed() override { return values_; }
    std::uint32_t count() const override;

private:
    std::vector<std::int32_t> values_;
};

class _tag_uint : public _tagbase {
public:
    _tag_uint(std::uint32_t id, int type);
    ~_tag_uint() override;
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<std::uint32_t>& as_unsigned() const override { return values_; }
    std::vector<std::uint32_t>& as_unsigned() override { return values_; }
    const std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist() const override { return lists_; }
    std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist() override { return lists_; }
    // Once: one directory list per value, read from that offset.
    void read_ifdlists(_tiff_reader& reader) override;
    std::uint32_t count() const override;

private:
    std::vector<std::uint32_t> values_;
    std::vector<std::unique_ptr<_ifdlist>> lists_;
    bool lists_loaded_ = false;
};

class _tag_double : public _tagbase {
public:
    _tag_double(std::uint32_t id, int type);
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<double>& as_float() const override { return values_; }
    std::vector<double>& as_float() override { return values_; }
    std::uint32_t count() const override;

private:
    std::vector<double> values_;
};

class _tag_rational : public _tagbase {
public:
    _tag_rational(std::uint32_t id, int type);
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<_rational>& as_rational() const override { return values_; }
    std::vector<_rational>& as_rational() override { return values_; }
    std::uint32_t count() const override;

private:
    std::vector<_rational> values_;
};

// ASCII: the strings without their terminators; count is the sum of
// (length + 1).
class _tag_string : public _tagbase {
public:
    _tag_string(std::uint32_t id, int type);
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<std::string>& as_string() const override { return values_; }
    std::vector<std::string>& as_string() override { return values_; }
    std::uint32_t count() const override;

private:
    std::vector<std::string> values_;
};

class _tag_undefined : public _tagbase {
public:
    _tag_undefined(std::uint32_t id, int type);
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::string& as_undefined() const override { return value_; }
    std::string& as_undefined() override { return value_; }
    std::uint32_t count() const override;

private:
    std::string value_;
};

class _tag_pseudotag {
public:
    virtual ~_tag_pseudotag();
};

// The strips of an image (one string of raw bytes each), with the offsets
// and byte-counts tags of the same directory, which it refers to.
class _tag_striped_data : public _tag_string, public _tag_pseudotag {
public:
    // For writing: the strips are appended to as_string(); the two tags must
    // be empty and receive one value per strip when written.
    _tag_striped_data(_tag_uint* offsets, _tag_uint* byte_counts);
    // Reads the strips the two tags describe. Different lengths raise
    // "StripOffsets and StripByteCount length mismatch"; a strip outside the
    // file, "Malformed TIFF file (tag value out of range)".
    _tag_striped_data(_tiff_reader& reader, _tag_uint* offsets, _tag_uint* byte_counts);

    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    // The sum of the strip lengths.
    std::uint32_t count() const override;

private:
    _tag_uint* offsets_;
    _tag_uint* byte_counts_;
};

// Strips whose bytes are made while the file is written, block by block,
// instead of being held whole in memory first.
class _strip_source_itf {
public:
    virtual ~_strip_source_itf();
    virtual std::size_t strip_count() const = 0;
    // The length of a strip, known before any is made.
    virtual std::uint32_t strip_bytes(std::size_t strip) const = 0;
    // Strips [first, last) back to back at `out`, each followed by zeros up
    // to a multiple of 4 bytes. Called in strip order, on a helper thread, so
    // that making one block overlaps writing the one before.
    virtual void fill(std::size_t first, std::size_t last, char* out) = 0;
};

// The strips of an image from a strip source, written as _tag_striped_data
// writes its strips (same offsets, same padding), with the offsets and
// byte-counts tags of the same directory.
class _tag_strip_source : public _tagbase, public _tag_pseudotag {
public:
    _tag_strip_source(_tag_uint* offsets, _tag_uint* byte_counts, _strip_source_itf& source);

    // Never read.
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    // The sum of the strip lengths.
    std::uint32_t count() const override;

private:
    _tag_uint* offsets_;
    _tag_uint* byte_counts_;
    _strip_source_itf* source_;
};

// Sub-directory lists written by this directory; their offsets go into the
// offsets tag (a normal entry of the same directory).
class _tag_ifds : public _tagbase, public _tag_pseudotag {
public:
    explicit _tag_ifds(_tag_uint* offsets);
    ~_tag_ifds() override;
    void read(_tiff_reader& reader, std::uint32_t count) override;
    void write(basic_types::_writer& writer, _data_cursor& cursor, _task_controller& controller) override;
    const std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist() const override { return lists_; }
    std::vector<std::unique_ptr<_ifdlist>>& as_ifdlist() override { return lists_; }
    std::uint32_t count() const override;

private:
    _tag_uint* offsets_;
    std::vector<std::unique_ptr<_ifdlist>> lists_;
};

// Reads one 12-byte entry at the reader's position and its value; leaves the
// reader just after the entry. Types 0 and above 12 become 13.
std::unique_ptr<_tagbase> read_tag(_tiff_reader& reader);

}  // namespace zel::io::tiff
