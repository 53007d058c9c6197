// Number text of the typed meta tag adapters: values as the C++ streams write
// them, read back with the rules of formatted stream input (leading white
// space skipped, one value per call, parsing stops at the first character that
// cannot continue the number). Locale independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::image::tag_text {

// General notation with 6 significant digits, as an output stream at its
// default settings writes a float.
std::string format_float(float value);

// Each parser skips white space from `pos`, reads one value and moves `pos`
// past it; false when no value could be read (nothing, or out of range).
// Floats also accept "inf", "infinity" and "nan", so every written value reads
// back.
bool parse_float(std::string_view text, std::size_t& pos, float& value);
bool parse_int(std::string_view text, std::size_t& pos, int& value);
bool parse_int32(std::string_view text, std::size_t& pos, std::int32_t& value);
bool parse_uint32(std::string_view text, std::size_t& pos, std::uint32_t& value);
// The next character after white space.
bool parse_char(std::string_view text, std::size_t& pos, char& value);

// Raises _nvserror_runtime with the message translated in "zel_core".
[[noreturn]] void raise_tag_error(const char* message);

// Refuses a size below 1 with `size_message`, and a size larger than the data
// can hold (each value needs at least `min_chars` characters and one separator)
// with `data_message`, before anything is allocated for it.
void check_size(int size, std::size_t data_length, std::size_t min_chars, const char* size_message,
                const char* data_message);

}  // namespace zel::image::tag_text
