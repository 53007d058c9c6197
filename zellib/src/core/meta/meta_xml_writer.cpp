// The XML text form of image metadata.
#include <ostream>
#include <string>

#include <zel/image/meta.h>

#include "core/meta/xml_escape.h"

namespace zel::image {

namespace {

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The element content of one tag. Types whose data the library knows are
// written out; any other type (private or unknown) keeps its data out of the
// text. Known data is escaped too: numbers and base64 never hold one of the
// five special characters, so their text is unchanged, while data that came
// in from a hostile file cannot break the element open.
std::string tag_content(const _meta_tag& tag) {
    const std::string& type = tag.get_type();
    if (type == "meta::type::integer" || type == "meta::type::float" ||
        type == "meta::type::rational" || type == "meta::type::binary" ||
        starts_with(type, "meta::type::object::") || type == "meta::type::string" ||
        type == "meta::type::history")
        return escape_xml_text(tag.get_data());
    return "***hidden***";
}

void append_tags(std::string& out, const _meta_collection& tags) {
    for (const auto& [name, tag] : tags.get_tag_map()) {
        out += "    <tag name=\"";
        out += escape_xml_text(name);
        out += "\" type=\"";
        out += escape_xml_text(tag.get_type());
        out += "\" size=\"";
        out += std::to_string(tag.get_size());
        out += "\">";
        out += tag_content(tag);
        out += "</tag>\n";
    }
}

}  // namespace

void _generic_image_meta::write_xml(std::ostream& out) const {
    std::string text = "<?xml version=\"1.0\"?>\n<meta>\n  <internal>\n";
    append_tags(text, *this);
    text += "  </internal>\n";
    for (const auto& [format, block] : external_) {
        text += "  <external format=\"";
        text += escape_xml_text(format);
        text += "\">\n";
        append_tags(text, block);
        text += "  </external>\n";
    }
    text += "</meta>\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace zel::image
