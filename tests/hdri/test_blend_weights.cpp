// Blend weights of two exposures: thresholds, classification, resolution of
// disagreeing areas (against a brute-force flood fill), threads, cancellation;
// crop and clone of float bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <cmath>
#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/merge_image.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>

using zel::hdri::_blend_weights;
using zel::hdri::_merge_image;
using bitmap = zel::image::_bitmap_image_common<float>;

namespace {

// Every test image and weight map here is this float bitmap with sRGB metadata, holding three
// floats per pixel, which is the layout that the indexing 3 * (y * w + x) further down relies on.
std::unique_ptr<bitmap> make_weights_bitmap(int w, int h) {
    return std::make_unique<bitmap>(
        std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
}

// Wraps a 1 x 1 bitmap holding the three channel values into a merge image, so each classification
// case below can run on a single pixel without neighbours affecting it.
_merge_image one_pixel(float a, float b, float c) {
    auto img = make_weights_bitmap(1, 1);
    float* p = img->get_buffer().data();
    p[0] = a, p[1] = b, p[2] = c;
    return _merge_image(std::move(img), 0.0f);
}

// One classification case: the reference and source RGB values, the mask code expected for the
// pair, and the expected weight. The weights fit wr / (wr + ws): with ws = wmax = 2 and wr = 1,
// the result is 1 / 3.
struct pixel_case {
    const char* name;
    float ref[3];
    float src[3];
    unsigned char mask;
    float weight;
};

// Runs f and returns the message of the _nvserror_logic it throws, or "no error" if it throws
// nothing. Any other exception passes through to the test.
std::string assertion_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_logic& e) {
        return e.what();
    }
    return "no error";
}

// Brute-force 4-connected flood fill: every area of 1s becomes 4, weight 1
// when a pixel of the area has a 4-neighbour of 128 or 192, else 0.
void brute_force(int w, int h, std::vector<unsigned char>& mask, std::vector<float>& weight) {
    // Stores the start index of the area each pixel joined, or -1 while the pixel is unvisited, so
    // no pixel is queued twice.
    std::vector<int> area(mask.size(), -1);
    for (int start = 0; start < w * h; ++start) {
        if (mask[start] != 1 || area[start] >= 0)
            continue;
        std::vector<int> members;
        std::queue<int> q;
        q.push(start);
        // The start pixel is marked before the queue runs, so a neighbour cannot push it back in.
        area[start] = start;
        bool flag = false;
        while (!q.empty()) {
            const int i = q.front();
            q.pop();
            members.push_back(i);
            const int x = i % w, y = i / w;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Neighbours outside the grid are skipped instead of wrapped. Without this check,
                // x + 1 at x = w - 1 would read the first pixel of the next row.
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h)
                    continue;
                const int j = ny[k] * w + nx[k];
                // A 128 or 192 neighbour sets the flag even though it is not part of the area, and
                // a single such touch anywhere decides the weight for the whole area.
                if (mask[j] == 128 || mask[j] == 192)
                    flag = true;
                if (mask[j] == 1 && area[j] < 0) {
                    area[j] = start;
                    q.push(j);
                }
            }
        }
        // The flag is only known once the whole area has been seen, so the members are rewritten
        // after the fill finishes, each one becoming 4 with the same weight.
        for (int i : members) {
            mask[i] = 4;
            weight[i] = flag ? 1.0f : 0.0f;
        }
    }
}

// Calls resolve_region on every pixel in row-major order, reads one weight per pixel and, when out
// is given, the mask left afterwards. Pixels that are not 1 keep weight 1, as HandMadeMasks
// asserts.
std::vector<float> resolve(int w, int h, const std::vector<unsigned char>& mask, std::vector<unsigned char>* out) {
    _blend_weights bw(w, h, mask.data());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            bw.resolve_region(r, c);
    std::vector<float> weights(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = bw.weight(static_cast<std::int64_t>(i));
    if (out) {
        out->clear();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                out->push_back(bw.mask(r, c));
    }
    return weights;
}

// Lets n calls to set_progress through, then cancels on every later call. With n = 100, the 101st
// report throws.
class cancel_after : public zel::_task_controller {
public:
    explicit cancel_after(int n) : n_(n) {}
    void set_progress(float) override {
        if (--n_ < 0)
            zel::raise_cancelled();
    }

private:
    int n_;
};

// A developed pair with a disc that moved between the frames.
std::pair<_merge_image, _merge_image> moving_disc_pair(int w, int h, float k) {
    auto ref = make_weights_bitmap(w, h);
    auto src = make_weights_bitmap(w, h);
    float* rp = ref->get_buffer().data();
    float* sp = src->get_buffer().data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::int64_t i = 3 * (static_cast<std::int64_t>(y) * w + x);
            const float base = k * (0.05f + 0.8f * static_cast<float>(x) / static_cast<float>(w));
            const float dr = std::hypot(x - 0.4f * w, y - 0.5f * h);
            const float ds = std::hypot(x - 0.6f * w, y - 0.5f * h);
            const float radius = 0.15f * h;
            for (int c = 0; c < 3; ++c) {
                rp[i + c] = dr < radius ? 0.2f * k : base;
                sp[i + c] = (ds < radius ? 0.2f * k : base) * (c == 1 ? 1.01f : 1.0f);
            }
        }
    return {_merge_image(std::move(ref), 1.0f), _merge_image(std::move(src), 3.0f)};
}

}  // namespace

