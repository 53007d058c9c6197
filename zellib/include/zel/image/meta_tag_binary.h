// Binary meta tags: type "meta::type::binary", the bytes as base64.
#pragma once

#include <string>

#include <zel/image/meta_tag.h>

namespace zel::image {

class _meta_tag_write_binary {
public:
    virtual ~_meta_tag_write_binary();
    virtual void write(const std::string& bytes) = 0;
};

class _meta_tag_read_binary {
public:
    virtual ~_meta_tag_read_binary();
    virtual std::string read() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// binary tag.
class _meta_tag_write_binary_impl final : public _meta_tag_write_binary {
public:
    explicit _meta_tag_write_binary_impl(_meta_tag& tag);
    void write(const std::string& bytes) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_binary_impl final : public _meta_tag_read_binary {
public:
    explicit _meta_tag_read_binary_impl(const _meta_tag& tag);
    std::string read() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag binary_to_meta_tag(const std::string& bytes);
std::string meta_tag_to_binary(const _meta_tag& tag);

}  // namespace zel::image
