// One camera RAW file opened through LibRaw.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include <zel/io/io_itf.h>

#include "raw/rawinput/istream_datastream.h"

namespace zel::image {
class _bitmap_image_meta;
}

namespace zel::io::raw_input {

class _libraw_processor;

class _input_raw_file : public _input_file_itf {
public:
    // Opens the file with LibRaw; LibRaw's refusal raises _nvserror_runtime
    // with its text.
    explicit _input_raw_file(std::istream& in);
    ~_input_raw_file() override;

    std::string format_key() const override;
    void apply_options(const _config_params& options) override;
    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override;
    std::unique_ptr<image::_generic_image_meta> create_meta() override;

    // The file's metadata as its own class.
    std::unique_ptr<image::_bitmap_image_meta> create_bitmap_meta();

    int shot_count() const { return shot_count_; }

private:
    // A processor positioned at the start of a clean stream.
    std::unique_ptr<_libraw_processor> make_processor();

    std::unique_ptr<_istream_datastream> datastream_;
    std::int32_t shot_ = 0;
    std::int32_t shot_count_ = 0;
    bool camwb_ = false;
    bool libraw_ = true;
};

// Raises _nvserror_runtime with LibRaw's text for a non-zero code.
void check_libraw(int code);

}  // namespace zel::io::raw_input
