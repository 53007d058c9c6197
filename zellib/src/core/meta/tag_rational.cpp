/*
 * Converts rationals to and from meta tags as "numerator/denominator" text with a tab after each
 * pair. Writers clear the tag when built. Readers check the rational type and a positive size when
 * built and before every read. Every value passes through parse_rational, which raises a
 * translated tag error on malformed text or a zero denominator, so each _rational read back has a
 * nonzero denominator. The free functions and new_rational_tag_reader wrap these objects.
 */
#include <zel/image/meta_tag_rational.h>

#include <string>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kRationalType[] = "meta::type::rational";
const char kNotRational[] = "Meta tag is not rational";
const char kRationalBadSize[] = "Incorrect size of rational metatag";
const char kRationalBadData[] = "Incorrect data of rational metatag";

// One value: a signed integer, "/", an unsigned integer that is not 0.
_rational parse_rational(std::string_view data, std::size_t& pos) {
    _rational r;
    char separator = 0;
    // Each parser skips white space first, so " -3 / 4" reads as -3, '/', 4. Evaluation stops at
    // the first failure, and every failure raises kRationalBadData.
    if (!tag_text::parse_int32(data, pos, r.numerator) ||
        !tag_text::parse_char(data, pos, separator) || separator != '/' ||
        !tag_text::parse_uint32(data, pos, r.denominator) || r.denominator == 0)
        tag_text::raise_tag_error(kRationalBadData);
    return r;
}

}  // namespace

float _rational::to_float() const {
    // Both parts go through double, which holds any 32-bit integer exactly, before one narrowing
    // to float; -3/4 gives -0.75.
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

_meta_tag_write_rational::~_meta_tag_write_rational() = default;
_meta_tag_read_rational::~_meta_tag_read_rational() = default;

_meta_tag_write_rational_impl::_meta_tag_write_rational_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kRationalType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_rational_impl::write(const _rational& value) { write_vector({value}); }

void _meta_tag_write_rational_impl::write_vector(const std::vector<_rational>& values) {
    std::string data;
    for (const _rational& v : values) {
        // {-3, 4} writes "-3/4\t"; the tab separates this pair from the next.
        data += std::to_string(v.numerator);
        data += '/';
        data += std::to_string(v.denominator);
        data += '\t';
    }
    tag_->set_type(kRationalType);
    tag_->get_data() = std::move(data);
    tag_->get_size() = static_cast<int>(values.size());
}

_meta_tag_read_rational_impl::_meta_tag_read_rational_impl(const _meta_tag& tag) : tag_(&tag) {
    check();
}

void _meta_tag_read_rational_impl::check() const {
    if (tag_->get_type() != kRationalType) tag_text::raise_tag_error(kNotRational);
    if (tag_->get_size() <= 0) tag_text::raise_tag_error(kRationalBadSize);
}

_rational _meta_tag_read_rational_impl::read() const {
    check();
    std::size_t pos = 0;
    return parse_rational(tag_->get_data(), pos);
}

std::vector<_rational> _meta_tag_read_rational_impl::read_vector() const {
    check();
    const std::string& data = tag_->get_data();
    // The shortest pair, "0/1", is 3 characters, so "1/2\t3/4\t" (length 8) allows at most (8+1)/4
    // = 2 values.
    tag_text::check_size(tag_->get_size(), data.size(), 3, kRationalBadSize, kRationalBadData);
    std::vector<_rational> values(static_cast<std::size_t>(tag_->get_size()));
    std::size_t pos = 0;
    for (_rational& v : values) v = parse_rational(data, pos);
    return values;
}

_meta_tag rational_to_meta_tag(const _rational& value) {
    _meta_tag tag;
    _meta_tag_write_rational_impl(tag).write(value);
    return tag;
}

_meta_tag rational_to_meta_tag(std::int32_t numerator, std::uint32_t denominator) {
    return rational_to_meta_tag(_rational{numerator, denominator});
}

_rational meta_tag_to_rational(const _meta_tag& tag) {
    return _meta_tag_read_rational_impl(tag).read();
}

std::unique_ptr<_meta_tag_read_rational> new_rational_tag_reader(const _meta_tag& tag) {
    return std::make_unique<_meta_tag_read_rational_impl>(tag);
}

}  // namespace zel::image
