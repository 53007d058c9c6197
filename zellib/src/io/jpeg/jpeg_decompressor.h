// One JPEG file being read: the libjpeg decompression object with its error
// handler and source, and what the header and the saved markers tell (the
// JFIF resolution, the ICC profile, the "EXIF", "TIFF" and "JPEG" blocks).
#pragma once

#include "io/jpeg/jpeg_error_handler.h"
#include "io/jpeg/jpeg_source.h"

#include <zel/image/meta_collection.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace zel::io::jpeg_input {

// The "JPEG" information block: components, sampling factors and
// quantisation tables, enough for the JPEG writer to encode a new file the
// same way.
class _jpegmeta : public image::_meta_collection {};

class _jpeg_decompressor {
public:
    // Creates the libjpeg object over the stream (not owned), reads the header
    // and the markers. Any failure raises (_nvserror_runtime with libjpeg's
    // message for libjpeg's refusals).
    explicit _jpeg_decompressor(std::istream& in);
    ~_jpeg_decompressor();
    _jpeg_decompressor(const _jpeg_decompressor&) = delete;
    _jpeg_decompressor& operator=(const _jpeg_decompressor&) = delete;

    j_decompress_ptr cinfo() { return &cinfo_; }
    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&cinfo_); }

    // Raises _nvserror_runtime with libjpeg's last message.
    [[noreturn]] void raise_libjpeg_error() const;

    // jpeg_start_decompress, jpeg_read_scanlines of one row into row (which
    // holds a whole output row), jpeg_finish_decompress; each raises on a
    // libjpeg error except finish, which tells by its result.
    void start();
    void read_row(unsigned char* row);
    bool finish() noexcept;
    bool started() const { return started_; }

    float dpi = -1.0f;
    std::string icc_profile;
    std::unique_ptr<image::_meta_collection> exif;
    std::unique_ptr<image::_meta_collection> tiff;
    std::unique_ptr<_jpegmeta> jpegmeta;

private:
    void read_header();
    void check_frame_size() const;
    void read_icc_profile();
    void read_exif_markers();
    void read_density();

    // Calls jpeg_destroy on the object it was given, once.
    class _destroyer {
    public:
        explicit _destroyer(j_common_ptr cinfo) : cinfo_(cinfo) {}
        ~_destroyer() { jpeg_destroy(cinfo_); }
        _destroyer(const _destroyer&) = delete;
        _destroyer& operator=(const _destroyer&) = delete;

    private:
        j_common_ptr cinfo_;
    };

    jpeg_decompress_struct cinfo_{};
    jpeg::jpeg_error_handler handler_{};
    jpeg_progress_mgr progress_{};
    std::unique_ptr<jpeg::jpeg_source> source_;
    std::unique_ptr<_destroyer> destroyer_;
    bool started_ = false;
    std::int64_t bytes_in_file_ = -1;
};

// The reassembled ICC profile of a marker list (ICC.1 Annex B chunks in file
// order); empty when there is none or it is incomplete.
std::string icc_profile_of_markers(jpeg_saved_marker_ptr markers);

}  // namespace zel::io::jpeg_input
