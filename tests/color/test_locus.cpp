/*
 * Checks the built-in CIE 1931 observer table against the CSV, and the 720-entry hue table of
 * maximum chroma and the locus polygon against reference text files. It then tests the
 * interpolating lookup max_chroma on ordinary, wrapped, huge and non-finite hues, and the table
 * builder on two hand-made squares. reference() parses both reference files once into a static
 * Reference that the tests share. The Locus fixture registers converters and calls locus::init
 * before its tests read the table or polygon. LocusBuild calls the builder directly.
 */
#include <gtest/gtest.h>

#include "color/cie1931_observer.h"
#include "color/locus_internal.h"

#include <zel/color/ccs_converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace locus = zel::utils::locus;
using zel::color::_color;

namespace {

const std::string DATA = std::string(ZEL_TEST_DATA_DIR) + "/cie1931/";
// 2π rounded to float. The table's scale is 720 / TWO_PI, which turns a hue in radians into a
// fractional entry index: π gives 360.
constexpr float TWO_PI = 6.2831855f;

// Fields: mean and polygon_points come from keyed lines, table holds the entries in index order,
// and polygon holds (e, f) pairs.
struct Reference {
    float mean = 0.0f;
    std::size_t polygon_points = 0;
    std::vector<float> table;
    std::vector<std::pair<double, double>> polygon;
};

// Numbers computed with numpy from the CSV by make_hue_table_reference.py.
const Reference& reference() {
    // A function-local static, built once on first use. EXPECT is used because ASSERT cannot
    // return from a lambda that yields a value. A missing file leaves the vectors short, and the
    // size assertions in the tests then fail.
    static const Reference ref = [] {
        Reference r;
        std::ifstream in(DATA + "hue_table_reference.txt");
        EXPECT_TRUE(in.good());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ss(line);
            std::string key;
            ss >> key;
            if (key == "mean")
                ss >> r.mean;
            else if (key == "polygon_points")
                ss >> r.polygon_points;
            else {
                float v;
                ss >> v;
                // Numeric keys must arrive as 0, 1, 2, …, matching their position in table. A key
                // that is not a number makes stoul throw.
                EXPECT_EQ(std::stoul(key), r.table.size());
                r.table.push_back(v);
            }
        }
        std::ifstream poly(DATA + "locus_polygon_reference.txt");
        EXPECT_TRUE(poly.good());
        while (std::getline(poly, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ss(line);
            double e, f;
            ss >> e >> f;
            r.polygon.emplace_back(e, f);
        }
        return r;
    }();
    return ref;
}

class Locus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::color::register_converters();
        locus::init();
    }
};

}  // namespace

TEST_F(Locus, ObserverTableIsThePublishedOne) {
    std::ifstream in(DATA + "cie1931_2deg_1nm.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "nm,x_bar,y_bar,z_bar");
    int row = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        // Guards the indexing below, so a CSV with extra rows fails instead of reading past
        // CIE1931_RECORDS.
        ASSERT_LT(row, zel::color::CIE1931_RECORDS);
        std::istringstream ss(line);
        std::string cell;
        for (int col = 0; col < 4; ++col) {
            ASSERT_TRUE(std::getline(ss, cell, ','));
            // Exact equality: the stored float must be what strtof makes of the CSV text.
            const float expected = std::strtof(cell.c_str(), nullptr);
            EXPECT_EQ(zel::color::CIE1931_2DEG_OBSERVER[row][col], expected)
                << "row " << row << " column " << col;
        }
        ++row;
    }
    EXPECT_EQ(row, zel::color::CIE1931_RECORDS);
    // 471 rows cover 360 to 830 nm in 1 nm steps, so row 470 is 830 nm.
    EXPECT_EQ(zel::color::CIE1931_2DEG_OBSERVER[0][0], 360.0f);
    EXPECT_EQ(zel::color::CIE1931_2DEG_OBSERVER[470][0], 830.0f);
}

