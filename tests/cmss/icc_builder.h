// Builds small ICC profiles in memory for the colour-engine tests: a header
// and a list of tags, each given as its element bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace icc_build {

// Appends `v` as four bytes, most significant first, the byte order of every ICC number;
// 0x12345678 gives 12 34 56 78.
inline void be32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (24 - 8 * i)) & 0xFF));
}
// Appends `v` as two bytes, high byte first.
inline void be16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xFF));
}
// Encodes s15Fixed16: `v` times 65536, rounded, stored as a signed 32-bit number; 0.9642 gives
// 63190 (0x0000F6D6), and -0.5 gives -32768 (0xFFFF8000).
inline void s15(std::string& s, double v) { be32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0)))); }
// Overwrites four bytes at `pos` instead of appending, so `pos + 3` must already lie inside `s`;
// used to patch sizes, offsets and counts after the fact.
inline void put32(std::string& s, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
// Appends zero bytes until the length is a multiple of 4.
inline void pad4(std::string& s) {
    while (s.size() % 4) s.push_back('\0');
}

// Tag elements.
inline std::string xyz(std::initializer_list<double> values) {
    // Element layout: type signature, four reserved zero bytes, then each value as s15Fixed16, so
    // three values make 20 bytes.
    std::string s = "XYZ ";
    be32(s, 0);
    for (double v : values) s15(s, v);
    return s;
}
// Signature, reserved word, entry count, then 16-bit entries; with no entries it is 12 bytes long,
// and the tests read that as the identity curve.
inline std::string curv(std::initializer_list<std::uint16_t> entries) {
    std::string s = "curv";
    be32(s, 0);
    be32(s, static_cast<std::uint32_t>(entries.size()));
    for (auto e : entries) be16(s, e);
    return s;
}
// A one-entry curve holds a gamma in 8.8 fixed point: 2.2 gives lround(563.2) = 563, read back as
// 563 / 256 = 2.19921875, the value the tests expect.
inline std::string curv_gamma(double g) {
    std::string s = "curv";
    be32(s, 0);
    be32(s, 1);
    be16(s, static_cast<std::uint16_t>(std::lround(g * 256)));
    return s;
}
// The function type goes in a 16-bit field followed by 16 reserved bits, then the parameters as
// s15Fixed16; the count of parameters is not checked against the type.
inline std::string para(int type, std::initializer_list<double> params) {
    std::string s = "para";
    be32(s, 0);
    be16(s, static_cast<std::uint16_t>(type));
    be16(s, 0);
    for (double p : params) s15(s, p);
    return s;
}
// Nine values make a 3 x 3 matrix in row order, as the "chad" tests use it.
inline std::string sf32(std::initializer_list<double> values) {
    std::string s = "sf32";
    be32(s, 0);
    for (double v : values) s15(s, v);
    return s;
}
// The type signature followed by zeros up to 4 + `extra` bytes, for tags whose contents are never
// decoded; a `type` longer than 4 characters is cut by the resize.
inline std::string raw(const char* type, std::size_t extra = 8) {
    std::string s = type;
    s.resize(4 + extra, '\0');
    return s;
}

// One tag-table entry: a four-character signature and the complete element bytes it points to.
struct tag {
    std::string signature;
    std::string bytes;
};

// Defaults describe a version-2 RGB display profile with an XYZ connection space.
struct header {
    std::string device_class = "mntr";
    std::string colorspace = "RGB ";
    std::string pcs = "XYZ ";
    int version = 2;
    // Written as one 32-bit word at byte 56.
    std::uint32_t attributes = 0;
};

// Header, tag table and the tags in order, each starting on a multiple of 4.
// Two entries may share data by giving the same bytes twice (they are
// written twice).
inline std::string profile(const header& h, const std::vector<tag>& tags) {
    // The 128-byte header starts as zeros; the total size at byte 0 is patched only once all tags
    // are in.
    std::string p(128, '\0');
    // Version as two decimal digits in the byte's two nibbles: 42 gives 0x42, and 2 gives 0x02.
    p[8] = static_cast<char>(((h.version / 10) << 4) | (h.version % 10));
    p.replace(12, 4, h.device_class);
    p.replace(16, 4, h.colorspace);
    p.replace(20, 4, h.pcs);
    // The file signature the reader checks before it looks at anything else.
    p.replace(36, 4, "acsp");
    put32(p, 56, h.attributes);
    // The tag count lands at byte 128, so the table starts at 132 and entry i is 12 bytes at 132 +
    // 12 i: signature, offset, size.
    be32(p, static_cast<std::uint32_t>(tags.size()));
    const std::size_t table = p.size();
    // The table is reserved up front and filled while each element is appended.
    p.resize(table + 12 * tags.size(), '\0');
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Padding comes before each element so its offset is a multiple of 4, while the size
        // recorded is the unpadded length of its bytes.
        pad4(p);
        const std::size_t offset = p.size();
        p += tags[i].bytes;
        p.replace(table + 12 * i, 4, tags[i].signature);
        put32(p, table + 12 * i + 4, static_cast<std::uint32_t>(offset));
        put32(p, table + 12 * i + 8, static_cast<std::uint32_t>(tags[i].bytes.size()));
    }
    pad4(p);
    // The final padding is counted in the size at byte 0.
    put32(p, 0, static_cast<std::uint32_t>(p.size()));
    return p;
}

// Defaults are the D50 white the connection space uses.
inline tag wtpt(double X = 0.9642, double Y = 1.0, double Z = 0.8249) { return {"wtpt", xyz({X, Y, Z})}; }

// A matrix/TRC RGB profile with the sRGB colorants adapted to D50 and one
// shared tone curve.
inline std::string matrix_trc(const std::string& trc, header h = {}) {
    // Seven tags: the table ends at 132 + 84 = 216, where the "wtpt" element starts; the three
    // curve entries get their own copies of `trc`.
    return profile(h, {wtpt(),
                       {"rXYZ", xyz({0.4360747, 0.2225045, 0.0139322})},
                       {"gXYZ", xyz({0.3850649, 0.7168786, 0.0971045})},
                       {"bXYZ", xyz({0.1430804, 0.0606169, 0.7141733})},
                       {"rTRC", trc},
                       {"gTRC", trc},
                       {"bTRC", trc}});
}

}  // namespace icc_build
