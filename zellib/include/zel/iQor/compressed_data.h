// The compressed payload of a Qor file as the codec and the Qor container
// exchange it, and the codec's two interfaces.
//
// The compressor fills a _compressed_data record from a working image; the
// container writer stores every field in its own tags. The container reader
// fills the same record from a file and hands it to a decompressor. String
// fields hold raw bytes (zero bytes included), never zero-terminated text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::iQor {

// Image-level parameters.
struct _header_record {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string meta_xml;        // the image metadata as XML (reader only)
    float precision = 0.f;       // as passed to the compressor, not clamped
    std::string format_version;  // four digits (reader only)
    std::string qor_version;     // four digits (reader only)
};

// Dequantiser scales, code-length tables and the miniature.
struct _background_record {
    float Blin = 0.f;              // reference brightness B0 of the image
    float brightness_scale = 0.f;  // brightness multiplier of the legacy payload
    float chroma_scale = 0.f;      // chroma multiplier of the legacy payload
    std::string codelen_B;         // code-length table of B (empty without tiles)
    std::string codelen_C;         // code-length table shared by e and f
    std::int32_t i32MiniatureWidth = 0;
    std::int32_t i32MiniatureHeight = 0;
    std::string miniature;         // raw samples of the coarsest level
};

// One stored tile: its size and its bit stream.
struct _compressed_tile {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string bytes;
};

// The whole payload. Copyable and assignable member-wise (deep copies).
class _compressed_data {
public:
    _header_record header;
    _background_record background;
    std::vector<_compressed_tile> tiles;  // in coding order
};

// Turns a working image into the record's fields.
class _compressor_itf : public _compressed_data {
public:
    // Compresses the image (B, e, f planes, width and height from its meta,
    // B0 from "NVS::B0") at the given precision; progress 0..1 goes to the
    // controller (which may be null).
    virtual void compress(image::_internal_image* pimage, float precision,
                          _task_controller* progress) = 0;
    virtual ~_compressor_itf();
};

// Fills a working image of the header's size from the record's fields.
class _decompressor_itf : public _compressed_data {
public:
    virtual void decompress(image::_internal_image* pimage, _task_controller* progress) = 0;
    virtual ~_decompressor_itf();
};

}  // namespace zel::iQor
