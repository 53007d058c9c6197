// String meta tags: type "meta::type::string", the text in UTF-8.
#pragma once

#include <memory>
#include <string>

#include <zel/image/meta_tag.h>

namespace zel::image {

class _meta_tag_write_string {
public:
    virtual ~_meta_tag_write_string();
    virtual void write(const std::wstring& value) = 0;
};

class _meta_tag_read_string {
public:
    virtual ~_meta_tag_read_string();
    // The text narrowed to Latin-1 (characters above 255 raise).
    virtual std::string read() const = 0;
    // The text decoded from UTF-8.
    virtual std::wstring read_wide() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// string tag.
class _meta_tag_write_string_impl final : public _meta_tag_write_string {
public:
    explicit _meta_tag_write_string_impl(_meta_tag& tag);
    void write(const std::wstring& value) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_string_impl final : public _meta_tag_read_string {
public:
    explicit _meta_tag_read_string_impl(const _meta_tag& tag);
    std::string read() const override;
    std::wstring read_wide() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag wstring_to_meta_tag(const std::wstring& value);
std::string meta_tag_to_string(const _meta_tag& tag);
std::wstring meta_tag_to_wstring(const _meta_tag& tag);
std::unique_ptr<_meta_tag_read_string> new_string_tag_reader(const _meta_tag& tag);

}  // namespace zel::image
