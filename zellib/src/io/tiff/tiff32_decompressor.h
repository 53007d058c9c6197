// A TIFF file opened for reading its first image: the directory's layout
// checked against what the reader supports, the "TIFF" and "EXIF" metadata
// blocks, the embedded ICC profile, and the decoding of all rows into a
// caller's raster.
#pragma once

#include <zel/image/meta_collection.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff32_input/strip_stream.h>

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel {
class _task_controller;
}

namespace zel::io::tiff32_input {

// Element types of a sample; the TIFF writer numbers its sample types alike.
inline constexpr int ELEMENT_FLOAT = 0;
inline constexpr int ELEMENT_UINT8 = 1;
inline constexpr int ELEMENT_UINT16 = 2;

// "float", "8bit" or "16bit".
const char* element_type_text(int type);

// Raises _nvserror_runtime "TIFF input: {0}" with the translated message.
[[noreturn]] void raise_tiff_input_error(const char* message);

struct _sample_layout {
    std::vector<int> element_types;  // one per sample of a pixel
    std::uint32_t samples = 1;       // S
    std::uint32_t colors = 1;        // C = S - X
    std::uint32_t extra = 0;         // X, the last X samples of a pixel
    bool uniform = true;
};

class _tiff32_decompressor : public tiff::_tifffile {
public:
    // Parses and checks the first directory; refusals raise. The stream stays
    // the caller's and must outlive the object.
    explicit _tiff32_decompressor(std::istream& in);
    ~_tiff32_decompressor() override;

    std::uint32_t width = 0, height = 0;
    std::uint32_t photometric = 0;
    _sample_layout layout;
    std::uint32_t compression = COMPRESSION_NONE;
    std::uint32_t predictor = 1;
    std::vector<std::uint32_t> strip_offsets, strip_byte_counts;
    std::uint32_t rows_per_strip = 0xFFFFFFFFu;
    std::string icc_profile;
    std::map<std::string, image::_meta_collection> blocks;
    // The stored samples are turned into the colour engine's device values as
    // 1 - x: CMYK (TIFF stores ink) and WhiteIsZero grey.
    bool invert = false;

    int element_type() const { return layout.element_types.front(); }

    // All rows, C samples a pixel, into a raster of width x height x C
    // samples, one progress step per row. Rows no strip reaches are zero.
    void read_pixels(std::uint8_t* raster, _task_controller& controller);
    void read_pixels(std::uint16_t* raster, _task_controller& controller);
    void read_pixels(float* raster, _task_controller& controller);

private:
    template <typename T>
    void read_rows(T* raster, _task_controller& controller);
    void check_strip_capacity();

    std::unique_ptr<_lzw_table> lzw_table_;
};

}  // namespace zel::io::tiff32_input