TEST(BlendWeights, Thresholds) {
    // These values for K = 0.25 and r = 0.25 are the ones the classification cases below are built
    // on.
    const auto t = _blend_weights::make_thresholds(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(t.hi, 0.225f);
    EXPECT_FLOAT_EQ(t.mid, 0.1125f);
    EXPECT_FLOAT_EQ(t.wmax, 2.0f);
    EXPECT_FLOAT_EQ(t.low, 0.03f);
}

TEST(BlendWeights, Classification) {
    const float k = 0.25f, r = 0.25f;  // hi 0.225, mid 0.1125, wmax 2, low 0.03
    // 1.122462 and 0.8908987 are 2^(1/6) and 2^(-1/6). Multiplying by 1.0001 or 0.9999 puts the
    // ratio just outside or just inside the band.
    const float up = 1.122462f * 1.0001f, down = 0.8908987f * 0.9999f;
    const float in_up = 1.122462f * 0.9999f, in_down = 0.8908987f * 1.0001f;
    const pixel_case cases[] = {
        {"reference above K", {0.3f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, 128, 1.0f},
        {"source near clipping", {0.2f, 0.2f, 0.2f}, {0.23f, 0.1f, 0.1f}, 192, 1.0f},
        {"negative source", {0.1f, 0.1f, 0.1f}, {0.1f, -0.01f, 0.1f}, 224, 1.0f},
        {"equal below mid", {0.1f, 0.05f, 0.05f}, {0.1f, 0.05f, 0.05f}, 0, 1.0f / 3.0f},
        {"q just above 2^(1/6)", {0.1f, 0.0f, 0.0f}, {0.1f * up, 0.0f, 0.0f}, 1, 1.0f / 3.0f},
        {"q just inside 2^(1/6)", {0.1f, 0.0f, 0.0f}, {0.1f * in_up, 0.0f, 0.0f}, 0, 1.0f / 3.0f},
        {"q just below 2^(-1/6)", {0.1f, 0.0f, 0.0f}, {0.1f * down, 0.0f, 0.0f}, 1, 1.0f / 3.0f},
        {"q just inside 2^(-1/6)", {0.1f, 0.0f, 0.0f}, {0.1f * in_down, 0.0f, 0.0f}, 0, 1.0f / 3.0f},
        // rmax below low: no ratio test; the reference fades out (wr = 0.5).
        {"dark reference", {0.015f, 0.0f, 0.0f}, {0.0165f, 0.0f, 0.0f}, 0, 0.5f / 2.5f},
        // ... but a difference above low / 4 (0.0075) disagrees: a bright
        // edge of a misregistered source over a dark reference.
        {"dark reference, much brighter source", {0.015f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}, 1, 0.5f / 2.5f},
        {"dark reference, source just within low / 4", {0.015f, 0.0f, 0.0f}, {0.0224f, 0.0f, 0.0f}, 0,
         static_cast<float>(0.5 / 2.5)},
        {"dark reference, source just beyond low / 4", {0.015f, 0.0f, 0.0f}, {0.0226f, 0.0f, 0.0f}, 1, 0.0f},
        {"black reference, dim source", {0.0f, 0.0f, 0.0f}, {0.0074f, 0.0f, 0.0f}, 0, 0.0f},
        // Between mid and hi the source fades: ws = 2 (0.225 - 0.2) / 0.1125.
        {"source fading", {0.2f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, 0,
         static_cast<float>(1.0 / (1.0 + 2.0 * 0.025 / 0.1125))},
        // A black reference with the source at hi: far apart, they disagree
        // (the smooth weight's 0/0 case, the reference, is checked below).
        {"source at hi, black reference", {0.0f, 0.0f, 0.0f}, {0.225f, 0.0f, 0.0f}, 1, 0.0f},
        {"source at hi", {0.21f, 0.0f, 0.0f}, {0.225f, 0.0f, 0.0f}, 0, 1.0f},
    };
    zel::_task_controller_dummy dummy;
    for (const auto& c : cases) {
        const _merge_image a = one_pixel(c.ref[0], c.ref[1], c.ref[2]);
        const _merge_image b = one_pixel(c.src[0], c.src[1], c.src[2]);
        // Every case uses the same K and r, so the thresholds are the ones asserted in Thresholds.
        const _blend_weights bw(a, b, k, r, dummy);
        const unsigned char m = bw.mask(0, 0);
        // A lone disagreeing pixel is resolved (4) from the source (0).
        EXPECT_EQ(m == 4 ? 1 : m, c.mask) << c.name;
        // A lone disagreeing pixel touches no 128 or 192, so once resolved its weight is 0 and the
        // case's listed weight does not apply.
        if (m == 4)
            EXPECT_EQ(bw.weight(0), 0.0f) << c.name;
        else
            EXPECT_NEAR(bw.weight(0), c.weight, 1e-6) << c.name;
    }
}

// smax at hi gives ws = 0; with rmax = 0 the 0/0 case gives the reference.
TEST(BlendWeights, SmoothWeightOfBlackReferenceAndSourceAtHi) {
    const auto t = _blend_weights::make_thresholds(0.25f, 0.25f);
    EXPECT_EQ(zel::hdri::smooth_weight(t, 0.0f, t.hi), 1.0f);
}

TEST(BlendWeights, MaskAccessAssertions) {
    // A 3 x 2 all-zero mask, on which each bound is broken once, with its own assertion text.
    const std::vector<unsigned char> m(6, 0);
    const _blend_weights bw(3, 2, m.data());
    EXPECT_NE(assertion_of([&] { bw.mask(-1, 0); }).find("Assertion '0 <= row'"), std::string::npos);
    EXPECT_NE(assertion_of([&] { bw.mask(2, 0); }).find("Assertion 'row < m_height'"), std::string::npos);
    EXPECT_NE(assertion_of([&] { bw.mask(0, -1); }).find("Assertion '0 <= col'"), std::string::npos);
    EXPECT_NE(assertion_of([&] { bw.mask(0, 3); }).find("Assertion 'col < m_width'"), std::string::npos);
}

TEST(BlendWeights, HandMadeMasks) {
    struct mask_case {
        const char* name;
        // Listed row by row, so entry i is at row i / 6 and column i % 6.
        unsigned char m[30];  // 6 wide, 5 high
        float weight_of_area;  // weight of the mask-1 pixels
    };
    // In the right-edge case, index 5 (row 0, last column) is 1 and index 6 (row 1, first column)
    // is 192. They are adjacent in memory but not in the image, so the area must stay at weight 0.
    const mask_case cases[] = {
        {"touches 192 only diagonally",
         {0, 0, 0, 0, 0, 0,
          0, 1, 1, 0, 0, 0,
          0, 1, 1, 0, 0, 0,
          0, 0, 0, 192, 0, 0,
          0, 0, 0, 0, 0, 0},
         0.0f},
        {"right neighbour in one row is 192",
         {0, 0, 0, 0, 0, 0,
          0, 1, 1, 1, 0, 0,
          0, 1, 1, 192, 0, 0,
          0, 1, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0},
         1.0f},
        {"right edge reads nothing past its row",
         {0, 0, 0, 0, 1, 1,
          192, 0, 0, 0, 0, 1,
          0, 0, 0, 0, 1, 1,
          0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0},
         0.0f},
        {"first and last rows, U shape",
         {1, 0, 0, 0, 0, 1,
          1, 0, 128, 0, 0, 1,
          1, 0, 0, 0, 0, 1,
          1, 0, 0, 0, 0, 1,
          1, 1, 1, 1, 1, 1},
         0.0f},
        {"first and last rows touching 128",
         {1, 0, 0, 0, 0, 1,
          1, 0, 0, 0, 0, 1,
          1, 0, 0, 0, 0, 1,
          1, 0, 0, 0, 0, 1,
          1, 1, 1, 1, 1, 128},
         1.0f},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> m(c.m, c.m + 30);
        std::vector<unsigned char> after;
        const std::vector<float> w = resolve(6, 5, m, &after);
        // Pixels that were 1 must become 4 with the area's weight, and every other pixel must keep
        // its code and weight 1.
        for (int i = 0; i < 30; ++i) {
            if (m[i] == 1) {
                EXPECT_EQ(after[i], 4) << c.name << " at " << i;
                EXPECT_EQ(w[i], c.weight_of_area) << c.name << " at " << i;
            } else {
                EXPECT_EQ(after[i], m[i]) << c.name << " at " << i;
                EXPECT_EQ(w[i], 1.0f) << c.name << " at " << i;
            }
        }
    }
}

TEST(BlendWeights, MatchesBruteForceFloodFill) {
    // A fixed seed keeps every run on the same masks.
    std::mt19937 gen(2024);
    // Half of the entries are 1. In odd rounds, pick < 6 forces a 1 three times in four and the
    // other draw still gives 1 half the time, so about 7 / 8 of the pixels are 1.
    const unsigned char values[] = {0, 1, 1, 1, 1, 128, 192, 224};
    std::uniform_int_distribution<int> pick(0, 7);
    // The shapes include single rows, single columns and 1 x 1, where every neighbour lookup meets
    // an edge.
    const int sizes[][2] = {{1, 1}, {1, 17}, {23, 1}, {2, 2}, {6, 5}, {13, 7}, {31, 29}, {64, 3}, {3, 64}, {100, 80}};
    for (const auto& s : sizes)
        for (int round = 0; round < 20; ++round) {
            const int w = s[0], h = s[1];
            std::vector<unsigned char> m(static_cast<std::size_t>(w) * h);
            // Some rounds favour long areas: fewer blockers.
            for (auto& v : m)
                v = (round % 2 && pick(gen) < 6) ? 1 : values[pick(gen)];
            std::vector<unsigned char> expected_mask = m;
            // Starts at 1 because pixels outside any area keep weight 1.
            std::vector<float> expected(m.size(), 1.0f);
            brute_force(w, h, expected_mask, expected);
            std::vector<unsigned char> got_mask;
            EXPECT_EQ(resolve(w, h, m, &got_mask), expected) << w << "x" << h << " round " << round;
            EXPECT_EQ(got_mask, expected_mask) << w << "x" << h << " round " << round;
        }
}

TEST(BlendWeights, LargeAreaThreadsAndCancellation) {
    const int w = 4000, h = 3000;
    auto ref = make_weights_bitmap(w, h);
    auto src = make_weights_bitmap(w, h);
    std::fill_n(ref->get_buffer().data(), ref->get_buffer().count(), 0.1f);
    // The source stays at 0.05 on row 0 and in the odd columns, and from row 1 the even columns
    // are raised to the reference's 0.1. The asserts below show the odd columns and row 0 form one
    // area, and column 0 at the bottom row lies outside it.
    std::fill_n(src->get_buffer().data(), src->get_buffer().count(), 0.05f);
    // A comb-shaped area: every other column is a long vertical tooth.
    float* sp = src->get_buffer().data();
    for (int y = 1; y < h; ++y)
        for (int x = 0; x < w; x += 2)
            for (int c = 0; c < 3; ++c)
                sp[3 * (static_cast<std::int64_t>(y) * w + x) + c] = 0.1f;
    const _merge_image a(std::move(ref), 1.0f), b(std::move(src), 2.0f);
    zel::_task_controller_dummy dummy;
    const _blend_weights one_area(a, b, 0.25f, 0.25f, dummy);
    // (0, 0) on the spine and (h - 1, 1) at the tip of a tooth both end up in the same resolved
    // area, which touches no 128 or 192 and so has weight 0.
    EXPECT_EQ(one_area.mask(0, 0), 4);
    EXPECT_EQ(one_area.weight(0), 0.0f);
    EXPECT_EQ(one_area.mask(h - 1, 1), 4);
    EXPECT_NE(one_area.mask(h - 1, 0), 4);

    auto [p, q] = moving_disc_pair(640, 480, 0.25f);
    auto weights = [&](int threads) {
        // The parallelism cap lasts only for this call. Comparing 1 and 8 threads requires the
        // weights to be bit-for-bit equal whatever the split.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const _blend_weights bw(p, q, 0.25f, 0.25f, dummy);
        return std::vector<float>(bw.weights().data(), bw.weights().data() + bw.weights().size());
    };
    const std::vector<float> w1 = weights(1);
    EXPECT_EQ(w1, weights(8));
    EXPECT_NE(std::count(w1.begin(), w1.end(), 0.0f), 0);  // the disc came from the source

    cancel_after cancel(100);
    // This only throws if building the large pair reports progress more than 100 times.
    EXPECT_THROW(_blend_weights(a, b, 0.25f, 0.25f, cancel), zel::_nvserror_cancelled);
}

TEST(CropBitmap, AssertionsInOrder) {
    auto img = make_weights_bitmap(4, 3);
    struct crop_case {
        int l, t, r, b;
        const char* text;
    };
    // Each case breaks one check, and earlier cases also break later ones. For example, left = 2 =
    // right with top = -1 reports 'left < right', so the horizontal checks run before the vertical
    // ones in the order listed.
    const crop_case cases[] = {
        {-1, -1, 0, 0, "Assertion '0 <= left'"},
        {2, -1, 2, 0, "Assertion 'left < right'"},
        {0, -1, 5, 0, "Assertion 'right <= img.get_width()'"},
        {0, -1, 4, 0, "Assertion '0 <= top'"},
        {0, 1, 4, 1, "Assertion 'top < bottom'"},
        {0, 0, 4, 4, "Assertion 'bottom <= img.get_height()'"},
    };
    for (const auto& c : cases) {
        const std::string what = assertion_of([&] { zel::hdri::crop_bitmap(*img, c.l, c.t, c.r, c.b); });
        EXPECT_NE(what.find(c.text), std::string::npos) << c.text << " / " << what;
    }
}

TEST(CropBitmap, FullAndPartialCropAndClone) {
    auto img = make_weights_bitmap(5, 4);
    // Pixel values are i * 0.25 over the 5 * 4 * 3 = 60 floats, so a copied value shows which
    // source float it came from.
    for (std::int64_t i = 0; i < img->get_buffer().count(); ++i)
        img->get_buffer().data()[i] = static_cast<float>(i) * 0.25f;
    auto& meta = img->get_meta();
    meta.set_tag("NVS::B0", zel::image::float_to_meta_tag(0.5f));
    meta.set_tag("HDRi.merge.wb_e", zel::image::float_to_meta_tag(0.1f));
    meta.set_tag("DPI", zel::image::float_to_meta_tag(300.0f));
    meta.get_external_map()["LibRaw"].set_tag("ISO Speed", zel::image::float_to_meta_tag(100.0f));
    meta.get_external_map()["EXIF"].set_tag("X", zel::image::float_to_meta_tag(2.0f));

    // Crop and clone keep NVS::B0 and the external LibRaw and EXIF maps, and drop HDRi.merge.wb_e
    // and DPI.
    auto check_meta = [](const bitmap& out) {
        const auto& tags = out.get_meta().get_tag_map();
        EXPECT_EQ(zel::image::meta_tag_to_float(tags.at("NVS::B0")), 0.5f);
        EXPECT_EQ(tags.count("HDRi.merge.wb_e"), 0u);
        EXPECT_EQ(tags.count("DPI"), 0u);
        EXPECT_EQ(zel::image::meta_tag_to_float(out.get_meta().get_external("LibRaw").get_tag("ISO Speed")), 100.0f);
        EXPECT_EQ(zel::image::meta_tag_to_float(out.get_meta().get_external("EXIF").get_tag("X")), 2.0f);
    };
    const auto full = zel::hdri::crop_bitmap(*img, 0, 0, 5, 4);
    EXPECT_EQ(full->get_meta().get_width(), 5);
    EXPECT_EQ(full->get_meta().get_height(), 4);
    EXPECT_TRUE(std::equal(full->get_buffer().data(), full->get_buffer().data() + 60, img->get_buffer().data()));
    check_meta(*full);

    // Right and bottom are exclusive, so (1, 2, 4, 4) gives 3 x 2. Its first float comes from
    // index ((2 * 5) + 1) * 3 = 33, which holds 8.25.
    const auto part = zel::hdri::crop_bitmap(*img, 1, 2, 4, 4);
    EXPECT_EQ(part->get_meta().get_width(), 3);
    EXPECT_EQ(part->get_meta().get_height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(part->get_buffer().data()[(y * 3 + x) * 3 + c],
                          img->get_buffer().data()[((y + 2) * 5 + x + 1) * 3 + c]);

    // The clone must match the source buffer float for float and follow the same metadata rules as
    // a crop.
    const auto copy = zel::hdri::clone_bitmap(*img);
    EXPECT_TRUE(std::equal(copy->get_buffer().data(), copy->get_buffer().data() + 60, img->get_buffer().data()));
    check_meta(*copy);
}
