/*
 * Implements the number-text helpers. A shared white-space skipper and plus-sign skipper feed
 * std::from_chars. Each parser moves the caller's position past the value only on success; on
 * failure, pos has moved past the skipped space but stops before the bad characters, and value is
 * left untouched. raise_tag_error and check_size turn problems into translated runtime errors.
 */
#include "core/meta/tag_text.h"

#include <charconv>
#include <system_error>

#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel::image::tag_text {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_space(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
}

// from_chars takes no leading '+', formatted input does; skip it when a
// number follows.
void skip_plus(std::string_view text, std::size_t& pos) {
    // The plus is skipped only when another character follows and that character is not a second
    // sign, so "+5" reads 5 while "+-5" and "++5" still fail.
    if (pos + 1 < text.size() && text[pos] == '+' && text[pos + 1] != '-' && text[pos + 1] != '+')
        ++pos;
}

template <typename T>
bool parse_integer(std::string_view text, std::size_t& pos, T& value) {
    skip_space(text, pos);
    if (pos >= text.size()) return false;
    skip_plus(text, pos);
    T v{};
    // from_chars reports result_out_of_range for values that do not fit, so "4294967296" fails for
    // uint32, and a leading "-" fails for the unsigned types instead of wrapping.
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v);
    if (ec != std::errc()) return false;
    pos = static_cast<std::size_t>(ptr - text.data());
    value = v;
    return true;
}

}  // namespace

std::string format_float(float value) {
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    ZEL_ASSERT(ec == std::errc());
    return std::string(buffer, ptr);
}

bool parse_float(std::string_view text, std::size_t& pos, float& value) {
    skip_space(text, pos);
    if (pos >= text.size()) return false;
    skip_plus(text, pos);
    float v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v,
                                           std::chars_format::general);
    if (ec != std::errc()) return false;
    pos = static_cast<std::size_t>(ptr - text.data());
    value = v;
    return true;
}

bool parse_int(std::string_view text, std::size_t& pos, int& value) {
    return parse_integer(text, pos, value);
}

bool parse_int32(std::string_view text, std::size_t& pos, std::int32_t& value) {
    return parse_integer(text, pos, value);
}

bool parse_uint32(std::string_view text, std::size_t& pos, std::uint32_t& value) {
    return parse_integer(text, pos, value);
}

bool parse_char(std::string_view text, std::size_t& pos, char& value) {
    skip_space(text, pos);
    if (pos >= text.size()) return false;
    value = text[pos++];
    return true;
}

void raise_tag_error(const char* message) {
    raise_runtime_error_str(ZEL_HERE, utils::translate("zel_core", message));
}

void check_size(int size, std::size_t data_length, std::size_t min_chars, const char* size_message,
                const char* data_message) {
    if (size <= 0) raise_tag_error(size_message);
    // Data of length 7 with min_chars 1 allows a size of at most (7+1)/2 = 4.
    if (static_cast<std::size_t>(size) > (data_length + 1) / (min_chars + 1))
        raise_tag_error(data_message);
}

}  // namespace zel::image::tag_text
