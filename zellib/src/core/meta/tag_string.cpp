/*
 * Keeps a wide string in a meta tag as UTF-8 text under the string type, with size 1. Readers
 * check the type when built and again before each read. read_wide decodes the UTF-8 back to a wide
 * string, and read goes one step further to Latin-1 through read_wide, so it performs the same
 * check. The free functions and new_string_tag_reader wrap these objects.
 */
#include <zel/image/meta_tag_string.h>
#include <zel/utils/charconv.h>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kStringType[] = "meta::type::string";
const char kNotString[] = "Meta tag is not string";

}  // namespace

_meta_tag_write_string::~_meta_tag_write_string() = default;
_meta_tag_read_string::~_meta_tag_read_string() = default;

_meta_tag_write_string_impl::_meta_tag_write_string_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kStringType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_string_impl::write(const std::wstring& value) {
    std::string data = utils::wstring_to_utf8(value);
    tag_->set_type(kStringType);
    tag_->get_data() = std::move(data);
    tag_->get_size() = 1;
}

_meta_tag_read_string_impl::_meta_tag_read_string_impl(const _meta_tag& tag) : tag_(&tag) {
    check();
}

void _meta_tag_read_string_impl::check() const {
    if (tag_->get_type() != kStringType) tag_text::raise_tag_error(kNotString);
}

std::string _meta_tag_read_string_impl::read() const {
    // Narrowing to Latin-1 is the only difference from read_wide; what happens to characters
    // outside Latin-1 is left to wstring_to_latin1.
    return utils::wstring_to_latin1(read_wide());
}

std::wstring _meta_tag_read_string_impl::read_wide() const {
    check();
    return utils::utf8_to_wstring(tag_->get_data());
}

_meta_tag wstring_to_meta_tag(const std::wstring& value) {
    _meta_tag tag;
    _meta_tag_write_string_impl(tag).write(value);
    return tag;
}

std::string meta_tag_to_string(const _meta_tag& tag) {
    return _meta_tag_read_string_impl(tag).read();
}

std::wstring meta_tag_to_wstring(const _meta_tag& tag) {
    return _meta_tag_read_string_impl(tag).read_wide();
}

std::unique_ptr<_meta_tag_read_string> new_string_tag_reader(const _meta_tag& tag) {
    return std::make_unique<_meta_tag_read_string_impl>(tag);
}

}  // namespace zel::image
