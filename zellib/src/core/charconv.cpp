/*
 * Converts between wide strings and byte encodings: the current C locale's multibyte form,
 * Latin-1, ASCII, UTF-8, and a two-byte form with a byte-order mark and surrogate pairs. The
 * locale and UTF-8 readers run one lambda twice, first with a null output to count, then into a
 * string of exactly that size. Locale conversions put '?' for what they cannot convert and go on.
 * The Latin-1, ASCII and UTF-8 conversions raise a runtime error on out-of-range or malformed
 * input, the two-byte reader only on an odd length.
 */
#include <zel/errors.h>
#include <zel/utils/charconv.h>

#include <climits>
#include <cstring>
#include <cwchar>

namespace zel::utils {

namespace {

// The UTF-16 surrogate range; these values are refused in UTF-8 both ways.
bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::wstring locale_to_wstring(const std::string& text) {
    // Two passes: count, then fill a buffer of exactly that length.
    auto run = [&](wchar_t* out) {
        std::size_t count = 0;
        std::mbstate_t state{};
        std::size_t pos = 0;
        while (pos < text.size()) {
            wchar_t wc = 0;
            // mbrtowc gives -1 for an invalid sequence and -2 for one cut off at the end of the
            // text. Both become '?' for one byte, and the shift state is reset because it is
            // unspecified after an error.
            const std::size_t r = std::mbrtowc(&wc, text.data() + pos, text.size() - pos, &state);
            if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) {
                wc = L'?';
                state = std::mbstate_t{};
                pos += 1;
            } else if (r == 0) {
                // An embedded null byte: one null character, one byte.
                wc = L'\0';
                pos += 1;
            } else {
                pos += r;
            }
            if (out) out[count] = wc;
            ++count;
        }
        return count;
    };
    std::wstring out(run(nullptr), L'\0');
    run(out.data());
    return out;
}

std::string wstring_to_locale(const std::wstring& text) {
    auto run = [&](char* out) {
        std::size_t count = 0;
        std::mbstate_t state{};
        char buf[MB_LEN_MAX];
        for (wchar_t wc : text) {
            // A character the locale cannot encode becomes one '?' byte and the shift state is
            // reset; buf holds the at most MB_LEN_MAX bytes of one character.
            std::size_t r = std::wcrtomb(buf, wc, &state);
            if (r == static_cast<std::size_t>(-1)) {
                buf[0] = '?';
                r = 1;
                state = std::mbstate_t{};
            }
            if (out) std::memcpy(out + count, buf, r);
            count += r;
        }
        return count;
    };
    std::string out(run(nullptr), '\0');
    run(out.data());
    return out;
}

// Each byte is read as unsigned, so bytes 0x80 to 0xFF become characters 128 to 255, not negative
// values.
std::wstring widen_latin1(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return out;
}

std::string wstring_to_latin1(const std::wstring& text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        // Any character above 255 raises, so the output has exactly one byte per character.
        if (c >= 256) raise_runtime_error(ZEL_HERE, "Incorrect Latin1 character");
        out[i] = static_cast<char>(c);
    }
    return out;
}

std::string wstring_to_ascii(const std::wstring& text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        if (c >= 128) raise_runtime_error(ZEL_HERE, "Incorrect ASCII character");
        out[i] = static_cast<char>(c);
    }
    return out;
}

// The first pass rejects out-of-range and surrogate values and sizes the output; the second writes
// 1 to 4 bytes each. U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) then 0xA9 (0x80 | 0xE9 & 0x3F).
std::string wstring_to_utf8(const std::wstring& text) {
    std::size_t n = 0;
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || is_surrogate(c))
            raise_runtime_error(ZEL_HERE, "Incorrect UTF-8 character leader");
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string out;
    out.reserve(n);
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring utf8_to_wstring(const std::string& text) {
    auto run = [&](wchar_t* out) {
        std::size_t count = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const auto b = static_cast<unsigned char>(text[pos++]);
            std::uint32_t value;
            int more;
            // The leader's high bits give the count of continuation bytes, 0 to 3, and its low
            // bits the top of the value. Each continuation must match 10xxxxxx and adds 6 bits.
            if (b < 0x80) { value = b; more = 0; }
            else if ((b & 0xE0) == 0xC0) { value = b & 0x1F; more = 1; }
            else if ((b & 0xF0) == 0xE0) { value = b & 0x0F; more = 2; }
            else if ((b & 0xF8) == 0xF0) { value = b & 0x07; more = 3; }
            else raise_runtime_error(ZEL_HERE, "Incorrect UTF-8 character leader");
            for (int i = 0; i < more; ++i) {
                if (pos >= text.size()) raise_runtime_error(ZEL_HERE, "Incomplete UTF-8 character");
                const auto cb = static_cast<unsigned char>(text[pos++]);
                if ((cb & 0xC0) != 0x80)
                    raise_runtime_error(ZEL_HERE, "Incorrect UTF-8 character continuation");
                value = (value << 6) | (cb & 0x3F);
            }
            // Checked once all bytes are read: a value above U+10FFFF or in the surrogate range
            // raises.
            if (value > 0x10FFFF || is_surrogate(value))
                raise_runtime_error(ZEL_HERE, "Incorrect UTF-8 character leader");
            if (out) out[count] = static_cast<wchar_t>(value);
            ++count;
        }
        return count;
    };
    std::wstring out(run(nullptr), L'\0');
    run(out.data());
    return out;
}

// Output starts with the byte-order mark 0xFEFF in the chosen order. Values from 0x10000 to
// 0x10FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D then 0xDE00.
// Any other value keeps its low 16 bits.
std::string wstring_to_ucs2(const std::wstring& text, bool big_endian) {
    std::string out;
    out.reserve(2 + 2 * text.size());
    auto put = [&](std::uint32_t unit) {
        const char hi = static_cast<char>((unit >> 8) & 0xFF);
        const char lo = static_cast<char>(unit & 0xFF);
        if (big_endian) { out.push_back(hi); out.push_back(lo); }
        else { out.push_back(lo); out.push_back(hi); }
    };
    put(0xFEFF);
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c & 0xFFFF);
        }
    }
    return out;
}

std::wstring ucs2_to_wstring(const std::string& bytes, bool big_endian) {
    if (bytes.size() % 2 != 0) raise_runtime_error(ZEL_HERE, "Invalid length of UCS-2 string");
    std::size_t pos = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        // A leading byte-order mark overrides big_endian and is skipped; without one the argument
        // decides.
        if (b0 == 0xFF && b1 == 0xFE) { big_endian = false; pos = 2; }
        else if (b0 == 0xFE && b1 == 0xFF) { big_endian = true; pos = 2; }
    }
    std::wstring out;
    out.reserve((bytes.size() - pos) / 2);
    auto unit_at = [&](std::size_t p) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[p]);
        const auto b = static_cast<unsigned char>(bytes[p + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    for (; pos < bytes.size(); pos += 2) {
        std::uint32_t u = unit_at(pos);
        // A high surrogate joins a following low one into one character; pos + 3 < size makes sure
        // both bytes of the next unit exist. An unpaired surrogate passes through as its own
        // character.
        if (u >= 0xD800 && u <= 0xDBFF && pos + 3 < bytes.size()) {
            const std::uint32_t low = unit_at(pos + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                pos += 2;
            }
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

}  // namespace zel::utils
