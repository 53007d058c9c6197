// The camera RAW reader ("raw") on LibRaw: its factory for the driver table
// and the pieces of its work that stand on their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <zel/color/color.h>
#include <zel/common_driver/common_driver.h>

namespace zel {
class _task_controller;
namespace image {
class _meta_collection;
}
namespace color {
class _colorspace;
}
}  // namespace zel

namespace zel::io::raw_input {

// The reader "raw": options "shot", "camwb" and "libraw".
std::unique_ptr<common_driver::_common_subdriver> make_input_factory();

// The white level some cameras need in place of LibRaw's own, for the
// camera (exact make and model) at that ISO; none when LibRaw's stands. A
// listed ISO v matches when |iso - v| < 1.
std::optional<unsigned> camera_white_level(const std::string& make, const std::string& model, float iso);

// The ISO of a Nikon maker note's ISO byte b: 100 x 2^(b / 12 - 5).
float nikon_iso_from_byte(std::uint8_t b);
// The standard ISO value within one twelfth-stop code of b; 0 when none.
int nikon_standard_iso(std::uint8_t b);

// LibRaw's progress handler: reports (iteration / expected + log2(stage)) / 31
// to the task controller that `data` points at, and answers 1 (stop) when the
// controller throws.
int progress_callback(void* data, int stage, int iteration, int expected);

// The (e, f) white point of the multipliers m0..m2 in a three-component
// colour space: a neutral white divided by the multipliers.
color::_color white_ef(const color::_colorspace& colorspace, float m0, float m1, float m2);

// "Shot White Tone" and "Camera White" of own processing: the (e, f) of the
// as-shot multipliers minus that of the daylight ones, and the latter.
// Multipliers that are not all finite and positive do not count: as-shot
// ones fall back on the daylight ones, daylight ones on 1, 1, 1.
struct _white_tones {
    float shot[2];
    float camera[2];
};
_white_tones white_tones(const color::_colorspace& colorspace, const float cam_mul[3], const float pre_mul[3]);

// The ISO speed after the EXIF block is known: EXIF's ISOSpeedRatings when
// LibRaw reported none (|libraw_iso| < 0.5) and EXIF has one, else
// `current`. An ISOSpeedRatings that is not one integer raises.
float iso_with_exif(float libraw_iso, const image::_meta_collection& exif, float current);

}  // namespace zel::io::raw_input
