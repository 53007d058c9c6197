// Conversions between wide text (one Unicode code point per wchar_t) and the
// narrow encodings used in metadata and files.
#pragma once

#include <string>

namespace zel::utils {

// Narrow text in the process's current multibyte code page (LC_CTYPE) to wide;
// an invalid or incomplete sequence gives '?' and consumes one byte.
std::wstring locale_to_wstring(const std::string& text);
// Wide to the current code page; a character that cannot be converted gives '?'.
std::string wstring_to_locale(const std::wstring& text);

std::wstring widen_latin1(const std::string& text);
std::string wstring_to_latin1(const std::wstring& text);
std::string wstring_to_ascii(const std::wstring& text);

// UTF-8 of 1 to 4 bytes per code point; code points above U+10FFFF and
// surrogates are refused.
std::string wstring_to_utf8(const std::wstring& text);
std::wstring utf8_to_wstring(const std::string& text);

// UCS-2 with a byte-order mark; code points above U+FFFF are written as
// surrogate pairs and pairs are joined again on reading.
std::string wstring_to_ucs2(const std::wstring& text, bool big_endian);
std::wstring ucs2_to_wstring(const std::string& bytes, bool big_endian = true);

}  // namespace zel::utils
