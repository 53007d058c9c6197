// Float meta tags: type "meta::type::float", each value as text and a tab.
#pragma once

#include <memory>
#include <vector>

#include <zel/image/meta_tag.h>

namespace zel::image {

class _meta_tag_write_float {
public:
    virtual ~_meta_tag_write_float();
    virtual void write(float value) = 0;
    virtual void write_vector(const std::vector<float>& values) = 0;
};

class _meta_tag_read_float {
public:
    virtual ~_meta_tag_read_float();
    virtual float read() const = 0;
    virtual std::vector<float> read_vector() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// float tag.
class _meta_tag_write_float_impl final : public _meta_tag_write_float {
public:
    explicit _meta_tag_write_float_impl(_meta_tag& tag);
    void write(float value) override;
    void write_vector(const std::vector<float>& values) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_float_impl final : public _meta_tag_read_float {
public:
    explicit _meta_tag_read_float_impl(const _meta_tag& tag);
    float read() const override;
    std::vector<float> read_vector() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag float_to_meta_tag(float value);
_meta_tag float_vector_to_meta_tag(const std::vector<float>& values);
float meta_tag_to_float(const _meta_tag& tag);
std::vector<float> meta_tag_to_float_vector(const _meta_tag& tag);
std::unique_ptr<_meta_tag_read_float> new_float_tag_reader(const _meta_tag& tag);

}  // namespace zel::image
