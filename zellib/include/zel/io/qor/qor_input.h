// The reader of Qor files (layout in qor_output.h). Opening checks the
// thumbnail directory, the private sub-directory chain, the version texts and
// every size the file states, without reading the payload; the image reads
// the payload, verifies its CRC-32s and hands it to the decompressor of the
// file's version (current sQor payloads, or legacy "0004" ones).
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/iQor/compressed_data.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_itf.h>
#include <zel/io/tiff/ifd.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace zel::io::qor_input {

// Raises _nvserror_runtime "Broken or unsupported Qor file" with the details
// "Qor input: <reason>" (all translated under "zel_io"). The reasons:
// "IFDOffset tag not present", the thumbnail's ("unsupported thumbnail
// PhotometricInterpretation", "unsupported thumbnail Compression", "only
// 3-color thumbnails are supported", "unsupported thumbnail color depth",
// "unsupported thumbnail orientation", "unsupported thumbnail
// PlanarConfiguration", "only one-strip thumbnails are supported", "bad
// thumbnail raster size", "error reading file data"), "unsupported file format
// version", "unsupported Qor version", "background directory not present",
// "bad offset tag", "bad length tag", "empty data strip", "CRC mismatch".
[[noreturn]] void raise_qor_input_error(const std::string& reason);

// Whether a version text is exactly 4 bytes and, byte by byte, not above the
// newest one this reader knows.
bool version_accepted(const std::string& text, const char* newest);

// The CRC-32 of the bytes (zlib's crc32 from 0) must equal `stored`, else
// "CRC mismatch".
void check_crc(const std::string& bytes, std::uint32_t stored);

// The 8-bit sRGB thumbnail of D0, checked before anything is allocated: RGB,
// uncompressed, 8, 8, 8 bits, orientation 1, chunky, one strip of exactly
// width x height x 3 bytes (both above 0) inside the file.
std::unique_ptr<image::_bitmap_image_uint8> read_thumbnail(tiff::_tiff_reader& reader, const tiff::_ifd& d0);

// The header record of H: sizes (within the image limits), versions,
// metadata XML (empty when missing) and precision (0 when missing).
iQor::_header_record read_header(const tiff::_ifd& h);

// The bytes of one strip pair with its CRC tag, verified.
std::string read_stream(tiff::_tiff_reader& reader, const tiff::_ifd& directory, std::uint32_t offsets_tag,
                        std::uint32_t byte_counts_tag, std::uint32_t crc_tag);

// The decompressor of the list's payload (H, B, T1 .. Tn). Without payload
// its record holds the header, the background's scales and sizes and the
// tile sizes, and every size is checked against what the codec expects and
// the strip pairs against the file; with payload every block is read and its
// CRC verified.
std::unique_ptr<iQor::_decompressor_itf> make_decompressor(tiff::_tiff_reader& reader, const tiff::_ifdlist& list,
                                                           bool read_payload, _task_controller& progress);

// The opened container: the TIFF structure, the thumbnail and the header
// decompressor (record without payload bytes).
class _qor_tifffile : public tiff::_tifffile {
public:
    explicit _qor_tifffile(std::istream& in);
    ~_qor_tifffile() override;

    const iQor::_decompressor_itf& header_decompressor() const { return *header_; }
    const image::_bitmap_image_uint8& thumbnail() const { return *thumbnail_; }
    // The sub-directory chain H, B, T1 .. Tn.
    const tiff::_ifdlist& payload_list() const { return *list_; }

private:
    std::unique_ptr<iQor::_decompressor_itf> header_;
    std::unique_ptr<image::_bitmap_image_uint8> thumbnail_;
    const tiff::_ifdlist* list_ = nullptr;
};

// The file's metadata: the saved metadata, "Thumbnail", and the block "iQor"
// of container facts. A file whose saved metadata has no "NVS::B0" takes the
// payload's Blin. Refers to its file, which must outlive it.
class _input_qor_meta : public image::_internal_image_meta {
public:
    explicit _input_qor_meta(const _qor_tifffile& file);
    ~_input_qor_meta() override;

    const _qor_tifffile& file;
};

// The decoded working image; owns its meta.
class _input_qor_image : public image::_internal_image {
public:
    explicit _input_qor_image(std::unique_ptr<_input_qor_meta> meta);
    ~_input_qor_image() override;

    const _input_qor_meta& qor_meta;
};

class _input_qor_file : public _input_file_itf {
public:
    explicit _input_qor_file(std::istream& in);
    ~_input_qor_file() override;

    std::string format_key() const override;  // "qor"
    void apply_options(const _config_params& options) override;
    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override;
    std::unique_ptr<image::_generic_image_meta> create_meta() override;

private:
    _qor_tifffile file_;
};

class _input_qor_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override;
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override;
    bool recognises(std::istream& in) const override;
};

std::unique_ptr<common_driver::_common_subdriver> make_input_factory();

}  // namespace zel::io::qor_input
