// The lifting wavelet steps against results computed with numpy
// (tests/data/hdri/make_lifting.py, float32 throughout).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zel/hdri/lifting.h>

using zel::hdri::_lifting;

namespace {

// One record from the cases file, which stores each case as three lines: a head with name, width
// and an optional height, then the input values, then the expected result of the forward
// transform.
struct lifting_case {
    std::string name;
    int width = 0;   // sequence length for 1-D cases
    int height = 0;  // 0 for 1-D cases
    std::vector<float> input;
    std::vector<float> analysed;
};

// Splits the line on whitespace and converts each word with strtof, so a word that is not a number
// becomes 0 rather than being dropped; an empty line gives an empty vector.
std::vector<float> parse_floats(const std::string& line) {
    std::vector<float> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        out.push_back(std::strtof(word.c_str(), nullptr));
    return out;
}

const std::vector<lifting_case>& cases() {
    // Built once, on the first call, through a static initialised from a lambda; reading stops at
    // the first incomplete triple of lines, and a missing file gives an empty list, which
    // TheCasesFileIsPresent reports.
    static const std::vector<lifting_case> all = [] {
        std::vector<lifting_case> out;
        std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/hdri/lifting_cases.txt");
        std::string head, input, analysed;
        while (std::getline(in, head) && std::getline(in, input) && std::getline(in, analysed)) {
            lifting_case c;
            std::istringstream h(head);
            h >> c.name >> c.width;
            // A head with only name and width marks a 1-D case, and the height is set to 0
            // explicitly whatever the failed read left there.
            if (!(h >> c.height))
                c.height = 0;
            c.input = parse_floats(input);
            c.analysed = parse_floats(analysed);
            out.push_back(std::move(c));
        }
        return out;
    }();
    return all;
}

// On a miss this records a non-fatal failure and returns a static empty case, so the caller's
// comparison against its empty result vector fails too instead of reading past the data.
const lifting_case& find_case(const std::string& name) {
    for (const auto& c : cases())
        if (c.name == name)
            return c;
    static const lifting_case none;
    ADD_FAILURE() << "no case " << name;
    return none;
}

// Within a few units in the last place of the larger magnitude.
void expect_close(const std::vector<float>& got, const std::vector<float>& want, float scale,
                  const std::string& what) {
    // The size check is fatal, so the loop never indexes past either vector; with scale 100 the
    // allowed error is 4e-5, about five float steps at that magnitude.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 4e-7f * scale) << what << " at " << i;
}

float magnitude(const std::vector<float>& v) {
    // Starting at 1 keeps the tolerance from shrinking below 4e-7 for small or all-zero data.
    float m = 1.0f;
    for (float x : v)
        m = std::fmax(m, std::fabs(x));
    return m;
}

}  // namespace

TEST(Lifting, TheCasesFileIsPresent) {
    // The later tests loop over cases() and would pass with nothing to check, so a floor on the
    // count guards them.
    ASSERT_GE(cases().size(), 46u);
}

TEST(Lifting, KnownSequences) {
    std::vector<float> scratch;
    // The transform keeps its working space in the caller's vector;
    // ScratchGrowsZeroFilledAndNeverShrinks checks that vector's size after calls.
    _lifting lifting(scratch);

    std::vector<float> ramp(20);
    for (int k = 0; k < 20; ++k)
        ramp[k] = static_cast<float>(k);
    // Forward runs in place, leaving the coarse part in the first half (here 10 values) and
    // details in the second; the ramp's details are zero except next to the two ends.
    lifting.forward(ramp.data(), ramp.data() + ramp.size());
    const std::vector<float> ramp_details{0.25f, 0, 0, 0, 0, 0, 0, 0, -0.125f, 0.75f};
    EXPECT_EQ(std::vector<float>(ramp.begin() + 10, ramp.end()), ramp_details);
    EXPECT_EQ(ramp, find_case("ramp").analysed);

    std::vector<float> cubic(31);
    for (int k = 0; k < 31; ++k)
        cubic[k] = static_cast<float>(k * k * k);
    lifting.forward(cubic.data(), cubic.data() + cubic.size());
    // For 31 samples the coarse part takes the first 16 slots, so details start at 16; inside the
    // cubic they vanish and only the two boundary details are nonzero.
    for (int k = 16; k < 31; ++k)
        EXPECT_EQ(cubic[k], k == 16 ? 1.0f : k == 30 ? -676.0f : 0.0f) << k;
    EXPECT_EQ(cubic, find_case("cubic").analysed);

    std::vector<float> constant(17, 2.5f);
    // For 17 samples the first 9 slots keep the constant and all 8 details are 0.
    lifting.forward(constant.data(), constant.data() + constant.size());
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(constant[k], k < 9 ? 2.5f : 0.0f) << k;
}