TEST_F(Locus, HueTableMatchesTheNumpyReference) {
    const Reference& ref = reference();
    const locus::_hue_table& table = locus::get_hue_table();
    ASSERT_EQ(ref.table.size(), 720u);
    ASSERT_EQ(table.table().size(), 720u);
    for (std::size_t i = 0; i < 720; ++i)
        EXPECT_NEAR(table.table()[i], ref.table[i], 1e-4) << "entry " << i;
    EXPECT_NEAR(locus::get_mean_chroma(), ref.mean, 1e-4);
    EXPECT_FLOAT_EQ(table.scale(), 720.0f / TWO_PI);

    // The documented ranges of the CIE locus.
    for (float v : table.table()) {
        // These bounds also make 1 and 0 valid starting values for the minimum and maximum search
        // in MaxChromaOfHostileHues.
        EXPECT_GT(v, 0.64f);
        EXPECT_LT(v, 0.95f);
    }
    EXPECT_NEAR(locus::get_mean_chroma(), 0.773f, 0.001f);
}

TEST_F(Locus, PolygonMatchesTheNumpyReferenceAndCloses) {
    const Reference& ref = reference();
    const std::vector<_color>& poly = locus::detail::get_polygon();
    ASSERT_EQ(poly.size(), ref.polygon_points);
    ASSERT_EQ(poly.size(), ref.polygon.size());
    for (std::size_t i = 0; i < poly.size(); ++i) {
        EXPECT_EQ(poly[i].system, zel::color::CCS_ef);
        EXPECT_NEAR(poly[i].components[0], ref.polygon[i].first, 1e-5) << "point " << i;
        EXPECT_NEAR(poly[i].components[1], ref.polygon[i].second, 1e-5) << "point " << i;
    }
    // Closed at the 360 nm end.
    EXPECT_EQ(poly.back().components[0], poly.front().components[0]);
    EXPECT_EQ(poly.back().components[1], poly.front().components[1]);
    // The first point must equal, bit for bit, the ef conversion of the 360 nm row's three
    // observer values taken as XYZ.
    const float* violet = zel::color::CIE1931_2DEG_OBSERVER[0];
    const _color first = _color::init_ef(
        _color(zel::color::CCS_XYZ, violet[1], violet[2], violet[3]), -1.0f);
    EXPECT_EQ(poly.front().components[0], first.components[0]);
    EXPECT_EQ(poly.front().components[1], first.components[1]);
}

TEST_F(Locus, InitRunsOnce) {
    // A second init must keep the same table object, by address, and the same mean.
    const locus::_hue_table* before = &locus::get_hue_table();
    const float mean = locus::get_mean_chroma();
    locus::init();
    EXPECT_EQ(&locus::get_hue_table(), before);
    EXPECT_EQ(locus::get_mean_chroma(), mean);
}

TEST_F(Locus, MaxChromaLookup) {
    const locus::_hue_table& table = locus::get_hue_table();
    const std::vector<float>& t = table.table();
    const float step = TWO_PI / 720.0f;

    // Lookup traced: hue 0 gives t[0], and just under 2π wraps back to t[0]. 10.5 steps lands
    // halfway between t[10] and t[11]. 719.25 steps weighs t[719] by 0.75 and t[0] by 0.25, so
    // interpolation wraps from the last entry to the first.
    EXPECT_EQ(table.max_chroma(0.0f), t[0]);
    EXPECT_EQ(table.max_chroma(TWO_PI - 1e-7f), t[0]);
    EXPECT_NEAR(table.max_chroma(-1e-9f), t[0], 1e-6f);
    EXPECT_NEAR(table.max_chroma((10.5f) * step), 0.5f * (t[10] + t[11]), 1e-6f);
    EXPECT_NEAR(table.max_chroma(719.5f * step), 0.5f * (t[719] + t[0]), 1e-6f);
    EXPECT_NEAR(table.max_chroma(719.25f * step), 0.75f * t[719] + 0.25f * t[0], 1e-6f);
    for (float h : {0.3f, 1.0f, 2.5f, 3.1f, -0.7f, -3.0f}) {
        EXPECT_NEAR(table.max_chroma(h + TWO_PI), table.max_chroma(h), 1e-5f) << h;
        EXPECT_NEAR(table.max_chroma(h - TWO_PI), table.max_chroma(h), 1e-5f) << h;
    }
    // Entries at their own hues.
    for (int i : {0, 1, 90, 359, 360, 500, 719})
        EXPECT_NEAR(table.max_chroma(static_cast<float>(2.0 * M_PI * i / 720.0)), t[i], 1e-5f);
}

