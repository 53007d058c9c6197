/*
 * Converts ints and int vectors to and from meta tags as decimal text with a tab after each value.
 * Writers clear the tag when built. Readers check the integer type and a positive size when built
 * and before each read, raising a translated tag error. There are free functions for both
 * directions, one of which rewrites an existing tag in place, and new_int_tag_reader hands out a
 * reader behind its interface.
 */
#include <zel/image/meta_tag_int.h>

#include <string>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kIntType[] = "meta::type::integer";
const char kNotInt[] = "Meta tag is not integer";
const char kIntBadSize[] = "Incorrect size of integer metatag";
const char kIntBadData[] = "Incorrect data of integer metatag";

}  // namespace

_meta_tag_write_int::~_meta_tag_write_int() = default;
_meta_tag_read_int::~_meta_tag_read_int() = default;

_meta_tag_write_int_impl::_meta_tag_write_int_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kIntType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_int_impl::write(int value) { write_vector({value}); }

// {3, -7} becomes "3\t-7\t" with size 2; an empty vector leaves size 0, which every reader
// refuses.
void _meta_tag_write_int_impl::write_vector(const std::vector<int>& values) {
    std::string data;
    for (const int v : values) {
        data += std::to_string(v);
        data += '\t';
    }
    tag_->set_type(kIntType);
    tag_->get_data() = std::move(data);
    tag_->get_size() = static_cast<int>(values.size());
}

_meta_tag_read_int_impl::_meta_tag_read_int_impl(const _meta_tag& tag) : tag_(&tag) { check(); }

void _meta_tag_read_int_impl::check() const {
    if (tag_->get_type() != kIntType) tag_text::raise_tag_error(kNotInt);
    if (tag_->get_size() <= 0) tag_text::raise_tag_error(kIntBadSize);
}

int _meta_tag_read_int_impl::read() const {
    check();
    std::size_t pos = 0;
    int value = 0;
    // Non-numeric or out-of-range text fails parse_int and raises kIntBadData; only the first
    // value is read.
    if (!tag_text::parse_int(tag_->get_data(), pos, value)) tag_text::raise_tag_error(kIntBadData);
    return value;
}

std::vector<int> _meta_tag_read_int_impl::read_vector() const {
    check();
    const std::string& data = tag_->get_data();
    // Each value needs at least one digit and one tab, so "3\t-7\t" (length 5) allows at most
    // (5+1)/2 = 3 values; a larger size is refused before anything is allocated.
    tag_text::check_size(tag_->get_size(), data.size(), 1, kIntBadSize, kIntBadData);
    std::vector<int> values(static_cast<std::size_t>(tag_->get_size()));
    std::size_t pos = 0;
    for (int& v : values)
        if (!tag_text::parse_int(data, pos, v)) tag_text::raise_tag_error(kIntBadData);
    return values;
}

_meta_tag int_to_meta_tag(int value) {
    _meta_tag tag;
    _meta_tag_write_int_impl(tag).write(value);
    return tag;
}

void int_to_meta_tag(_meta_tag& tag, int value) { _meta_tag_write_int_impl(tag).write(value); }

_meta_tag int_vector_to_meta_tag(const std::vector<int>& values) {
    _meta_tag tag;
    _meta_tag_write_int_impl(tag).write_vector(values);
    return tag;
}

int meta_tag_to_int(const _meta_tag& tag) { return _meta_tag_read_int_impl(tag).read(); }

std::vector<int> meta_tag_to_int_vector(const _meta_tag& tag) {
    return _meta_tag_read_int_impl(tag).read_vector();
}

std::unique_ptr<_meta_tag_read_int> new_int_tag_reader(const _meta_tag& tag) {
    return std::make_unique<_meta_tag_read_int_impl>(tag);
}

}  // namespace zel::image
