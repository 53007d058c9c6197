// One metadata value: a type text, an element count and the data as text.
#pragma once

#include <string>

namespace zel::image {

// The typed adapters (zel/image/meta_tags.h) fill and parse tags; the type
// texts and data forms belong to them.
class _meta_tag {
public:
    _meta_tag();
    _meta_tag(const std::string& type, int size, const std::string& data);

    const std::string& get_type() const { return type_; }
    void set_type(const std::string& type) { type_ = type; }
    int& get_size() { return size_; }
    const int& get_size() const { return size_; }
    std::string& get_data() { return data_; }
    const std::string& get_data() const { return data_; }

    bool operator==(const _meta_tag&) const = default;

private:
    std::string type_;
    int size_;
    std::string data_;
};

}  // namespace zel::image
