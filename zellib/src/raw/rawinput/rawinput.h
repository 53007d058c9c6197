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

}  // namespace zel::io::raw_input
