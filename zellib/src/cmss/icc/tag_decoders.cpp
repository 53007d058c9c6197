// Decoders of curve, number, colour-triple and lookup-table tags.
#include "tag_decoders.h"

#include <zel/cmss/signatures.h>

namespace zel::cmss::tag_decoders {

using icc_profile_decoders::_region;

namespace {

// Decodes the curve, float-list, XYZ and lookup-table tag types into tag objects, with every read
// going through `_region`, which raises rather than read outside the tag. `decode_curve` is
// shared: the curve tags call it at offset 0, and `read_curves` calls it repeatedly for the curve
// lists inside "mAB "/"mBA" tags. The table decoders check channel counts first, then bound each
// table's length by the bytes left before `read_table` allocates it. Channel counts must lie in
// 1..`MAX_CHANNELS`.
constexpr int MAX_CHANNELS = 15;

// The sampled curve of `count` unsigned values of `bytes` bytes each.
std::vector<float> read_table(const _region& tag, std::int64_t pos, std::uint64_t count, int bytes) {
    // This check comes before the vector is sized, so a huge `count` from the tag raises instead
    // of allocating.
    tag.require(pos, count, bytes);
    std::vector<float> values(count);
    if (bytes == 1) {
        // Maps the 8-bit range onto 0..1, e.g. 128 becomes about 0.502.
        const float scale = 1.0f / 255.0f;
        for (std::uint64_t i = 0; i < count; ++i)
            values[i] = tag.decode_uInt8Number(pos + std::int64_t(i)) * scale;
    } else {
        const float scale = 1.0f / 65535.0f;
        for (std::uint64_t i = 0; i < count; ++i)
            values[i] = tag.decode_uInt16Number(pos + 2 * std::int64_t(i)) * scale;
    }
    return values;
}

// Both counts must be 1..15; zero or anything above raises "table".
void check_channels(int inputs, int outputs) {
    if (inputs < 1 || inputs > MAX_CHANNELS || outputs < 1 || outputs > MAX_CHANNELS)
        icc_profile_decoders::raise_table();
}

// outputs x product of the grid counts, refused when beyond `limit` values
// (the values the tag's bytes can hold), so it cannot overflow.
std::uint64_t grid_value_count(const int* grid, int inputs, int outputs, std::uint64_t limit) {
    // Checking `limit` after every multiply stops the loop at the first grid count that
    // overshoots. For example, 3 outputs over a 17x17x17 grid gives 51, then 867, then 14739
    // values. A grid count below 2 raises "table" instead.
    std::uint64_t n = std::uint64_t(outputs);
    for (int k = 0; k < inputs; ++k) {
        if (grid[k] < 2) icc_profile_decoders::raise_table();
        n *= std::uint64_t(grid[k]);
        if (n > limit) icc_profile_decoders::raise_u8();
    }
    return n;
}

// `count` curves from `start`, each beginning on a multiple of 4 bytes from
// the start of the list.
std::vector<curve_data> read_curves(const _region& tag, std::int64_t start, int count) {
    std::vector<curve_data> curves;
    std::int64_t pos = start;
    for (int i = 0; i < count; ++i) {
        std::int64_t occupied = 0;
        curves.push_back(decode_curve(tag, pos, occupied));
        // `occupied` is the curve's own size. The next curve starts at the end of this one,
        // rounded up to a multiple of 4 from `start`. For example, a "curv" with 3 entries
        // occupies 18 bytes, so the next curve is read at `start` + 20.
        const std::int64_t end = pos - start + occupied;
        pos = start + ((end + 3) / 4) * 4;
    }
    return curves;
}

}  // namespace

curve_data decode_curve(const _region& tag, std::int64_t pos, std::int64_t& occupied) {
    const std::string type = tag.decode_signature(pos);
    curve_data curve;
    if (type == "curv") {
        // The entry count `n` sits at offset 8, after the type signature and 4 reserved bytes. The
        // curve occupies 12 + 2n bytes, so one entry gives 14.
        const std::uint32_t n = tag.decode_uInt32Number(pos + 8);
        occupied = 12 + 2 * std::int64_t(n);
        // A single entry is a u8Fixed8 gamma, e.g. 0x0233 gives 563/256, about 2.2. Zero entries
        // leave `curve` as default-constructed.
        if (n == 1) {
            curve.g = tag.decode_u8Fixed8Number(pos + 12);
        } else if (n >= 2) {
            curve.kind = curve_data::SAMPLED;
            // Bounds-checked before `resize`, so a large `n` in a short tag raises without
            // allocating.
            tag.require(pos + 12, n, 2);
            curve.samples.resize(n);
            for (std::uint32_t i = 0; i < n; ++i)
                curve.samples[i] = static_cast<float>(tag.decode_uInt16Number(pos + 12 + 2 * i) / 65535.0);
        }
        return curve;
    }
    if (type == "para") {
        // The function type picks how many s15Fixed16 parameters follow from offset 12. Any value
        // outside 1..4 reads one parameter, like type 0. Function 3, for example, reads 5 and
        // occupies 32 bytes.
        const int function = tag.decode_uInt16Number(pos + 8);
        int count = 1;
        switch (function) {
        case 1: count = 3; break;
        case 2: count = 4; break;
        case 3: count = 5; break;
        case 4: count = 7; break;
        default: break;
        }
        float p[7] = {};
        for (int i = 0; i < count; ++i) p[i] = tag.decode_s15Fixed16Number(pos + 12 + 4 * i);
        occupied = 12 + 4 * count;
        const float g = p[0], a = p[1], b = p[2];
        curve.g = g;
        // Every function type is mapped onto one seven-parameter form. `d` is the threshold
        // between the two pieces, `c` and `f` give the line below it, and `e` is added above it.
        switch (function) {
        case 1:  // (aX + b)^g from -b/a up, 0 below
            curve.a = a; curve.b = b; curve.e = 0; curve.c = 0; curve.f = 0; curve.d = -b / a;
            break;
        case 2:  // (aX + b)^g + c from -b/a up, c below
            curve.a = a; curve.b = b; curve.e = p[3]; curve.c = 0; curve.f = p[3]; curve.d = -b / a;
            break;
        case 3:  // (aX + b)^g from d up, cX below
            curve.a = a; curve.b = b; curve.e = 0; curve.c = p[3]; curve.f = 0; curve.d = p[4];
            break;
        case 4:  // (aX + b)^g + e from d up, cX + f below
            curve.a = a; curve.b = b; curve.c = p[3]; curve.d = p[4]; curve.e = p[5]; curve.f = p[6];
            break;
        default:  // X^g from 0 up, 0 below
            curve.a = 1; curve.b = 0; curve.e = 0; curve.c = 0; curve.f = 0; curve.d = 0;
            break;
        }
        return curve;
    }
    icc_profile_decoders::raise_curve();
}

// Neither curve tag uses `pcs`. Both decode from offset 0 and discard the size.
std::unique_ptr<_tagdata_itf> decode_curv(int, const std::string& type, const _region& tag) {
    std::int64_t occupied = 0;
    return std::make_unique<_type_curve>(type, decode_curve(tag, 0, occupied));
}

std::unique_ptr<_tagdata_itf> decode_para(int, const std::string& type, const _region& tag) {
    std::int64_t occupied = 0;
    return std::make_unique<_type_curve>(type, decode_curve(tag, 0, occupied));
}

std::unique_ptr<_tagdata_itf> decode_sf32(int, const std::string& type, const _region& tag) {
    auto result = std::make_unique<_type_float>(type);
    // Every whole 4-byte value after the 8-byte header is read, e.g. a 44-byte tag gives 9 values.
    // Leftover bytes are ignored, and a tag shorter than 8 bytes gives an empty list.
    const std::int64_t n = tag.size() >= 8 ? (tag.size() - 8) / 4 : 0;
    result->reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) result->push_back(tag.decode_s15Fixed16Number(8 + 4 * i));
    return result;
}

