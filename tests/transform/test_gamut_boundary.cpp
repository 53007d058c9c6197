// The device-gamut boundary table (ray and segment crossings, lookup that
// wraps at 2 pi), the radial mapping onto it, and reading the profile file a
// mapping names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zel/color/color.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "transform/color/gamut_boundary.h"
#include "transform/color/profile_file.h"
#include "transform/transform_support.h"

namespace {

using zel::transformation::_converter_gamut_mapping;
using zel::transformation::_gamut_boundary;
using zel::transformation::ray_segment_intersection;
using zel::transformation::read_profile_file;
using zel::transformation::grid::_point_2d;

const float BOUNDARY_PI = std::acos(-1.0f);

TEST(GamutBoundary, RaySegmentIntersection) {
    struct row {
        _point_2d direction, p0, p1;
        float t;  // NAN: no crossing
    } rows[] = {
        {{1, 0}, {0.5f, -1}, {0.5f, 1}, 0.5f},
        {{-1, 0}, {0.5f, -1}, {0.5f, 1}, NAN},  // behind the origin
        {{0, 1}, {-1, 0.3f}, {1, 0.3f}, 0.3f},
        {{1, 0}, {0.5f, 0.1f}, {0.5f, 1}, NAN},     // misses the segment
        {{1, 0}, {0.2f, 0.0f}, {0.9f, 0.0f}, NAN},  // parallel
        {{1, 0}, {0.5f, 0.0f}, {0.5f, 1}, 0.5f},    // through an end point
        {{std::sqrt(0.5f), std::sqrt(0.5f)}, {1, 0}, {0, 1}, std::sqrt(0.5f)},
    };
    for (const row& r : rows) {
        const auto t = ray_segment_intersection({0, 0}, r.direction, r.p0, r.p1);
        if (std::isnan(r.t)) {
            EXPECT_FALSE(t.has_value()) << r.p0.e << "," << r.p0.f;
        } else {
            ASSERT_TRUE(t.has_value()) << r.p0.e << "," << r.p0.f;
            EXPECT_NEAR(*t, r.t, 1e-6);
        }
    }
}

// A square of half-side 0.5 around white, as four edges of 11 points each.
_gamut_boundary square() {
    std::vector<std::vector<_point_2d>> edges(4);
    const _point_2d corners[5] = {
        {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j <= 10; ++j) {
            const float s = j / 10.0f;
            edges[k].push_back({corners[k].e * (1 - s) + corners[k + 1].e * s,
                                corners[k].f * (1 - s) + corners[k + 1].f * s});
        }
    return _gamut_boundary(edges);
}

TEST(GamutBoundary, RadiusByHue) {
    const _gamut_boundary boundary = square();
    ASSERT_EQ(boundary.table().size(), 721u);
    EXPECT_EQ(boundary.table().front(), boundary.table().back());
    EXPECT_NEAR(boundary.radius(0.0f), 0.5f, 1e-6);
    EXPECT_NEAR(boundary.radius(BOUNDARY_PI / 4), 0.5f * std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(boundary.radius(BOUNDARY_PI / 2), 0.5f, 1e-5);
    // Wraps at 2 pi: just below and at 2 pi, and negative angles.
    EXPECT_NEAR(boundary.radius(2 * BOUNDARY_PI - 1e-6f), boundary.radius(0.0f), 1e-5);
    EXPECT_NEAR(boundary.radius(2 * BOUNDARY_PI), boundary.radius(0.0f), 1e-5);
    EXPECT_NEAR(boundary.radius(-BOUNDARY_PI / 4), boundary.radius(7 * BOUNDARY_PI / 4), 1e-5);
    EXPECT_NEAR(boundary.radius(9 * BOUNDARY_PI / 4), boundary.radius(BOUNDARY_PI / 4), 1e-4);
    EXPECT_EQ(boundary.radius(NAN), 0.0f);
    EXPECT_EQ(boundary.radius(INFINITY), 0.0f);
    EXPECT_TRUE(std::isfinite(boundary.radius(1e30f)));
}

TEST(GamutBoundary, MappingPullsOutsideColoursOntoTheBoundary) {
    const _gamut_boundary boundary = square();
    const _converter_gamut_mapping converter(boundary);
    struct row {
        _point_2d in, out;
    } rows[] = {
        {{0, 0}, {0, 0}},         {{0.2f, 0.1f}, {0.2f, 0.1f}}, {{0.9f, 0}, {0.5f, 0}},
        {{0, -0.8f}, {0, -0.5f}}, {{0.7f, 0.7f}, {0.5f, 0.5f}},
    };
    for (const row& r : rows) {
        const auto p = converter.convert(r.in);
        EXPECT_NEAR(p.e, r.out.e, 1e-4) << r.in.e << "," << r.in.f;
        EXPECT_NEAR(p.f, r.out.f, 1e-4) << r.in.e << "," << r.in.f;
    }
}

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        transform_test::set_up_library();
        char pattern[] = "/tmp/zel_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::wstring wide(const std::string& name) const {
        const std::string path = dir_ + "/" + name;
        return std::wstring(path.begin(), path.end());
    }
    std::string dir_;
};

TEST_F(ProfileFile, ReadsAndRefuses) {
    { std::ofstream(dir_ + "/small.icc", std::ios::binary) << std::string("abc\0def", 7); }
    { std::ofstream(dir_ + "/empty.icc", std::ios::binary); }
    {
        const int fd = ::open((dir_ + "/huge.icc").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64LL * 1024 * 1024 + 1), 0);  // sparse
        ::close(fd);
    }
    EXPECT_EQ(read_profile_file(wide("small.icc")), std::string("abc\0def", 7));
    struct row {
        const char* name;
        const char* message;
    } rows[] = {
        {"missing.icc", "Can't open ICC profile"},
        {"", "Can't open ICC profile"},  // the directory itself
        {"empty.icc", "Empty ICC profile file"},
        {"huge.icc", "ICC profile file is too large"},
    };
    for (const row& r : rows) {
        try {
            read_profile_file(wide(r.name));
            ADD_FAILURE() << r.name;
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), r.message) << r.name;
        }
    }
}

}  // namespace

