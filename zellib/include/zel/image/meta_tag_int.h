// Integer meta tags: type "meta::type::integer", each value in decimal and a tab.
#pragma once

#include <memory>
#include <vector>

#include <zel/image/meta_tag.h>

namespace zel::image {

class _meta_tag_write_int {
public:
    virtual ~_meta_tag_write_int();
    virtual void write(int value) = 0;
    virtual void write_vector(const std::vector<int>& values) = 0;
};

class _meta_tag_read_int {
public:
    virtual ~_meta_tag_read_int();
    virtual int read() const = 0;
    virtual std::vector<int> read_vector() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// integer tag.
class _meta_tag_write_int_impl final : public _meta_tag_write_int {
public:
    explicit _meta_tag_write_int_impl(_meta_tag& tag);
    void write(int value) override;
    void write_vector(const std::vector<int>& values) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_int_impl final : public _meta_tag_read_int {
public:
    explicit _meta_tag_read_int_impl(const _meta_tag& tag);
    int read() const override;
    std::vector<int> read_vector() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag int_to_meta_tag(int value);
// Fills an existing tag with one integer.
void int_to_meta_tag(_meta_tag& tag, int value);
_meta_tag int_vector_to_meta_tag(const std::vector<int>& values);
int meta_tag_to_int(const _meta_tag& tag);
std::vector<int> meta_tag_to_int_vector(const _meta_tag& tag);
std::unique_ptr<_meta_tag_read_int> new_int_tag_reader(const _meta_tag& tag);

}  // namespace zel::image
