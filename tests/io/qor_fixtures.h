// Qor files for the reader and writer tests: working images of the codec's
// synthetic scenes, files of both payload versions written through the
// container writer, and a byte editor that finds directory entries of a
// written file so that a test can damage exactly one field.
#pragma once

#include "codec/iqor_test_encoder.h"
#include "codec/synthetic_scene.h"

#include <zel/iQor/sqor_compressor.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/basic_types.h>
#include <zel/io/qor/qor_output.h>
#include <zel/io/thumbnail_image.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor_test {

inline std::unique_ptr<zel::image::_internal_image> working_image(int w, int h, float B0 = 1.f,
                                                                  scene::kind k = scene::kind::photo) {
    const scene::planes p = scene::make(k, w, h, 3);
    auto img = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(w, h, B0));
    std::copy(p.B.begin(), p.B.end(), img->get_channel_B().data());
    std::copy(p.e.begin(), p.e.end(), img->get_channel_e().data());
    std::copy(p.f.begin(), p.f.end(), img->get_channel_f().data());
    return img;
}

// A whole file written by the container writer from a record, the
// thumbnail of `image` and its metadata.
inline std::string write_record(const zel::iQor::_compressed_data& record, const zel::image::_internal_image& image) {
    const auto thumb = zel::io::thumbnail_from_internal(0, image);
    zel::io::qor_output::_oqorfile file(record, *thumb, image.get_meta());
    std::ostringstream out;
    zel::io::basic_types::_writer_be writer(out);
    file.write(writer);
    return out.str();
}

inline std::string write_qor(const zel::image::_internal_image& image, float precision = 1.f) {
    zel::iQor::_sqor_compressor compressor;
    compressor.compress(const_cast<zel::image::_internal_image*>(&image), precision, nullptr);
    return write_record(compressor, image);
}

inline std::uint32_t crc(const std::string& bytes, std::size_t offset, std::size_t length) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + offset), static_cast<uInt>(length)));
}

// Big-endian reading and writing of a file held in memory, and the
// directories of a Qor file.
struct bytes_editor {
    std::string b;

    std::uint32_t u16(std::size_t o) const {
        return (std::uint32_t(std::uint8_t(b.at(o))) << 8) | std::uint8_t(b.at(o + 1));
    }
    std::uint32_t u32(std::size_t o) const { return (u16(o) << 16) | u16(o + 2); }
    void put16(std::size_t o, std::uint32_t v) {
        b.at(o) = char(v >> 8);
        b.at(o + 1) = char(v);
    }
    void put32(std::size_t o, std::uint32_t v) {
        put16(o, v >> 16);
        put16(o + 2, v & 0xFFFF);
    }

    std::uint32_t d0() const { return u32(4); }
    std::uint32_t entry_count(std::uint32_t ifd) const { return u16(ifd); }
    // The offset of the next-directory field.
    std::uint32_t next_field(std::uint32_t ifd) const { return ifd + 2 + 12 * entry_count(ifd); }
    // The offset of the entry of `tag`; throws when missing.
    std::uint32_t entry(std::uint32_t ifd, std::uint32_t tag) const {
        for (std::uint32_t i = 0; i < entry_count(ifd); ++i)
            if (u16(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
        throw std::runtime_error("no tag " + std::to_string(tag));
    }
    // The value field of a one-value LONG or SHORT entry.
    std::uint32_t value(std::uint32_t ifd, std::uint32_t tag) const {
        const std::uint32_t e = entry(ifd, tag);
        return u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
    }
    void set_value(std::uint32_t ifd, std::uint32_t tag, std::uint32_t v) {
        const std::uint32_t e = entry(ifd, tag);
        if (u16(e + 2) == 3)
            put16(e + 8, v);
        else
            put32(e + 8, v);
    }
    // H, B, T1 .. Tn.
    std::vector<std::uint32_t> chain() const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t o = value(d0(), 32790); o != 0; o = u32(next_field(o))) out.push_back(o);
        return out;
    }
    // Recomputes a block's CRC after its bytes were edited.
    void fix_crc(std::uint32_t ifd, std::uint32_t offsets_tag, std::uint32_t counts_tag, std::uint32_t crc_tag) {
        set_value(ifd, crc_tag, crc(b, value(ifd, offsets_tag), value(ifd, counts_tag)));
    }
};

}  // namespace qor_test
