// The EXIF 2.2 enumerations as the EXIF reader names them and the EXIF writer
// reads them back: value <-> text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::io::exif {

using code_map = std::vector<std::pair<std::uint32_t, const char*>>;

const code_map& exposure_program_map();
const code_map& metering_mode_map();
const code_map& light_source_map();
const code_map& flash_map();  // the value modulo 128
const code_map& sensing_method_map();
const code_map& custom_rendered_map();
const code_map& exposure_mode_map();
const code_map& white_balance_map();
const code_map& scene_capture_type_map();
const code_map& gain_control_map();
const code_map& contrast_map();  // also Sharpness
const code_map& sharpness_map();
const code_map& saturation_map();
const code_map& subject_distance_range_map();
const code_map& unit_map();  // ResolutionUnit, FocalPlaneResolutionUnit

// The text of a value; "reserved" for values the map does not list.
std::string map_text(const code_map& map, std::uint32_t value);
// The value of a text (exact comparison); `fallback` for texts the map does
// not list.
std::uint32_t map_code(const code_map& map, const std::string& text, std::uint32_t fallback);

// Units: "Non-absolute", "Inch", "Centimeter", else "Unknown (<n>)".
std::string unit_text(std::uint32_t value);
// ColorSpace: "sRGB", "Uncalibrated", else "reserved (<n>)".
std::string color_space_text(std::uint32_t value);

}  // namespace zel::io::exif
