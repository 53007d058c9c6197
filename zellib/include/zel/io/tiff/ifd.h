// Directories, directory chains and whole files of the TIFF container model.
#pragma once

#include <zel/io/tiff/tags.h>

#include <map>
#include <memory>
#include <vector>

namespace zel::io::tiff {

// One image file directory: tags by number (at most one each) and the
// pseudo-tags in the order they were added. Owns all of them.
class _ifd : public _offset_provider_itf {
public:
    _ifd();
    // Reads one directory at the reader's position. An empty one raises
    // "Wrong TIFF IFD (tag count == 0)".
    explicit _ifd(_tiff_reader& reader);
    ~_ifd() override;

    // Patches the next-directory field written by write().
    void set_offset(basic_types::_writer& writer, std::uint32_t offset) override;

    // A pseudo-tag is appended; any other replaces the tag of its number.
    // Returns the tag, still owned by the directory.
    _tagbase* add_tag(std::unique_ptr<_tagbase> tag);

    // Missing: "Tag <n> is not found".
    const _tagbase& get_tag(std::uint32_t number) const;
    _tagbase& get_tag(std::uint32_t number);
    // Null when missing.
    _tagbase* find_tag(std::uint32_t number) const;

    // The one value of an unsigned tag; "Tag has multiple values" unless it
    // holds exactly one.
    std::uint32_t get_uint(std::uint32_t number) const;
    // Any failure of the above gives the default.
    std::uint32_t get_uint(std::uint32_t number, std::uint32_t default_value) const;

    const std::map<std::uint32_t, std::unique_ptr<_tagbase>>& tags() const { return tags_; }
    const std::vector<std::unique_ptr<_tagbase>>& pseudo_tags() const { return pseudo_tags_; }

    // Writes the directory at the writer's position (pseudo-tag data and
    // out-of-line values follow in the data area) and points the previous
    // provider here.
    void write(basic_types::_writer& writer, _data_cursor& cursor, _offset_provider_itf& previous,
               _task_controller& controller);

private:
    std::map<std::uint32_t, std::unique_ptr<_tagbase>> tags_;
    std::vector<std::unique_ptr<_tagbase>> pseudo_tags_;
    std::int64_t next_field_ = -1;
};

// One chain of directories in file order; owns them.
class _ifdlist : public std::vector<std::unique_ptr<_ifd>> {
public:
    _ifdlist();
    // Reads the chain starting at first_offset (0: empty).
    _ifdlist(_tiff_reader& reader, std::uint32_t first_offset);
    virtual ~_ifdlist();

    void write(basic_types::_writer& writer, _data_cursor& cursor, _offset_provider_itf& first,
               _task_controller& controller);
};

// A TIFF file opened for reading: header and main chain parsed at once. The
// stream stays the caller's and must outlive the object; strips and
// sub-directories are read later through get_reader().
class _tifffile {
public:
    explicit _tifffile(std::istream& in);
    virtual ~_tifffile();

    _ifdlist& get_ifds() { return ifds_; }
    const _ifdlist& get_ifds() const { return ifds_; }
    _tiff_reader& get_reader() { return reader_; }
    std::uint32_t first_ifd_offset() const { return first_offset_; }

private:
    _tiff_reader reader_;
    std::uint32_t first_offset_ = 0;
    _ifdlist ifds_;
};

// A TIFF file to be written: append directories to get_ifds(), then write.
class _wtifffile : public _offset_provider_itf {
public:
    _wtifffile();
    ~_wtifffile() override;

    void set_offset(basic_types::_writer& writer, std::uint32_t offset) override;

    _ifdlist& get_ifds() { return ifds_; }

    // The whole file at the writer's position, in the writer's byte order.
    void write(basic_types::_writer& writer, _task_controller& controller);
    void write(basic_types::_writer& writer);

private:
    _ifdlist ifds_;
    std::int64_t header_field_ = -1;
};

}  // namespace zel::io::tiff