std::unique_ptr<_tagdata_itf> decode_XYZ(int, const std::string&, const _region& tag) {
    auto result = std::make_unique<_type_xyz>();
    std::int64_t pos = 8;
    // The first triple at offset 8 is always read, so a tag shorter than 20 bytes raises. After
    // that, triples are read while `pos` is inside the tag, e.g. a 32-byte tag gives two.
    do {
        result->push_back(tag.decode_XYZNumber(pos));
        pos += 12;
    } while (pos < tag.size());
    return result;
}

std::unique_ptr<_tagdata_itf> decode_mft(int pcs, const std::string& type, const _region& tag) {
    auto result = std::make_unique<_type_mdlut2>(type);
    const int inputs = tag.decode_uInt8Number(8);
    const int outputs = tag.decode_uInt8Number(9);
    const int points = tag.decode_uInt8Number(10);
    check_channels(inputs, outputs);
    if (points < 2) icc_profile_decoders::raise_table();

    // The 3x3 matrix at offsets 12..47 is kept only for XYZ-PCS tags with three inputs. In other
    // cases those bytes are skipped.
    if (pcs == ICC_CS_XYZ && inputs == 3) {
        result->matrix.resize(9);
        for (int i = 0; i < 9; ++i) result->matrix[i] = tag.decode_s15Fixed16Number(12 + 4 * i);
    }

    // "mft2" uses 16-bit entries, with table lengths given at 48 and 50 and tables from 52.
    // Otherwise the entries are 8-bit, with 256 per table from 48. For example, three 8-bit input
    // tables end at 816.
    const bool wide = type == "mft2";
    const int bytes = wide ? 2 : 1;
    int in_entries = 256, out_entries = 256;
    std::int64_t pos = 48;
    if (wide) {
        in_entries = tag.decode_uInt16Number(48);
        out_entries = tag.decode_uInt16Number(50);
        if (in_entries < 2 || out_entries < 2) icc_profile_decoders::raise_table();
        pos = 52;
    }

    for (int i = 0; i < inputs; ++i) {
        curve_data curve;
        curve.kind = curve_data::SAMPLED;
        curve.samples = read_table(tag, pos, std::uint64_t(in_entries), bytes);
        pos += std::int64_t(in_entries) * bytes;
        result->input_curves.push_back(std::move(curve));
    }

    clut_data& clut = result->clut;
    clut.inputs = inputs;
    clut.outputs = outputs;
    for (int k = 0; k < inputs; ++k) clut.grid[k] = points;
    // The table cannot hold more values than the remaining bytes divided by the entry size. Zero
    // or negative room gives 0, so any grid then raises.
    const std::uint64_t limit = tag.left(pos) > 0 ? std::uint64_t(tag.left(pos)) / bytes : 0;
    const std::uint64_t n = grid_value_count(clut.grid, inputs, outputs, limit);
    clut.values = read_table(tag, pos, n, bytes);
    pos += std::int64_t(n) * bytes;

    for (int i = 0; i < outputs; ++i) {
        curve_data curve;
        curve.kind = curve_data::SAMPLED;
        curve.samples = read_table(tag, pos, std::uint64_t(out_entries), bytes);
        pos += std::int64_t(out_entries) * bytes;
        result->output_curves.push_back(std::move(curve));
    }
    return result;
}

