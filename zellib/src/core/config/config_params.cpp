/*
 * Keeps named parameter values as wide text: setters format a value into text, and getters parse
 * it back. get and the plain typed getters raise when a value is missing or does not parse, while
 * the _or getters and the has_ queries fall back to a default or false. sub_params carves out the
 * entries under a dotted prefix, with the prefix stripped.
 */
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <cstdint>
#include <ios>
#include <sstream>

namespace zel {

namespace {

// One extraction from a wide string stream in its default state; the value is
// accepted only when the extraction succeeded and consumed the whole text.
template <typename T>
bool parse_whole(const std::wstring& text, T& value, bool hex = false) {
    // Parsing is decimal unless hex is asked for; the extraction skips leading blanks, but
    // trailing text fails the eof check: "42" gives 42, while "42x", "42 " and an out-of-range
    // "99999999999", which sets failbit, are refused.
    std::wistringstream in(text);
    if (hex) in >> std::hex;
    T v{};
    in >> v;
    if (in.fail() || !in.eof()) return false;
    // The output is written only on success, so a failed parse leaves the caller's value as it
    // was.
    value = v;
    return true;
}

bool parse_bool(const std::wstring& text, bool& value) {
    // Matching is exact and case-sensitive, so "True", "1" or "on" are refused.
    if (text == L"true" || text == L"yes") {
        value = true;
        return true;
    }
    if (text == L"false" || text == L"no") {
        value = false;
        return true;
    }
    return false;
}

// Unparsable values carry neither file nor line.
[[noreturn]] void raise_unparsable(const char* message) {
    raise_bad_argument_str("", 0, utils::translate("zel_core", message));
}

}  // namespace

void _config_params::set(const std::string& name, const std::wstring& value) {
    values_[name] = value;
}

void _config_params::set_bool(const std::string& name, bool value) {
    values_[name] = value ? L"true" : L"false";
}

void _config_params::set_int(const std::string& name, int value) {
    values_[name] = std::to_wstring(value);
}

void _config_params::set_float(const std::string& name, float value) {
    std::wostringstream out;
    // Ten significant digits, one more than a float needs to read back as the same value through
    // get_float.
    out.precision(10);
    out << value;
    values_[name] = out.str();
}

void _config_params::set_pointer(const std::string& name, const void* value) {
    std::wostringstream out;
    // Written in lowercase hex without a prefix, which get_pointer reads back with the hex flag.
    out << std::hex << reinterpret_cast<std::uintptr_t>(value);
    values_[name] = out.str();
}

const std::wstring& _config_params::get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end())
        raise_runtime_error_fmt(
            ZEL_HERE,
            utils::mformat(utils::translate("zel_core", "Parameter {0} was not set")) % name);
    // The reference points into the stored map and lasts only as long as that entry.
    return it->second;
}

int _config_params::get_int(const std::string& name) const {
    int v = 0;
    // A value that does not parse raises a bad-argument error, while a missing name raises a
    // runtime error from get.
    if (!parse_whole(get(name), v)) raise_unparsable("Not integer value");
    return v;
}

float _config_params::get_float(const std::string& name) const {
    float v = 0;
    if (!parse_whole(get(name), v)) raise_unparsable("Not float value");
    return v;
}

void* _config_params::get_pointer(const std::string& name) const {
    std::uintptr_t v = 0;
    if (!parse_whole(get(name), v, true)) raise_unparsable("Not pointer value");
    return reinterpret_cast<void*>(v);
}

bool _config_params::get_bool(const std::string& name) const {
    bool v = false;
    if (!parse_bool(get(name), v)) raise_unparsable("Not boolean value");
    return v;
}

std::wstring _config_params::get_or(const std::string& name,
                                    const std::wstring& default_value) const {
    const auto it = values_.find(name);
    // Returned by value, so the default may be a temporary.
    return it == values_.end() ? default_value : it->second;
}

// The defaulting getters and queries answer a missing or unparsable value with
// the default (or false); they parse directly instead of going through the
// raising getters, since transformations read many absent parameters.
namespace {

const std::wstring* find_value(const _config_params::map_type& values, const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

}  // namespace

int _config_params::get_int_or(const std::string& name, int default_value) const {
    const std::wstring* text = find_value(values_, name);
    int v = 0;
    return text && parse_whole(*text, v) ? v : default_value;
}

float _config_params::get_float_or(const std::string& name, float default_value) const {
    const std::wstring* text = find_value(values_, name);
    float v = 0;
    return text && parse_whole(*text, v) ? v : default_value;
}

void* _config_params::get_pointer_or(const std::string& name, void* default_value) const {
    const std::wstring* text = find_value(values_, name);
    std::uintptr_t v = 0;
    return text && parse_whole(*text, v, true) ? reinterpret_cast<void*>(v) : default_value;
}

bool _config_params::get_bool_or(const std::string& name, bool default_value) const {
    const std::wstring* text = find_value(values_, name);
    bool v = false;
    return text && parse_bool(*text, v) ? v : default_value;
}

bool _config_params::has(const std::string& name) const { return values_.count(name) != 0; }

bool _config_params::has_int(const std::string& name) const {
    const std::wstring* text = find_value(values_, name);
    int v = 0;
    return text && parse_whole(*text, v);
}

bool _config_params::has_float(const std::string& name) const {
    const std::wstring* text = find_value(values_, name);
    float v = 0;
    return text && parse_whole(*text, v);
}

bool _config_params::has_bool(const std::string& name) const {
    const std::wstring* text = find_value(values_, name);
    bool v = false;
    return text && parse_bool(*text, v);
}

// True only when the name was present and removed.
bool _config_params::erase(const std::string& name) { return values_.erase(name) != 0; }

void _config_params::clear() { values_.clear(); }

_config_params _config_params::sub_params(const std::string& prefix) const {
    std::string p = prefix;
    // A trailing dot is added once, so "render" and "render." both select names like
    // "render.width", returned as "width", and skip "rendering"; an empty prefix copies every
    // entry unchanged.
    if (!p.empty() && p.back() != '.') p += '.';
    _config_params out;
    // Names with the prefix form one contiguous run in byte order.
    for (auto it = values_.lower_bound(p); it != values_.end(); ++it) {
        if (it->first.compare(0, p.size(), p) != 0) break;
        // Stripped keys keep the source order, because they all share the prefix, so the end hint
        // places each one directly.
        out.values_.emplace_hint(out.values_.end(), it->first.substr(p.size()), it->second);
    }
    return out;
}

}  // namespace zel