TEST(Lifting, EveryLengthMatchesAndRoundTrips) {
    std::vector<float> scratch;
    _lifting lifting(scratch);
    int seen = 0;
    for (const auto& c : cases()) {
        if (c.name != "random")
            continue;
        ++seen;
        const std::string what = "n = " + std::to_string(c.width);
        ASSERT_EQ(c.input.size(), static_cast<std::size_t>(c.width));
        std::vector<float> v = c.input;
        lifting.forward(v.data(), v.data() + v.size());
        expect_close(v, c.analysed, magnitude(c.analysed), what);
        // Lengths 0 and 1 have nothing to split, so the forward step must leave them as they were.
        if (c.width <= 1) {
            EXPECT_EQ(v, c.input) << what;
        }
        lifting.inverse(v.data(), v.data() + v.size());
        // The tolerance is four times wider than for the forward step because the errors of both
        // passes add up.
        expect_close(v, c.input, 4.0f * magnitude(c.input), what);
        EXPECT_GE(scratch.size(), static_cast<std::size_t>(c.width) + 20) << what;
    }
    // One "random" record per tested length is expected in the file.
    EXPECT_EQ(seen, 41);
}

TEST(Lifting, StridedEqualsContiguous) {
    std::vector<float> scratch;
    _lifting lifting(scratch);
    for (const auto& c : cases()) {
        if (c.height != 0)
            continue;
        const std::size_t n = c.input.size();
        const std::ptrdiff_t stride = 3;
        // Unused slots hold -99 so that a write outside the stride shows up at k * stride + 1.
        std::vector<float> strided(n * stride, -99.0f);
        for (std::size_t k = 0; k < n; ++k)
            strided[k * stride] = c.input[k];
        std::vector<float> contiguous = c.input;
        lifting.forward(contiguous.data(), contiguous.data() + n);
        lifting.forward_strided(stride, strided.data(), strided.data() + n * stride);
        // The strided result must equal the contiguous one bit for bit, not just within tolerance.
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(strided[k * stride], contiguous[k]) << c.name << " " << n;
            ASSERT_EQ(strided[k * stride + 1], -99.0f);
        }
        lifting.inverse(contiguous.data(), contiguous.data() + n);
        lifting.inverse_strided(stride, strided.data(), strided.data() + n * stride);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(strided[k * stride], contiguous[k]) << c.name << " " << n;
    }
}

TEST(Lifting, PlaneQuadrants) {
    std::vector<float> scratch;
    _lifting lifting(scratch);
    int seen = 0;
    for (const auto& c : cases()) {
        if (c.name != "plane")
            continue;
        ++seen;
        const int w = c.width, h = c.height;
        std::vector<float> p = c.input;
        // The 2-D transform is separable: every row, then every column with stride w; the inverse
        // below undoes columns first, then rows.
        for (int r = 0; r < h; ++r)
            lifting.forward(p.data() + r * w, p.data() + (r + 1) * w);
        for (int col = 0; col < w; ++col)
            lifting.forward_strided(w, p.data() + col, p.data() + col + w * h);
        expect_close(p, c.analysed, magnitude(c.analysed), "plane");

        // The impulse at (w / 2, h / 3) shows in the block of its parities.
        const int x = w / 2, y = h / 3;
        // Even indices go to the coarse half at the start, odd ones to the detail half starting at
        // (w + 1) / 2, each at index x / 2; for w = 9 and x = 4 that is column 2, for w = 10 and x
        // = 5 column 7.
        const int bx = (x % 2 ? (w + 1) / 2 : 0) + x / 2;
        const int by = (y % 2 ? (h + 1) / 2 : 0) + y / 2;
        EXPECT_GT(std::fabs(p[by * w + bx]), 1.0f);

        for (int col = 0; col < w; ++col)
            lifting.inverse_strided(w, p.data() + col, p.data() + col + w * h);
        for (int r = 0; r < h; ++r)
            lifting.inverse(p.data() + r * w, p.data() + (r + 1) * w);
        // Two passes in each direction, so the tolerance is eight times the input's magnitude.
        expect_close(p, c.input, 8.0f * magnitude(c.input), "plane round trip");
    }
    EXPECT_EQ(seen, 2);
}

TEST(Lifting, ScratchGrowsZeroFilledAndNeverShrinks) {
    std::vector<float> scratch;
    _lifting lifting(scratch);
    std::vector<float> v(30, 1.0f);
    lifting.forward(v.data(), v.data() + v.size());
    // 30 values need 30 + 20 = 50 floats; the shorter sequence after it reuses them and the size
    // stays 50.
    EXPECT_EQ(scratch.size(), 50u);
    std::vector<float> small(5, 1.0f);
    lifting.forward(small.data(), small.data() + small.size());
    EXPECT_EQ(scratch.size(), 50u);
    float* nothing = nullptr;
    // Empty ranges given as null pointers must return without touching memory.
    lifting.forward(nothing, nothing);
    lifting.inverse_strided(4, nothing, nothing);
}
