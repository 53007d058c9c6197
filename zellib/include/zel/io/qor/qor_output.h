// The writer of Qor files, the library's own HDR format: a big-endian TIFF
// whose one main directory D0 is an 8-bit RGB thumbnail any TIFF viewer
// shows, and whose private tag 32790 leads to the chain of sub-directories
// that carry the compressed working image: the header directory H, the
// background directory B and one directory per codec tile.
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/io/io_itf.h>
#include <zel/io/tiff/ifd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zel::iQor {
class _compressed_data;
}
namespace zel::image {
class _bitmap_image_uint8;
}

namespace zel::io::qor_output {

// The four-character version text of a 32-bit number: each byte b, most
// significant first, as the character 48 + b (0x10000 -> "0100").
std::string version_text(std::uint32_t v);

// The resolution R of D0's XResolution and YResolution: the thumbnail's
// "DPI" truncated toward zero and clamped to 1 .. 2^32 - 1; 72 when the tag
// is missing, not a float, or not finite.
std::uint32_t thumbnail_resolution(const image::_generic_image_meta& thumbnail_meta);

// Adds two empty LONG tags with these numbers to the directory and returns
// the strip pseudo-tag over them; the caller appends the strip and adds the
// pseudo-tag to the directory, which writes the strip and fills both tags.
std::unique_ptr<tiff::_tag_striped_data> add_striped_data(tiff::_ifd& directory, std::uint32_t offsets_tag,
                                                           std::uint32_t byte_counts_tag);

// The whole directory tree of one Qor file; write it with _wtifffile::write
// on a big-endian writer.
class _oqorfile : public tiff::_wtifffile {
public:
    // The thumbnail's width and height must be above 0 (assertion
    // "( _width > 0 ) && ( _height > 0 )").
    _oqorfile(const iQor::_compressed_data& data, const image::_bitmap_image_uint8& thumbnail,
              const image::_generic_image_meta& meta);
    // The same tree, with the payload's byte blocks (tiles, tables,
    // miniature) moved into the strips instead of copied; `data` keeps its
    // sizes and scales, its byte blocks are left empty.
    _oqorfile(iQor::_compressed_data&& data, const image::_bitmap_image_uint8& thumbnail,
              const image::_generic_image_meta& meta);
};

// One file to be written. "precision" (0.01 .. 10.0) is the quantiser
// setting handed to the compressor; 1.0 until options say otherwise.
class _qor_output_file : public _output_file_itf {
public:
    std::string format_key() const override;  // "qor"
    // A precision outside 0.01 .. 10.0 raises _nvserror_bad_argument
    // "Incorrect iQor parameter: 0.01 <= precision <= 10.0".
    void apply_options(const _config_params& options) override;
    // The image must be a working image (std::bad_cast otherwise).
    void write(const image::_generic_image& image, std::ostream* out, conversion_context context,
               _task_controller* controller) override;

    float precision = 1.0f;
};

// The writer "qor" for the driver table.
class _qor_output_factory : public _output_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override;
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta* meta, bool original) const override;
};

std::unique_ptr<common_driver::_common_subdriver> make_output_factory();

}  // namespace zel::io::qor_output