std::unique_ptr<_tagdata_itf> decode_lutAB(int, const std::string& type, const _region& tag) {
    auto result = std::make_unique<_type_lutAB>(type);
    const int inputs = tag.decode_uInt8Number(8);
    const int outputs = tag.decode_uInt8Number(9);
    check_channels(inputs, outputs);
    const std::uint32_t b_offset = tag.decode_uInt32Number(12);
    const std::uint32_t matrix_offset = tag.decode_uInt32Number(16);
    const std::uint32_t m_offset = tag.decode_uInt32Number(20);
    const std::uint32_t clut_offset = tag.decode_uInt32Number(24);
    const std::uint32_t a_offset = tag.decode_uInt32Number(28);

    // "mAB " runs A curves on the inputs and B/M curves on the outputs. Any other type swaps them.
    // An offset of zero means that element is absent.
    const bool to_pcs = type == "mAB ";
    const int a_count = to_pcs ? inputs : outputs;
    const int bm_count = to_pcs ? outputs : inputs;

    if (a_offset) result->a_curves = read_curves(tag, a_offset, a_count);
    if (b_offset) result->b_curves = read_curves(tag, b_offset, bm_count);
    if (m_offset) result->m_curves = read_curves(tag, m_offset, bm_count);

    if (clut_offset) {
        clut_data& clut = result->clut;
        clut.inputs = inputs;
        clut.outputs = outputs;
        // All 16 grid bytes are read, so they must lie inside the tag even when there are fewer
        // inputs. Only the first `inputs` counts are stored.
        for (int k = 0; k < 16; ++k) {
            const int points = tag.decode_uInt8Number(clut_offset + k);
            if (k < inputs) clut.grid[k] = points;
        }
        const int precision = tag.decode_uInt8Number(clut_offset + 16);
        // Precision 1 means 8-bit values; any other value means 16-bit. The values start 20 bytes
        // after the grid counts.
        const int bytes = precision == 1 ? 1 : 2;
        const std::int64_t pos = std::int64_t(clut_offset) + 20;
        const std::uint64_t limit = tag.left(pos) > 0 ? std::uint64_t(tag.left(pos)) / bytes : 0;
        const std::uint64_t n = grid_value_count(clut.grid, inputs, outputs, limit);
        clut.values = read_table(tag, pos, n, bytes);
    }

    if (matrix_offset) {
        result->matrix.resize(9);
        result->offsets.resize(3);
        // The matrix uses 48 bytes: nine coefficients, then three offsets starting 36 bytes in.
        for (int i = 0; i < 9; ++i)
            result->matrix[i] = tag.decode_s15Fixed16Number(std::int64_t(matrix_offset) + 4 * i);
        for (int i = 0; i < 3; ++i)
            result->offsets[i] = tag.decode_s15Fixed16Number(std::int64_t(matrix_offset) + 36 + 4 * i);
    }
    return result;
}

// Only the type signature is kept; none of the tag's bytes are read.
std::unique_ptr<_tagdata_itf> decode_unhandled(int, const std::string& type, const _region&) {
    return std::make_unique<_type_unhandled_type>(type);
}

}  // namespace zel::cmss::tag_decoders
