/*
 * Writes a serializable object into a meta tag. The type becomes "meta::type::object::" plus the
 * object's type name, the data becomes its serialized bytes in base64, and the size is 1. Until
 * write runs, the tag carries the bare object type and no data.
 */
#include <zel/image/meta_tag_object.h>
#include <zel/utils/base64.h>

namespace zel::image {

_meta_tag_write_object::~_meta_tag_write_object() = default;

_meta_tag_write_object_impl::_meta_tag_write_object_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type("meta::type::object");
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_object_impl::write(const _serializable& object) {
    std::string type = "meta::type::object::" + object.get_type_name();
    std::string data = utils::base64_encode(object.serialize());
    tag_->set_type(type);
    tag_->get_data() = std::move(data);
    tag_->get_size() = 1;
}

_meta_tag object_to_meta_tag(const _serializable& object) {
    _meta_tag tag;
    _meta_tag_write_object_impl(tag).write(object);
    return tag;
}

}  // namespace zel::image
