// Image metadata: the image's own tags, external blocks named after their
// source format, and the XML text form in which metadata is stored.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag.h>

namespace zel::color {
class _colorspace;
}

namespace zel::image {

// The metadata an image owns. Width and height are the integer tags "width"
// and "height". External blocks ("EXIF", "LibRaw", "External Colorspace", ...)
// are whole tag collections keyed by format name.
class _generic_image_meta : public _meta_collection {
public:
    using external_map = std::map<std::string, _meta_collection>;

    // Empty tags and blocks, then the integer tags "width" and "height".
    _generic_image_meta(int width, int height);
    ~_generic_image_meta() override;

    // The image's colour space; provided by the concrete metadata classes.
    virtual const color::_colorspace& get_colorspace() const = 0;

    // The integer tags "width" and "height" (missing tag or wrong type raise).
    int get_width() const;
    int get_height() const;

    // The external blocks; indexing a missing name creates an empty block.
    external_map& get_external_map() { return external_; }
    const external_map& get_external_map() const { return external_; }

    // The block of that name; a missing name raises _nvserror_runtime
    // "Metadata format ''{0}'' not found".
    _meta_collection& get_external(const std::string& format);
    const _meta_collection& get_external(const std::string& format) const;

    // Writes the XML form in one piece.
    void write_xml(std::ostream& out) const;

protected:
    _generic_image_meta(const _generic_image_meta&) = default;
    _generic_image_meta& operator=(const _generic_image_meta&) = default;

private:
    external_map external_;
};

// Reads the XML form into `meta`: tags of the "internal" element replace their
// namesakes, each "external" element replaces its whole block; other tags and
// blocks stay. Malformed text raises _nvserror_runtime "Can't find node" when
// the "meta" or "internal" element cannot be found.
void read_meta_xml(std::istream& in, _generic_image_meta& meta);

// What an image derived from `source` inherits: every external block (replacing
// the target's block of that name) and the tags "Thumbnail", "NVS::B0" and
// "DPI" where the source has them.
void copy_meta_extras(const _generic_image_meta& source, _generic_image_meta& target);

}  // namespace zel::image
