// Rational meta tags: type "meta::type::rational", each value as
// "numerator/denominator" and a tab.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zel/image/meta_tag.h>

namespace zel::image {

// A rational value of metadata: signed numerator over unsigned denominator.
struct _rational {
    std::int32_t numerator = 0;
    std::uint32_t denominator = 1;

    // numerator / denominator divided in double precision, rounded to float.
    // A zero denominator is not tested: it gives +inf, -inf or NaN.
    float to_float() const;

    bool operator==(const _rational&) const = default;
};

class _meta_tag_write_rational {
public:
    virtual ~_meta_tag_write_rational();
    virtual void write(const _rational& value) = 0;
    virtual void write_vector(const std::vector<_rational>& values) = 0;
};

class _meta_tag_read_rational {
public:
    virtual ~_meta_tag_read_rational();
    virtual _rational read() const = 0;
    virtual std::vector<_rational> read_vector() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// rational tag.
class _meta_tag_write_rational_impl final : public _meta_tag_write_rational {
public:
    explicit _meta_tag_write_rational_impl(_meta_tag& tag);
    void write(const _rational& value) override;
    void write_vector(const std::vector<_rational>& values) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_rational_impl final : public _meta_tag_read_rational {
public:
    explicit _meta_tag_read_rational_impl(const _meta_tag& tag);
    _rational read() const override;
    std::vector<_rational> read_vector() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag rational_to_meta_tag(const _rational& value);
_meta_tag rational_to_meta_tag(std::int32_t numerator, std::uint32_t denominator);
_rational meta_tag_to_rational(const _meta_tag& tag);
std::unique_ptr<_meta_tag_read_rational> new_rational_tag_reader(const _meta_tag& tag);

}  // namespace zel::image
