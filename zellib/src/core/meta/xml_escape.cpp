/*
 * Escapes and unescapes the five XML special characters. escape_xml_text scans the text once and
 * copies every other byte unchanged. unescape_xml_text tries the five entity names at each "&" and
 * copies an unmatched "&" as it stands.
 */
#include "core/meta/xml_escape.h"

namespace zel::image {

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string unescape_xml_text(std::string_view text) {
    struct entity {
        std::string_view name;
        char value;
    };
    static constexpr entity kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            bool decoded = false;
            for (const entity& e : kEntities) {
                // compare clips its count at the end of text, so a truncated "&am" at the end
                // matches no entity and is copied as it stands.
                if (text.compare(i, e.name.size(), e.name) == 0) {
                    out += e.value;
                    i += e.name.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

}  // namespace zel::image
