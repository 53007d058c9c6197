/*
 * A set of metadata tags by name with default copying: set_tag adds or replaces a tag, and get_tag
 * returns a reference to the stored tag or raises a runtime error naming the missing tag.
 */
#include <zel/errors.h>
#include <zel/image/meta_collection.h>
#include <zel/utils/mformat.h>

namespace zel::image {

_meta_collection::_meta_collection() = default;
_meta_collection::_meta_collection(const _meta_collection& other) = default;
_meta_collection& _meta_collection::operator=(const _meta_collection& other) = default;
_meta_collection::~_meta_collection() = default;

void _meta_collection::set_tag(const std::string& name, const _meta_tag& tag) {
    tags_[name] = tag;
}

const _meta_tag& _meta_collection::get_tag(const std::string& name) const {
    const auto it = tags_.find(name);
    if (it == tags_.end())
        raise_runtime_error_fmt(
            ZEL_HERE,
            utils::mformat(utils::translate("zel_core", "Non-existent meta tag ''{0}'' requested")) %
                name);
    return it->second;
}

}  // namespace zel::image
