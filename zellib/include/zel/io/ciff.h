// The Camera Image File Format of Canon's older RAW files (CRW): a header and
// a tree of heaps, each a block of data with a table of records at its end.
// Only the records are read here; the pixel data is LibRaw's.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zel/io/basic_types.h>

namespace zel::io::ciff {

// Heaps nest at most this deep, the root heap included.
constexpr int max_heap_depth = 16;

// One record's value: its id, data type and where it lies in the stream.
class _tagbase {
public:
    _tagbase(std::uint16_t tag_id, std::uint64_t position, std::uint64_t length)
        : tag_id(tag_id), data_type(static_cast<std::uint16_t>(tag_id & 0x3800)), position(position),
          length(length) {}
    virtual ~_tagbase();

    std::uint16_t tag_id;     // the record's 14-bit id
    std::uint16_t data_type;  // tag_id & 0x3800
    std::uint64_t position;   // absolute stream position of the value
    std::uint64_t length;     // value length in bytes
};

// Data type 0x0000: the value bytes.
class _tag_byte : public _tagbase {
public:
    _tag_byte(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::vector<std::uint8_t> values;
};

// Data type 0x0800: the text up to the first zero byte.
class _tag_ascii : public _tagbase {
public:
    _tag_ascii(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::string text;
};

// Data type 0x1000: length / 2 16-bit values.
class _tag_word : public _tagbase {
public:
    _tag_word(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::vector<std::uint16_t> values;
};

// Data type 0x1800: length / 4 unsigned 32-bit values.
class _tag_dword : public _tagbase {
public:
    _tag_dword(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::vector<std::uint32_t> values;
};

// 0x080A: maker and model.
class _tag_ModelName : public _tagbase {
public:
    _tag_ModelName(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::string maker;
    std::string model;
};

// Fixed records of one 16-bit value.
class _tag_TargetImageType : public _tagbase {
public:
    _tag_TargetImageType(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint16_t value = 0;
};
class _tag_SR_ReleaseMethod : public _tagbase {
public:
    _tag_SR_ReleaseMethod(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint16_t value = 0;
};
class _tag_SR_ReleaseTiming : public _tagbase {
public:
    _tag_SR_ReleaseTiming(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint16_t value = 0;
};
class _tag_BodySensitivity : public _tagbase {
public:
    _tag_BodySensitivity(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint16_t value = 0;
};

class _tag_ImageFormat : public _tagbase {
public:
    _tag_ImageFormat(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint16_t file_format_high = 0;  // high 16 bits of the format word
    std::uint16_t file_format_low = 0;   // low 16 bits
    float target_compression_ratio = 0.0f;
};

// Fixed records of one unsigned 32-bit value.
class _tag_RecordID : public _tagbase {
public:
    _tag_RecordID(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t value = 0;
};
class _tag_SelfTimerTime : public _tagbase {
public:
    _tag_SelfTimerTime(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t value = 0;
};
class _tag_BodyID : public _tagbase {
public:
    _tag_BodyID(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t value = 0;
};
class _tag_SerialNumber : public _tagbase {
public:
    _tag_SerialNumber(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t value = 0;
};

class _tag_SR_TargetDistanceSetting : public _tagbase {
public:
    _tag_SR_TargetDistanceSetting(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    float value = 0.0f;
};

class _tag_CapturedTime : public _tagbase {
public:
    _tag_CapturedTime(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t time_count = 0;  // seconds
    std::int32_t time_zone_code = 0;
    std::uint32_t time_zone_info = 0;
};

class _tag_ImageSpec : public _tagbase {
public:
    _tag_ImageSpec(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    float pixel_aspect_ratio = 0.0f;
    std::int32_t rotation_angle = 0;
    std::uint32_t component_bit_depth = 0;
    std::uint32_t color_bit_depth = 0;
    std::uint8_t color_bw_low = 0;   // lowest byte of the colour/BW word
    std::uint8_t color_bw_high = 0;  // its second byte
};

class _tag_SR_EF : public _tagbase {
public:
    _tag_SR_EF(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    std::uint32_t values[2] = {0, 0};
};

class _tag_MI_EV : public _tagbase {
public:
    _tag_MI_EV(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    float value = 0.0f;
};

class _tag_SR_Exposure : public _tagbase {
public:
    _tag_SR_Exposure(basic_types::_reader& r, std::uint16_t id, std::uint64_t length);
    float exposure_compensation = 0.0f;
    float shutter_value = 0.0f;
    float aperture_value = 0.0f;
};

// A heap: its records by id, in ascending id order. A later record with an
// id already present replaces the earlier one.
class _heap : public _tagbase {
public:
    using tag_map = std::map<std::uint16_t, std::unique_ptr<_tagbase>>;

    // Reads the heap of `length` bytes at the reader's current position;
    // `depth` is its nesting level, 1 for the root heap. `budget` is what the
    // reading of the whole tree may still visit, in bytes (10 a record and the
    // length of each value read from a data area); it is shared by the heaps
    // of one tree, so records that point at the same bytes again and again
    // cannot make the work grow faster than the file. Null gives the heap a
    // budget of its own, twice its length.
    _heap(basic_types::_reader& r, std::uint16_t id, std::uint64_t length, int depth = 1,
          std::uint64_t* budget = nullptr);

    // The record of that id, or null.
    const _tagbase* find(std::uint16_t id) const;
    tag_map::const_iterator begin() const { return tags_.begin(); }
    tag_map::const_iterator end() const { return tags_.end(); }
    std::size_t size() const { return tags_.size(); }

private:
    tag_map tags_;
};

// The tag of the record (id, length) whose value starts at the reader's
// current position; `depth` is the nesting level of the heap holding it,
// `budget` that of its tree (see `_heap`).
std::unique_ptr<_tagbase> make_tag(basic_types::_reader& r, std::uint16_t id, std::uint64_t length,
                                   int depth = 1, std::uint64_t* budget = nullptr);

// A CIFF file read from a borrowed stream.
class _cifffile {
public:
    // Reads the header and the whole heap tree from the stream's current
    // position; `file_length` 0 means up to the end of the stream.
    explicit _cifffile(std::istream& in, std::uint64_t file_length = 0);
    ~_cifffile();
    _cifffile(const _cifffile&) = delete;
    _cifffile& operator=(const _cifffile&) = delete;

    const std::string& subtype() const { return subtype_; }
    std::uint16_t version_high() const { return version_high_; }
    std::uint16_t version_low() const { return version_low_; }
    const _heap& root() const { return *root_; }

private:
    basic_types::_reader_le reader_;
    std::string subtype_;
    std::uint16_t version_high_ = 0;
    std::uint16_t version_low_ = 0;
    std::unique_ptr<_heap> root_;
};

}  // namespace zel::io::ciff
