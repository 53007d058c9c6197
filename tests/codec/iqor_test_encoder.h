// A writer of legacy ("0004") payloads, for tests only: the system never
// writes this version. Forward lifting is the decoder's inverse lifting run
// backwards; tables and bit streams are the codec's own writers.
#pragma once

#include <string>
#include <vector>

#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/iqor_decompressor.h>
#include <zel/iQor/plane_writer.h>

namespace legacy_test {

using namespace zel::iQor;

// The buffer keeps 10 padding slots on each side, with sample i at 10+i. The edges reflect without
// repeating the end sample: for n=5 the last sample sits at 14, and buf[15]=buf[13].
template <typename T>
void mirror(std::vector<T>& buf, int n) {
    for (int k = 1; k <= 10; ++k) {
        buf[10 - k] = buf[10 + k];
        buf[n + 9 + k] = buf[n + 9 - k];
    }
}

template <typename T>
T predict(const std::vector<T>& buf, int m) {
    // A four-tap (−1,9,9,−1)/16 prediction from the odd-distance neighbours. The sum is taken in
    // int32, and the division truncates toward zero.
    const std::int32_t p = (9 * (static_cast<std::int32_t>(buf[m - 1]) + buf[m + 1]) -
                            static_cast<std::int32_t>(buf[m - 3]) - buf[m + 3]) / 16;
    return static_cast<T>(p);
}

template <typename T>
void forward_lifting(T* line, int n, std::int64_t step) {
    std::vector<T> buf(static_cast<std::size_t>(n) + 20);
    for (int i = 0; i < n; ++i)
        buf[10 + i] = line[i * step];
    mirror(buf, n);
    // Predict step: odd samples (starting at slot 11) become residuals.
    for (int m = 11; m < 10 + n; m += 2)
        buf[m] = static_cast<T>(buf[m] - predict(buf, m));
    // Mirrors again because the padding still holds the odd values from before the predict step,
    // and the update step needs the new residuals.
    mirror(buf, n);
    // Update step: each even sample adds half the prediction taken from its neighbouring
    // residuals.
    for (int m = 10; m < 10 + n; m += 2)
        buf[m] = static_cast<T>(buf[m] + predict(buf, m) / 2);
    // Deinterleaves: the (n+1)/2 even samples go to the front, the residuals after them. For n=5
    // that is 3 low and 2 high.
    const int low = (n + 1) / 2;
    for (int j = 0; j < low; ++j)
        line[j * step] = buf[10 + 2 * j];
    for (int j = 0; j < n - low; ++j)
        line[(low + j) * step] = buf[11 + 2 * j];
}

template <typename T>
void forward_transform(const std::vector<_tile_rect>& scheme, zel::_channel<T>& ch) {
    int a = ch.width(), b = ch.height();
    // The last entry of the scheme is the low band left at the end, so it takes no step. Each step
    // works only on the top-left a×b region left by the steps before it.
    for (std::size_t i = 0; i + 1 < scheme.size(); ++i) {
        const _tile_rect& r = scheme[i];
        // A rect away from the top marks a vertical split: columns are lifted and the height
        // halves, rounded up. Otherwise rows are lifted and the width halves.
        if (r.top != 0) {
            for (int c = 0; c < a; ++c)
                forward_lifting(ch.data() + c, b, ch.width());
            b = (b + 1) / 2;
        } else {
            for (int y = 0; y < b; ++y)
                forward_lifting(ch.data() + static_cast<std::int64_t>(y) * ch.width(), a, 1);
            a = (a + 1) / 2;
        }
    }
}

template <typename T>
std::vector<T> band(const zel::_channel<T>& ch, const _tile_rect& r) {
    std::vector<T> out;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            out.push_back(ch[r.top + y][r.left + x]);
    return out;
}

// Appends the low n bytes of v, most significant first: 0x01020304 with n=2 gives 03 04.
inline void be(std::string& s, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

template <typename T>
void write_samples(bitostream& out, const std::vector<T>& v, const codelength<T>& cl) {
    if (cl.single_symbol())
        return;  // this version stores no bits for a single-symbol plane
    bitcode<T> codes(cl);
    write_plane(out, v.data(), codes, cl, 1, static_cast<int>(v.size()), nullptr);
}

// Encodes an integer image (its channels are transformed in place).
inline _compressed_data encode(_llb_image& img, float K, float C, float Blin) {
    const auto scheme = legacy_tile_scheme(img.width, img.height);
    // The channels are transformed in place, so the image no longer holds the original samples
    // afterwards.
    forward_transform(scheme, img.B);
    forward_transform(scheme, img.e);
    forward_transform(scheme, img.f);
    _compressed_data rec;
    rec.header.width = img.width;
    rec.header.height = img.height;
    rec.header.format_version = "0004";
    rec.background.brightness_scale = K;
    rec.background.chroma_scale = C;
    rec.background.Blin = Blin;
    const _tile_rect low = scheme.back();
    rec.background.i32MiniatureWidth = low.width;
    rec.background.i32MiniatureHeight = low.height;
    const auto mb = band(img.B, low);
    const auto me = band(img.e, low);
    const auto mf = band(img.f, low);
    // Each miniature sample takes 8 bytes: 4 for B, then 2 each for e and f, all big-endian.
    for (std::size_t i = 0; i < mb.size(); ++i) {
        be(rec.background.miniature, static_cast<std::uint32_t>(mb[i]), 4);
        be(rec.background.miniature, static_cast<std::uint16_t>(me[i]), 2);
        be(rec.background.miniature, static_cast<std::uint16_t>(mf[i]), 2);
    }
    // A scheme with a single entry has no detail bands, so no code tables and no tiles are
    // written.
    if (scheme.size() == 1)
        return rec;
    std::vector<int> allB;
    std::vector<short> allC;
    for (std::size_t i = scheme.size() - 1; i-- > 0;) {
        const auto b = band(img.B, scheme[i]);
        const auto e = band(img.e, scheme[i]);
        const auto f = band(img.f, scheme[i]);
        allB.insert(allB.end(), b.begin(), b.end());
        allC.insert(allC.end(), e.begin(), e.end());
        allC.insert(allC.end(), f.begin(), f.end());
    }
    const auto [b0, b1] = std::minmax_element(allB.begin(), allB.end());
    // e and f share one code table, built from the range of both together.
    const auto [c0, c1] = std::minmax_element(allC.begin(), allC.end());
    const codelength<int> lb(histogram<int>(allB.data(), static_cast<std::int64_t>(allB.size()), *b0, *b1));
    const codelength<short> lc(histogram<short>(allC.data(), static_cast<std::int64_t>(allC.size()), *c0, *c1));
    lb.write(rec.background.codelen_B);
    lc.write(rec.background.codelen_C);
    for (std::size_t i = scheme.size() - 1; i-- > 0;) {
        _compressed_tile t;
        t.width = scheme[i].width;
        t.height = scheme[i].height;
        bitostream out(t.bytes, true);
        write_samples(out, band(img.B, scheme[i]), lb);
        write_samples(out, band(img.e, scheme[i]), lc);
        write_samples(out, band(img.f, scheme[i]), lc);
        out.close();
        // A tile whose bit stream came out empty is given four zero bytes.
        if (t.bytes.empty())
            t.bytes.assign(4, '\0');
        rec.tiles.push_back(std::move(t));
    }
    return rec;
}

}  // namespace legacy_test
