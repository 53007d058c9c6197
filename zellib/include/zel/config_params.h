// Parameter maps: the options handed to drivers and transformations, a map
// from a parameter name to its value as wide text with typed accessors.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace zel {

class _config_params {
public:
    using map_type = std::map<std::string, std::wstring>;
    using const_iterator = map_type::const_iterator;

    // Setters store the value as text; setting a name again replaces it.
    void set(const std::string& name, const std::wstring& value);
    void set_bool(const std::string& name, bool value);              // "true" / "false"
    void set_int(const std::string& name, int value);                // decimal
    void set_float(const std::string& name, float value);            // up to 10 significant digits
    void set_pointer(const std::string& name, const void* value);    // lowercase hex, no prefix

    // Getters: a missing name raises _nvserror_runtime "Parameter {0} was not
    // set"; a text that does not parse raises _nvserror_bad_argument
    // ("Not integer value", "Not float value", "Not pointer value",
    // "Not boolean value").
    const std::wstring& get(const std::string& name) const;
    int get_int(const std::string& name) const;
    float get_float(const std::string& name) const;
    void* get_pointer(const std::string& name) const;
    bool get_bool(const std::string& name) const;

    // Defaulting getters: a missing or unparsable value gives the default.
    std::wstring get_or(const std::string& name, const std::wstring& default_value) const;
    int get_int_or(const std::string& name, int default_value) const;
    float get_float_or(const std::string& name, float default_value) const;
    void* get_pointer_or(const std::string& name, void* default_value) const;
    bool get_bool_or(const std::string& name, bool default_value) const;

    // Queries: present and parsable as the type.
    bool has(const std::string& name) const;
    bool has_int(const std::string& name) const;
    bool has_float(const std::string& name) const;
    bool has_bool(const std::string& name) const;

    // Removes one entry (no effect when absent); returns whether one was removed.
    bool erase(const std::string& name);
    void clear();
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }

    // The entries whose names begin with the prefix, under the rest of their
    // names. A non-empty prefix not ending in '.' gets a '.' appended first,
    // so "jpeg" and "jpeg." both turn "jpeg.quality" into "quality".
    _config_params sub_params(const std::string& prefix) const;

    // Entries in ascending byte order of their names.
    const_iterator begin() const { return values_.begin(); }
    const_iterator end() const { return values_.end(); }
    const map_type& values() const { return values_; }

    bool operator==(const _config_params& other) const = default;

private:
    map_type values_;
};

}  // namespace zel
