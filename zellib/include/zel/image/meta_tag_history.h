// History meta tags: type "meta::type::history", the edit-history text form;
// the size is the number of operations.
#pragma once

#include <zel/image/history.h>
#include <zel/image/meta_tag.h>

namespace zel::image {

class _meta_tag_write_history {
public:
    virtual ~_meta_tag_write_history();
    virtual void write(const _history_operations& value) = 0;
};

class _meta_tag_read_history {
public:
    virtual ~_meta_tag_read_history();
    virtual _history_operations read() const = 0;
};

// Writer over a tag (not owned); construction resets the tag to an empty
// history tag.
class _meta_tag_write_history_impl final : public _meta_tag_write_history {
public:
    explicit _meta_tag_write_history_impl(_meta_tag& tag);
    void write(const _history_operations& value) override;

private:
    _meta_tag* tag_;
};

// Reader over a tag (not owned, never changed); construction checks the tag.
class _meta_tag_read_history_impl final : public _meta_tag_read_history {
public:
    explicit _meta_tag_read_history_impl(const _meta_tag& tag);
    _history_operations read() const override;

private:
    void check() const;
    const _meta_tag* tag_;
};

_meta_tag history_to_meta_tag(const _history_operations& value);
_history_operations meta_tag_to_history(const _meta_tag& tag);

}  // namespace zel::image
