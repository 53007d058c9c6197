/*
 * A metadata tag's type, size and data; the default is type "unknown TYPE", size 0.
 */
#include <zel/image/meta_tag.h>

namespace zel::image {

_meta_tag::_meta_tag() : type_("unknown TYPE"), size_(0) {}

_meta_tag::_meta_tag(const std::string& type, int size, const std::string& data)
    : type_(type), size_(size), data_(data) {}

}  // namespace zel::image
