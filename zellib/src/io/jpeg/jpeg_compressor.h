// One JPEG file being written: the libjpeg compression object with its error
// handler and destination, and the segments the writer adds after the
// frame's own markers (EXIF in APP1, the ICC profile in APP2).
#pragma once

#include "io/jpeg/jpeg_destination.h"
#include "io/jpeg/jpeg_error_handler.h"

#include <zel/image/meta.h>

#include <memory>
#include <ostream>
#include <string>

namespace zel::io::jpeg_output {

class _jpeg_compressor {
public:
    // The libjpeg object over the stream (not owned) with libjpeg's defaults
    // for a 1 x 1 RGB picture and 72 x 72 dots per inch. libjpeg's refusals
    // raise "JPEG encoding: {0}".
    explicit _jpeg_compressor(std::ostream& out);
    ~_jpeg_compressor();
    _jpeg_compressor(const _jpeg_compressor&) = delete;
    _jpeg_compressor& operator=(const _jpeg_compressor&) = delete;

    j_compress_ptr cinfo() { return &cinfo_; }
    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&cinfo_); }

    // Raises _nvserror_runtime "JPEG encoding: {0}" with libjpeg's last
    // message.
    [[noreturn]] void raise_libjpeg_error() const;

    // Runs call under the error guard and raises on a libjpeg error.
    template <typename Call>
    void checked(Call call) {
        if (!jpeg::guarded(common(), call)) raise_libjpeg_error();
    }

private:
    class _destroyer {
    public:
        explicit _destroyer(j_common_ptr cinfo) : cinfo_(cinfo) {}
        ~_destroyer() { jpeg_destroy(cinfo_); }
        _destroyer(const _destroyer&) = delete;
        _destroyer& operator=(const _destroyer&) = delete;

    private:
        j_common_ptr cinfo_;
    };

    jpeg_compress_struct cinfo_{};
    jpeg::jpeg_error_handler handler_{};
    std::unique_ptr<jpeg::jpeg_destination> destination_;
    std::unique_ptr<_destroyer> destroyer_;
};

// The largest data one marker segment holds (65535 less its length field).
inline constexpr std::size_t max_segment_data = 65533;

// Writes the APP1 "Exif" segment built from meta's "EXIF" and "TIFF" blocks
// and "DPI" tag. Any problem (no "EXIF" block, a segment that would not fit
// one marker) leaves the segment out.
void write_exif_marker(_jpeg_compressor& compressor, const image::_generic_image_meta& meta);

// Writes the colour space's ICC profile as APP2 chunks; a space that is no
// ICC profile, or a profile too big for 255 chunks, writes nothing.
void write_icc_markers(_jpeg_compressor& compressor, const image::_generic_image_meta& meta);

}  // namespace zel::io::jpeg_output
