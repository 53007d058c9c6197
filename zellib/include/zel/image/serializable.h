// Objects that can be carried in an object meta tag.
#pragma once

#include <string>

namespace zel::image {

// An object that can write itself into a byte string (for example the 8-bit
// thumbnail bitmap, type name "rgb24"). Whoever stores such an object in
// metadata reads the bytes back itself.
class _serializable {
public:
    virtual ~_serializable() = default;
    // The object's type name; an object tag's type is "meta::type::object::"
    // followed by it.
    virtual std::string get_type_name() const = 0;
    // The object's serialised bytes.
    virtual std::string serialize() const = 0;
};

}  // namespace zel::image
