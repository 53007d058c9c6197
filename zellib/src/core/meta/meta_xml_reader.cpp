// Reading the XML text form of image metadata.
//
// The reader only understands the form the writer produces: elements found by
// their opening and closing texts, attributes written as ` name="value"`.
// The text comes from files, so every position is checked before use; any
// malformed element raises "Can't find node" (the details say what is wrong)
// and the metadata is changed only after the whole text has been read.
#include <charconv>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zel/errors.h>
#include <zel/image/meta.h>
#include <zel/utils/mformat.h>

#include "core/meta/xml_escape.h"

namespace zel::image {

namespace {

[[noreturn]] void node_error(std::string_view node, const char* reason) {
    std::string details(node);
    details += ": ";
    details += reason;
    raise_runtime_error_with_details(ZEL_HERE, utils::translate("zel_core", "Can't find node").c_str(),
                                     details.c_str());
}

struct element {
    std::size_t end = 0;          // position just after the closing text
    std::string_view attributes;  // the opening tag after "<" and the name
    std::string_view content;     // between the opening tag and the closing text
};

// Finds the first element `name` in `text`. Returns nothing when the text holds
// neither its opening nor its closing; raises on a broken element.
std::optional<element> find_element(std::string_view text, std::string_view name) {
    const std::string opening = "<" + std::string(name);
    const std::string closing = "</" + std::string(name) + ">";
    const std::size_t open = text.find(opening);
    const std::size_t close = text.find(closing);
    if (open == std::string_view::npos && close == std::string_view::npos) return std::nullopt;
    if (open == std::string_view::npos) node_error(name, "closing text without opening");
    if (close == std::string_view::npos) node_error(name, "opening without closing text");
    if (close < open) node_error(name, "closing text before opening");
    const std::size_t gt = text.find('>', open);
    if (gt == std::string_view::npos || gt > close) node_error(name, "unterminated opening tag");

    element e;
    e.end = close + closing.size();
    e.attributes = text.substr(open + opening.size(), gt - open - opening.size());
    e.content = text.substr(gt + 1, close - gt - 1);
    if (e.content.find(opening) != std::string_view::npos)
        node_error(name, "element opened again before its end");
    return e;
}

// The element a caller cannot do without.
element require_element(std::string_view text, std::string_view name) {
    std::optional<element> e = find_element(text, name);
    if (!e) node_error(name, "missing");
    return *e;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Attributes of the form ` name="value"`, repeated; values are unescaped.
std::map<std::string, std::string> read_attributes(std::string_view node, std::string_view text) {
    std::map<std::string, std::string> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!is_blank(text[pos])) node_error(node, "no blank before attribute");
        const std::size_t eq = text.find('=', pos);
        if (eq == std::string_view::npos) node_error(node, "attribute without '='");
        if (eq + 1 >= text.size() || text[eq + 1] != '"')
            node_error(node, "attribute value without opening quote");
        const std::size_t quote = text.find('"', eq + 2);
        if (quote == std::string_view::npos) node_error(node, "attribute value without closing quote");
        const std::string_view key = text.substr(pos + 1, eq - pos - 1);
        if (key.empty()) node_error(node, "attribute without name");
        for (const char c : key)
            if (is_blank(c) || c == '"') node_error(node, "malformed attribute name");
        attributes[std::string(key)] = unescape_xml_text(text.substr(eq + 2, quote - eq - 2));
        pos = quote + 1;
    }
    return attributes;
}

std::string attribute(const std::map<std::string, std::string>& attributes, const char* key) {
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}

// Decimal integer as the C library reads it: leading blanks, an optional sign,
// digits up to the first other character. No number, or one outside the int
// range, gives 0.
int parse_size(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)ptr;
    return ec == std::errc() ? value : 0;
}

// All "tag" elements of an element's content.
_meta_collection read_tags(std::string_view content) {
    _meta_collection tags;
    while (std::optional<element> e = find_element(content, "tag")) {
        if (e->content.find('<') != std::string_view::npos)
            node_error("tag", "markup inside tag data");
        const auto attributes = read_attributes("tag", e->attributes);
        tags.set_tag(attribute(attributes, "name"),
                     _meta_tag(attribute(attributes, "type"),
                               parse_size(attribute(attributes, "size")),
                               unescape_xml_text(e->content)));
        content = content.substr(e->end);
    }
    return tags;
}

}  // namespace

void read_meta_xml(std::istream& in, _generic_image_meta& meta) {
    std::string text;
    for (std::string line; std::getline(in, line);) {
        text += line;
        text += '\n';
    }

    std::string_view work = require_element(text, "meta").content;
    const element internal = require_element(work, "internal");
    read_attributes("internal", internal.attributes);
    const _meta_collection internal_tags = read_tags(internal.content);
    work = work.substr(internal.end);

    std::vector<std::pair<std::string, _meta_collection>> blocks;
    while (std::optional<element> e = find_element(work, "external")) {
        work = work.substr(e->end);
        const auto attributes = read_attributes("external", e->attributes);
        blocks.emplace_back(attribute(attributes, "format"), read_tags(e->content));
    }

    // Everything parsed: now change the metadata.
    for (const auto& [name, tag] : internal_tags.get_tag_map()) meta.set_tag(name, tag);
    for (auto& [format, block] : blocks) meta.get_external_map()[format] = std::move(block);
}

}  // namespace zel::image
