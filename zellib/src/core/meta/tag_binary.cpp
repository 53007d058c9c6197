/*
 * Stores a byte string in a meta tag as base64 text under the binary type, and gets the bytes
 * back. The writer clears its tag when built and sets type, data and size together in write. The
 * reader checks the type when built and again before each read, and raises a translated tag error
 * on a mismatch. The two free functions wrap a temporary writer or reader.
 */
#include <zel/image/meta_tag_binary.h>
#include <zel/utils/base64.h>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kBinaryType[] = "meta::type::binary";
const char kNotBinary[] = "Metatag is not of binary type";

}  // namespace

_meta_tag_write_binary::~_meta_tag_write_binary() = default;
_meta_tag_read_binary::~_meta_tag_read_binary() = default;

_meta_tag_write_binary_impl::_meta_tag_write_binary_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kBinaryType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_binary_impl::write(const std::string& bytes) {
    std::string data = utils::base64_encode(bytes);
    tag_->set_type(kBinaryType);
    tag_->get_data() = std::move(data);
    // Size 1 marks one stored value, however many bytes it holds; the reader never looks at the
    // size.
    tag_->get_size() = 1;
}

_meta_tag_read_binary_impl::_meta_tag_read_binary_impl(const _meta_tag& tag) : tag_(&tag) {
    check();
}

void _meta_tag_read_binary_impl::check() const {
    if (tag_->get_type() != kBinaryType) tag_text::raise_tag_error(kNotBinary);
}

std::string _meta_tag_read_binary_impl::read() const {
    check();
    return utils::base64_decode(tag_->get_data());
}

_meta_tag binary_to_meta_tag(const std::string& bytes) {
    _meta_tag tag;
    _meta_tag_write_binary_impl(tag).write(bytes);
    return tag;
}

std::string meta_tag_to_binary(const _meta_tag& tag) {
    return _meta_tag_read_binary_impl(tag).read();
}

}  // namespace zel::image
