/*
 * Converts floats and float vectors to and from meta tags as text, each value written by
 * format_float with six significant digits and followed by a tab. Writers clear the tag when built
 * and set type, data and count together in write_vector. Readers check the type and a positive
 * size when built and before every read, then parse with tag_text, so malformed text raises a
 * translated tag error. The free functions and new_float_tag_reader wrap these objects.
 */
#include <zel/image/meta_tag_float.h>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kFloatType[] = "meta::type::float";
const char kNotFloat[] = "Meta tag is not float";
const char kFloatBadSize[] = "Incorrect size of float metatag";
const char kFloatBadData[] = "Incorrect data of float metatag";

}  // namespace

_meta_tag_write_float::~_meta_tag_write_float() = default;
_meta_tag_read_float::~_meta_tag_read_float() = default;

_meta_tag_write_float_impl::_meta_tag_write_float_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kFloatType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_float_impl::write(float value) { write_vector({value}); }

// {1.5f, 2} gives "1.5\t2\t" with size 2; an empty vector gives empty data and size 0, which every
// reader refuses.
void _meta_tag_write_float_impl::write_vector(const std::vector<float>& values) {
    std::string data;
    for (const float v : values) {
        data += tag_text::format_float(v);
        data += '\t';
    }
    tag_->set_type(kFloatType);
    tag_->get_data() = std::move(data);
    tag_->get_size() = static_cast<int>(values.size());
}

_meta_tag_read_float_impl::_meta_tag_read_float_impl(const _meta_tag& tag) : tag_(&tag) { check(); }

void _meta_tag_read_float_impl::check() const {
    if (tag_->get_type() != kFloatType) tag_text::raise_tag_error(kNotFloat);
    if (tag_->get_size() <= 0) tag_text::raise_tag_error(kFloatBadSize);
}

// Only the first value is parsed; any later values in the data are ignored.
float _meta_tag_read_float_impl::read() const {
    check();
    std::size_t pos = 0;
    float value = 0;
    if (!tag_text::parse_float(tag_->get_data(), pos, value)) tag_text::raise_tag_error(kFloatBadData);
    return value;
}

std::vector<float> _meta_tag_read_float_impl::read_vector() const {
    check();
    const std::string& data = tag_->get_data();
    // With min_chars 1 a size may be at most (length+1)/2, so "1.5\t2\t" (length 6) allows up to 3
    // values, checked before the vector is allocated.
    tag_text::check_size(tag_->get_size(), data.size(), 1, kFloatBadSize, kFloatBadData);
    std::vector<float> values(static_cast<std::size_t>(tag_->get_size()));
    std::size_t pos = 0;
    for (float& v : values)
        if (!tag_text::parse_float(data, pos, v)) tag_text::raise_tag_error(kFloatBadData);
    return values;
}

_meta_tag float_to_meta_tag(float value) {
    _meta_tag tag;
    _meta_tag_write_float_impl(tag).write(value);
    return tag;
}

_meta_tag float_vector_to_meta_tag(const std::vector<float>& values) {
    _meta_tag tag;
    _meta_tag_write_float_impl(tag).write_vector(values);
    return tag;
}

float meta_tag_to_float(const _meta_tag& tag) { return _meta_tag_read_float_impl(tag).read(); }

std::vector<float> meta_tag_to_float_vector(const _meta_tag& tag) {
    return _meta_tag_read_float_impl(tag).read_vector();
}

std::unique_ptr<_meta_tag_read_float> new_float_tag_reader(const _meta_tag& tag) {
    return std::make_unique<_meta_tag_read_float_impl>(tag);
}

}  // namespace zel::image
