// The five-entity escaping shared by the metadata XML and the edit-history
// text form.
#pragma once

#include <string>
#include <string_view>

namespace zel::image {

// "&", "<", ">", "'" and '"' become "&amp;", "&lt;", "&gt;", "&apos;" and
// "&quot;"; every other byte is copied.
std::string escape_xml_text(std::string_view text);

// Decodes the same five entities in one left-to-right pass; text produced by a
// replacement is not examined again, so this exactly undoes escape_xml_text.
// Any other "&" is copied as it stands.
std::string unescape_xml_text(std::string_view text);

}  // namespace zel::image