namespace {

// Linear sRGB to chromaticity through the library's XYZ -> Qor conversion
// (IEC 61966-2-1 matrix).
_point_2d linear_srgb_ef(const std::vector<float>& rgb) {
    const float X = 0.4124f * rgb[0] + 0.3576f * rgb[1] + 0.1805f * rgb[2];
    const float Y = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
    const float Z = 0.0193f * rgb[0] + 0.1192f * rgb[1] + 0.9505f * rgb[2];
    const zel::color::_color qor =
        zel::color::_color::init_Qor(zel::color::_color(zel::color::CCS_XYZ, X, Y, Z), -1.0f);
    return {qor.components[1], qor.components[2]};
}

TEST(GamutBoundary, DeviceEdgesPutThePrimariesOnTheBoundary) {
    transform_test::set_up_library();
    const auto edges = zel::transformation::device_gamut_edges(3, linear_srgb_ef);
    ASSERT_EQ(edges.size(), 3u);  // (R, G), (R, B), (G, B)
    for (const auto& edge : edges) ASSERT_EQ(edge.size(), 256u);
    const _gamut_boundary boundary(edges);
    for (const std::vector<float> primary : {std::vector<float>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
        const _point_2d p = linear_srgb_ef(primary);
        const float h = std::atan2(p.f, p.e);
        // The table samples directions every half degree: a corner lies
        // within a fraction of a per cent of the interpolated radius.
        EXPECT_NEAR(boundary.radius(h), std::hypot(p.e, p.f), 0.01f * std::hypot(p.e, p.f));
    }
    // White lies inside; the boundary surrounds it in every direction.
    for (float h = 0; h < 2 * BOUNDARY_PI; h += 0.1f) EXPECT_GT(boundary.radius(h), 0.0f) << h;
    // A mixture of two primaries is on an edge, so it stays; beyond it is pulled back.
    const _converter_gamut_mapping converter(boundary);
    const _point_2d mix = linear_srgb_ef({0.5f, 0.5f, 0.0f});
    const auto kept = converter.convert({mix.e * 0.9f, mix.f * 0.9f});
    EXPECT_NEAR(kept.e, mix.e * 0.9f, 1e-6);
    const auto pulled = converter.convert({mix.e * 1.5f, mix.f * 1.5f});
    EXPECT_NEAR(std::hypot(pulled.e, pulled.f), std::hypot(mix.e, mix.f), 0.01f);
}

}  // namespace
