/*
 * Writes and reads a processing history as text: a Software, a Version and a Date and time line,
 * then one Operation line per step, each value in UTF-8. write escapes the whole text for XML in
 * one pass; read unescapes each line and takes the text after its expected prefix.
 */
#include <zel/errors.h>
#include <zel/image/history.h>
#include <zel/utils/charconv.h>

#include <istream>
#include <ostream>

#include "core/meta/xml_escape.h"

namespace zel::image {

namespace {

// The text after the first occurrence of `prefix` in the unescaped line.
std::string value_after(const std::string& line, std::string_view prefix) {
    // Anything before the prefix is dropped: reading "x Software Zel" for "Software " gives "Zel".
    const std::string text = unescape_xml_text(line);
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) raise_runtime_error(ZEL_HERE, "Can't find substring");
    return text.substr(at + prefix.size());
}

std::string read_value(std::istream& in, std::string_view prefix) {
    std::string line;
    // At the end of the stream the line is empty, so a missing header line raises from
    // value_after.
    std::getline(in, line);
    return value_after(line, prefix);
}

// One line of the text form; a line break inside a value would split the
// record, so CR and LF become blanks.
void append_line(std::string& text, std::string_view prefix, const std::wstring& value) {
    std::wstring flat = value;
    for (wchar_t& c : flat)
        if (c == L'\r' || c == L'\n') c = L' ';
    text += prefix;
    text += utils::wstring_to_utf8(flat);
    text += '\n';
}

}  // namespace

_history_operations::_history_operations() = default;

_history_operations::_history_operations(const std::wstring& software_, const std::wstring& version_,
                                         const std::wstring& datetime,
                                         const std::vector<std::wstring>& operations)
    : software(software_), version(version_), datetime_(datetime), operations_(operations) {}

void _history_operations::write(std::ostream& out) const {
    std::string text;
    append_line(text, "Software ", software);
    append_line(text, "Version ", version);
    append_line(text, "Date and time ", datetime_);
    for (const std::wstring& operation : operations_) append_line(text, "Operation ", operation);
    const std::string escaped = escape_xml_text(text);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

void _history_operations::read(std::istream& in) {
    const std::string software_text = read_value(in, "Software ");
    const std::string version_text = read_value(in, "Version ");
    const std::string datetime_text = read_value(in, "Date and time ");
    software = utils::utf8_to_wstring(software_text);
    version = utils::utf8_to_wstring(version_text);
    datetime_ = utils::utf8_to_wstring(datetime_text);
    std::vector<std::wstring> operations;
    // Every remaining line, up to the end of the stream, must hold "Operation "; if no lines
    // remain, the list is empty.
    for (std::string line; std::getline(in, line);)
        operations.push_back(utils::utf8_to_wstring(value_after(line, "Operation ")));
    // Operations are gathered separately and moved in at the end, so a bad line leaves the old
    // list in place.
    operations_ = std::move(operations);
}

std::ostream& operator<<(std::ostream& out, const _history_operations& history) {
    history.write(out);
    return out;
}

std::istream& operator>>(std::istream& in, _history_operations& history) {
    // Errors are raised as exceptions rather than setting the stream's failbit.
    history.read(in);
    return in;
}

}  // namespace zel::image