// A hue that is not a number never turns into a table index; hues of any
// finite size stay inside the table.
TEST_F(Locus, MaxChromaOfHostileHues) {
    const locus::_hue_table& table = locus::get_hue_table();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities must give NaN rather than being reduced to an index.
    EXPECT_TRUE(std::isnan(table.max_chroma(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(table.max_chroma(inf)));
    EXPECT_TRUE(std::isnan(table.max_chroma(-inf)));

    float lo = 1.0f, hi = 0.0f;
    for (float v : table.table()) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    std::vector<float> hues = {FLT_MAX, -FLT_MAX, 1e30f, -1e30f, 1e8f, -1e8f,
                               FLT_MIN, -FLT_MIN, 1e-45f, -1e-45f, -0.0f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-40.0f, 38.5f);
    // 20000 hues of both signs, with magnitudes spread evenly in exponent from 1e-40 up to about
    // 3e38. Each finite one must land within the table's own range.
    for (int i = 0; i < 20000; ++i) {
        const float v = std::pow(10.0f, exponent(rng));
        hues.push_back(i % 2 ? v : -v);
    }
    for (float h : hues) {
        if (!std::isfinite(h))
            continue;
        const float m = table.max_chroma(h);
        ASSERT_GE(m, lo - 1e-6f) << h;
        ASSERT_LE(m, hi + 1e-6f) << h;
    }
}

// build_hue_table casts rays from the origin of ef. A square that excludes the origin leaves rays
// that meet no edge, which must raise "Point is outside of human gamut".
TEST(LocusBuild, RayMissingThePolygonIsAnError) {
    // A square that does not surround the white point.
    std::vector<_color> square = {
        _color(zel::color::CCS_ef, 0.2f, 0.2f), _color(zel::color::CCS_ef, 0.4f, 0.2f),
        _color(zel::color::CCS_ef, 0.4f, 0.4f), _color(zel::color::CCS_ef, 0.2f, 0.4f),
        _color(zel::color::CCS_ef, 0.2f, 0.2f)};
    try {
        locus::detail::build_hue_table(square, 8);
        FAIL() << "no error";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Point is outside of human gamut");
    }

    // A square around it: every ray meets an edge at the expected distance.
    std::vector<_color> around = {
        _color(zel::color::CCS_ef, 0.5f, -0.5f), _color(zel::color::CCS_ef, 0.5f, 0.5f),
        _color(zel::color::CCS_ef, -0.5f, 0.5f), _color(zel::color::CCS_ef, -0.5f, -0.5f),
        _color(zel::color::CCS_ef, 0.5f, -0.5f)};
    // Eight entries are 45° apart. Rays along the axes meet the square's sides at 0.5, and
    // diagonal rays meet its corners at sqrt(0.5) ≈ 0.707, starting with hue 0 on an axis.
    const locus::_hue_table t = locus::detail::build_hue_table(around, 8);
    const float diag = std::sqrt(0.5f);
    const float expected[8] = {0.5f, diag, 0.5f, diag, 0.5f, diag, 0.5f, diag};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(t.table()[i], expected[i], 1e-6f) << i;
    EXPECT_NEAR(locus::detail::mean_chroma(t), (3 * 0.5f + 4 * diag) / 8.0f, 1e-6f);
}
