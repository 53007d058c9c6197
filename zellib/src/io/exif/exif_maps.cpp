/*
 * Lookup tables for the EXIF enumerations, used to turn a numeric value into its text and back.
 * Each table is a vector of (code, text) pairs, built once on the first call to its function and
 * returned by reference. map_text and map_code search a table linearly in opposite directions,
 * with "reserved" or a caller-given fallback for unlisted entries. unit_text and color_space_text
 * handle two enumerations whose unlisted values are reported together with the number itself.
 */
#include "io/exif/exif_maps.h"

#include <zel/utils/mformat.h>

namespace zel::io::exif {

const code_map& exposure_program_map() {
    // The function-local static is built once and lives until program exit, so every returned
    // reference stays valid. Codes 9 and above are not listed and map to "reserved".
    static const code_map map = {{0, "Not defined"},      {1, "Manual"},           {2, "Normal program"},
                                 {3, "Aperture priority"}, {4, "Shutter priority"}, {5, "Creative program"},
                                 {6, "Action program"},   {7, "Portrait mode"},    {8, "Landscape mode"}};
    return map;
}

// 255 is listed on its own, so any code from 7 to 254 maps to "reserved".
const code_map& metering_mode_map() {
    static const code_map map = {{0, "unknown"}, {1, "Average"},  {2, "CenterWeightedAverage"},
                                 {3, "Spot"},    {4, "MultiSpot"}, {5, "Pattern"},
                                 {6, "Partial"}, {255, "other"}};
    return map;
}

const code_map& light_source_map() {
    // The codes are not contiguous: 5 to 8, 16 and 25 to 254 are absent and map to "reserved".
    static const code_map map = {{0, "unknown"},
                                 {1, "Daylight"},
                                 {2, "Fluorescent"},
                                 {3, "Tungsten"},
                                 {4, "Flash"},
                                 {9, "Fine weather"},
                                 {10, "Cloudy weather"},
                                 {11, "Shade"},
                                 {12, "Daylight fluorescent (D 5700 - 7100K)"},
                                 {13, "Day white fluorescent (N 4600 - 5400K)"},
                                 {14, "Cool white fluorescent (W 3900 - 4500K)"},
                                 {15, "White fluorescent (WW 3200 - 3700K)"},
                                 {17, "Standard light A"},
                                 {18, "Standard light B"},
                                 {19, "Standard light C"},
                                 {20, "D55"},
                                 {21, "D65"},
                                 {22, "D75"},
                                 {23, "D50"},
                                 {24, "ISO studio tungsten"},
                                 {255, "other light source"}};
    return map;
}

const code_map& flash_map() {
    // Only these combinations of flash bits are named. Other values, such as 3, give "reserved",
    // and callers mask the value to its low seven bits before lookup.
    static const code_map map = {
        {0, "Flash did not fire"},
        {1, "Flash fired"},
        {5, "Strobe return light not detected"},
        {7, "Strobe return light detected"},
        {9, "Flash fired, compulsory flash mode"},
        {13, "Flash fired, compulsory flash mode, return light not detected"},
        {15, "Flash fired, compulsory flash mode, return light detected"},
        {16, "Flash did not fire, compulsory flash mode"},
        {24, "Flash did not fire, auto mode"},
        {25, "Flash fired, auto mode"},
        {29, "Flash fired, auto mode, return light not detected"},
        {31, "Flash fired, auto mode, return light detected"},
        {32, "No flash function"},
        {65, "Flash fired, red-eye reduction mode"},
        {69, "Flash fired, red-eye reduction mode, return light not detected"},
        {71, "Flash fired, red-eye reduction mode, return light detected"},
        {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
        {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
        {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
        {89, "Flash fired, auto mode, red-eye reduction mode"},
        {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
        {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"}};
    return map;
}

const code_map& sensing_method_map() {
    // This table starts at 1, so 0 and 6 fall to "reserved".
    static const code_map map = {{1, "Not defined"},
                                 {2, "One-chip color area sensor"},
                                 {3, "Two chip color area sensor"},
                                 {4, "Three-chip color area sensor"},
                                 {5, "Color sequential area sensor"},
                                 {7, "Trilinear sensor"},
                                 {8, "Color sequential linear sensor"}};
    return map;
}

const code_map& custom_rendered_map() {
    static const code_map map = {{0, "Normal process"}, {1, "Custom process"}};
    return map;
}

const code_map& exposure_mode_map() {
    static const code_map map = {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
    return map;
}

const code_map& white_balance_map() {
    static const code_map map = {{0, "Auto white balance"}, {1, "Manual white balance"}};
    return map;
}

const code_map& scene_capture_type_map() {
    static const code_map map = {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
    return map;
}

const code_map& gain_control_map() {
    static const code_map map = {
        {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}};
    return map;
}

const code_map& contrast_map() {
    static const code_map map = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
    return map;
}

// Sharpness uses the same table object as Contrast, so both produce "Normal", "Soft" and "Hard".
const code_map& sharpness_map() { return contrast_map(); }

const code_map& saturation_map() {
    static const code_map map = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};
    return map;
}

const code_map& subject_distance_range_map() {
    static const code_map map = {{0, "unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};
    return map;
}

const code_map& unit_map() {
    static const code_map map = {{1, "Non-absolute"}, {2, "Inch"}, {3, "Centimeter"}};
    return map;
}

// The first matching entry wins. Example: metering 255 gives "other", while 7 gives "reserved".
std::string map_text(const code_map& map, std::uint32_t value) {
    for (const auto& [code, text] : map)
        if (code == value) return text;
    return "reserved";
}

// The comparison is exact and case-sensitive. No table lists "reserved", so that text gets the
// fallback. Example: "Auto bracket" in exposure_mode_map() gives 2.
std::uint32_t map_code(const code_map& map, const std::string& text, std::uint32_t fallback) {
    for (const auto& [code, name] : map)
        if (text == name) return code;
    return fallback;
}

std::string unit_text(std::uint32_t value) {
    for (const auto& [code, text] : unit_map())
        if (code == value) return text;
    // The number is put into the text, so 5 gives "Unknown (5)".
    return zel::utils::mformat("Unknown ({0})") % value;
}

std::string color_space_text(std::uint32_t value) {
    if (value == 1) return "sRGB";
    if (value == 65535) return "Uncalibrated";
    // Example: 2 gives "reserved (2)".
    return zel::utils::mformat("reserved ({0})") % value;
}

}  // namespace zel::io::exif
