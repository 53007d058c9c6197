// Object meta tags: type "meta::type::object::" and the object's type name,
// the serialised object as base64. There is no reader: whoever stores an
// object reads its bytes back itself (meta_tag_to_binary-style base64).
#pragma once

#include <zel/image/meta_tag.h>
#include <zel/image/serializable.h>

namespace zel::image {

class _meta_tag_write_object {
public:
    virtual ~_meta_tag_write_object();
    virtual void write(const _serializable& object) = 0;
};

// Writer over a tag (not owned); construction resets the tag.
class _meta_tag_write_object_impl final : public _meta_tag_write_object {
public:
    explicit _meta_tag_write_object_impl(_meta_tag& tag);
    void write(const _serializable& object) override;

private:
    _meta_tag* tag_;
};

_meta_tag object_to_meta_tag(const _serializable& object);

}  // namespace zel::image
