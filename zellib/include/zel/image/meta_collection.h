// A named set of metadata tags.
#pragma once

#include <map>
#include <string>

#include <zel/image/meta_tag.h>

namespace zel::image {

// Tags by name, in ascending byte order of the names. Names are unique and may
// be any text.
class _meta_collection {
public:
    using tag_map = std::map<std::string, _meta_tag>;

    _meta_collection();
    _meta_collection(const _meta_collection& other);
    _meta_collection& operator=(const _meta_collection& other);
    virtual ~_meta_collection();

    // Inserts the tag, or replaces type, size and data of the tag of that name.
    void set_tag(const std::string& name, const _meta_tag& tag);
    // The tag of that name; a missing name raises _nvserror_runtime
    // "Non-existent meta tag ''{0}'' requested".
    const _meta_tag& get_tag(const std::string& name) const;

    // The tag map itself, for existence tests and iteration in name order.
    tag_map& get_tag_map() { return tags_; }
    const tag_map& get_tag_map() const { return tags_; }

private:
    tag_map tags_;
};

}  // namespace zel::image
