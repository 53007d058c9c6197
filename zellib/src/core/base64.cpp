/*
 * Encodes bytes as standard base64 text and decodes it back, raising a translated runtime error on
 * malformed input. Encoding turns each group of three bytes into four alphabet characters and pads
 * a short last group with '='. Decoding needs a length divisible by four, maps each character back
 * to six bits, and accepts '=' only at the end of the last group.
 */
#include <zel/errors.h>
#include <zel/utils/base64.h>
#include <zel/utils/mformat.h>

namespace zel::utils {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decode_char(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // '=' reads as zero bits so a padded group packs like a full one; base64_decode decides
    // whether it is allowed there.
    if (c == '=') return 0;
    return -1;
}

[[noreturn]] void base64_error(const char* message) {
    raise_runtime_error_str(ZEL_HERE, translate("zel_core", message));
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
    std::string out;
    // Four characters for each started group of three: 4 bytes reserve (6 / 3) * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The group is packed big-endian into 24 bits, with missing bytes as zero, then cut into
        // four 6-bit indices from the top.
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::string base64_decode(const std::string& text) {
    if (text.size() % 4 != 0) base64_error("Inconsistent base64 stream length");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int d = decode_char(text[i + k]);
            if (d < 0) base64_error("Bad char in base64 alphabet");
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // Padding may only end the last group: "xx==" gives one byte, "xxx="
        // two. "=" anywhere else is refused.
        const bool padded = text[i] == '=' || text[i + 1] == '=' || text[i + 2] == '=' ||
                            text[i + 3] == '=';
        int count = 3;
        if (padded) {
            if (!last || text[i + 3] != '=') base64_error("Inconsistent padding in base64 stream");
            count = text[i + 2] == '=' ? 1 : 2;
        }
        // Bytes come from the top of the 24-bit value, so the zero bits of padding are dropped by
        // stopping early.
        out.push_back(static_cast<char>((v >> 16) & 0xFF));
        if (count > 1) out.push_back(static_cast<char>((v >> 8) & 0xFF));
        if (count > 2) out.push_back(static_cast<char>(v & 0xFF));
    }
    return out;
}

}  // namespace zel::utils
