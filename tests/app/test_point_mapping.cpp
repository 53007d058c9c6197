// The colour-tuning point model: gamut and spacing rules, displacement
// limits, the displacement view's pixel mapping and its influence image.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>

#include "app/app_test_support.h"
#include "helpers/image/point_mapping.h"

using namespace zel;
using ccol::_point;
using ccol::_point_mapping;

namespace {

class PointMapping : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }
};

// Runs `call` and returns the runtime error's message and details.
template <typename Call>
std::pair<std::string, std::string> runtime_error_of(Call call) {
    try {
        call();
    } catch (const _nvserror_logic& e) {
        return {std::string("logic: ") + e.what(), e.details()};
    } catch (const _nvserror_runtime& e) {
        return {e.what(), e.details()};
    }
    return {"no error", ""};
}

template <typename Call>
std::string assertion_of(Call call) {
    try {
        call();
    } catch (const _nvserror_logic& e) {
        EXPECT_NE(std::string(e.location()).find("helpers/image/ccol"), std::string::npos);
        return e.what();
    }
    return "no error";
}

float plane_distance(_point p, _point q) {
    const _point P = ccol::to_cartesian(p), Q = ccol::to_cartesian(q);
    return std::hypot(P.a - Q.a, P.b - Q.b);
}

// The polar point `d` away from polar point p along e in the chroma plane.
_point moved_along_e(_point p, float d) {
    _point P = ccol::to_cartesian(p);
    P.a += d;
    return ccol::to_polar(P);
}

}  // namespace

TEST_F(PointMapping, PolarAndCartesianAreInverse) {
    for (const _point p : {_point{0.3f, 0.0f}, _point{0.7f, 2.0f}, _point{1.0f, -1.2f}}) {
        const _point back = ccol::to_polar(ccol::to_cartesian(p));
        EXPECT_NEAR(back.a, p.a, 1e-5);
        EXPECT_NEAR(back.b, p.b, 1e-5);
    }
}

TEST_F(PointMapping, AddingRefusesPointsOutsideTheGamutOrTooClose) {
    _point_mapping m;
    EXPECT_EQ(runtime_error_of([&] { m.add_point({1.01f, 0.5f}); }),
              std::make_pair(std::string("Can't add point outside of gamut"),
                             std::string("Try choose another point")));
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.add_point({1.0f, 0.5f}), 0);

    const _point first{0.3f, 3.0f};
    EXPECT_EQ(m.add_point(first), 1);
    const _point near = moved_along_e(first, 0.05f);
    EXPECT_NEAR(plane_distance(first, near), 0.05f, 1e-5);
    EXPECT_EQ(runtime_error_of([&] { m.add_point(near); }),
              std::make_pair(std::string("Can't add point at unallowable position"),
                             std::string("Try choose another point")));
    EXPECT_EQ(m.add_point(moved_along_e(first, 0.15f)), 2);
    EXPECT_EQ(m.size(), 3);
}

// A new source keeps twice a pair's displacement away from its source.
TEST_F(PointMapping, SourcesKeepTwiceTheDisplacementOfOtherPairs) {
    _point_mapping m;
    const _point s{0.6f, 0.0f};
    m.add_point(s);
    const _point candidate = moved_along_e(s, 0.25f);
    EXPECT_TRUE(m.is_allowable_new_source(candidate));
    m.set_destination(0, moved_along_e(s, 0.15f));  // displacement 0.15 needs 0.3
    EXPECT_FALSE(m.is_allowable_new_source(candidate));
    EXPECT_TRUE(m.is_allowable_source(candidate, 0));  // the pair itself is left out
}

TEST_F(PointMapping, DisplacementLimits) {
    _point_mapping m;
    const _point s{0.3f, 0.8f};
    m.add_point(s);
    const _point S = ccol::to_cartesian(s);
    const float alone = std::hypot(S.a, S.b) * 0.5f;
    EXPECT_FLOAT_EQ(m.max_displacement(0), alone);

    m.add_point(moved_along_e(s, 0.2f));
    EXPECT_NEAR(m.max_displacement(0), std::min(alone, 0.1f), 1e-6);
    EXPECT_NEAR(m.max_displacement(1), m.max_displacement(0), 0.05);

    // Beyond the limit the destination is refused and stays where it was.
    const _point inside = moved_along_e(s, -0.09f);
    m.set_destination(0, inside);
    EXPECT_EQ(runtime_error_of([&] { m.set_destination(0, moved_along_e(s, -0.11f)); }),
              std::make_pair(std::string("Destination point conflicts with previously defined"),
                             std::string("Choose another point")));
    EXPECT_EQ(m.get_destination(0).a, inside.a);
    EXPECT_EQ(m.get_destination(0).b, inside.b);
    EXPECT_EQ(runtime_error_of([&] { m.set_destination(0, {1.2f, 0.0f}); }).first,
              "Can't add point outside of gamut");

    // Far from the centre and alone, a source may move by at most 1.
    _point_mapping lone;
    lone.add_point({1.0f, 0.0f});
    EXPECT_LE(lone.max_displacement(0), 1.0f);
}

TEST_F(PointMapping, SetSourceResetsItsDestination) {
    _point_mapping m;
    const _point s{0.5f, 1.0f};
    m.add_point(s);
    m.set_destination(0, moved_along_e(s, 0.05f));
    const _point moved = moved_along_e(s, 0.02f);
    m.set_source(0, moved);
    EXPECT_EQ(m.get_destination(0).a, moved.a);
    EXPECT_EQ(m.get_destination(0).b, moved.b);
    EXPECT_EQ(m.get_source(0).a, moved.a);

    m.add_point(moved_along_e(s, 0.5f));
    EXPECT_EQ(runtime_error_of([&] { m.set_source(1, moved_along_e(moved, 0.05f)); }),
              std::make_pair(std::string("Can't set point at unallowable position"),
                             std::string("Try choose another point")));
    m.remove_point(0);
    EXPECT_EQ(m.size(), 1);
}

TEST_F(PointMapping, BadIndicesAreAssertions) {
    _point_mapping m;
    m.add_point({0.5f, 0.0f});
    EXPECT_EQ(assertion_of([&] { m.get_source(1); }), "Assertion 'idx < size()'");
    EXPECT_EQ(assertion_of([&] { m.get_source(-1); }), "Assertion 'idx < size()'");
    EXPECT_EQ(assertion_of([&] { m.remove_point(3); }), "Assertion 'idx < size()'");
    EXPECT_EQ(assertion_of([&] { m.set_source(1, {0.1f, 0.0f}); }), "Assertion 'idx < size()'");
    EXPECT_EQ(assertion_of([&] { m.max_displacement(1); }),
              "Assertion 'idx < m_destinations.size()'");
    EXPECT_EQ(assertion_of([&] { m.is_allowable_destination({0.5f, 0.0f}, 2); }),
              "Assertion 'idx < m_destinations.size()'");
    int x = 0, y = 0;
    EXPECT_EQ(assertion_of([&] { m.destination_pixel(1, 121, {0.5f, 0.0f}, x, y); }),
              "Assertion 'idx < m_sources.size()'");
    EXPECT_EQ(assertion_of([&] { m.render_influence(1, 121, 1.0f); }),
              "Assertion 'idx < m_sources.size()'");
    // The view formulas divide by n - 1.
    EXPECT_EQ(assertion_of([&] { m.destination_pixel(0, 1, {0.5f, 0.0f}, x, y); }),
              "Assertion 'n >= 2'");
    EXPECT_EQ(assertion_of([&] { m.render_influence(0, 1, 1.0f); }), "Assertion 'n >= 2'");
}

TEST_F(PointMapping, DestinationPixelInTheDisplacementView) {
    _point_mapping m;
    const _point s{0.4f, 0.7f};
    m.add_point(s);
    int x = -1, y = -1;
    m.destination_pixel(0, 121, s, x, y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 60);
    // A destination further along e lies right of the centre, one further
    // along f above it (row 0 is the top edge); 0.1 is 10 pixels at n = 121.
    const float e = s.a * std::cos(s.b), f = s.a * std::sin(s.b);
    const auto polar = [](float pe, float pf) {
        return _point{std::hypot(pe, pf), std::atan2(pf, pe)};
    };
    m.destination_pixel(0, 121, polar(e + 0.1f, f), x, y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 60);
    m.destination_pixel(0, 121, polar(e, f + 0.1f), x, y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 50);
}

TEST_F(PointMapping, InfluenceImageShowsReachableDestinations) {
    _point_mapping m;
    m.add_point({0.5f, 0.0f});  // on the e axis
    m.add_point({0.5f, 3.14159265f});  // its mirror image across the centre
    const int n = 61;
    const auto view = m.render_influence(0, n, 2.0f);
    ASSERT_EQ(view->get_width(), n);
    ASSERT_EQ(view->get_height(), n);
    EXPECT_FLOAT_EQ(view->get_B0(), 2.0f);

    // Each pixel's brightness class agrees with the destination rule.
    const float o = m.view_range(), step = o / static_cast<float>(n - 1);
    const _point s = m.get_source(0);
    int reachable = 0;
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k < n; ++k) {
            const float e = s.a * std::cos(s.b) - o / 2 + static_cast<float>(k) * step;
            const float f = s.a * std::sin(s.b) + o / 2 - static_cast<float>(r) * step;
            const _point p{std::sqrt(e * e + f * f), std::atan2(f, e)};
            color::_color bch = color::_color::init_bch(view->get_pixel(k, r), -1.0f);
            if (p.a > 1.0f) {
                EXPECT_NEAR(bch.components[0], 0.001f, 1e-6) << k << "," << r;
            } else {
                const bool allowed = m.is_allowable_destination(p, 0);
                reachable += allowed ? 1 : 0;
                EXPECT_NEAR(bch.components[0], allowed ? 1.0f : 0.1f, 1e-5) << k << "," << r;
                EXPECT_NEAR(bch.components[1], p.a, 1e-4) << k << "," << r;
            }
            // The view is laid out mirror-symmetric in f: the pixel across
            // the e axis has the same chroma and the opposite hue. (Which of
            // the two is reachable may differ: normalised chroma depends on
            // the hue, so the reachable disc is not symmetric.)
            const color::_color mirror =
                color::_color::init_bch(view->get_pixel(k, n - 1 - r), -1.0f);
            EXPECT_NEAR(bch.components[1], mirror.components[1], 1e-4) << k << "," << r;
            if (bch.components[1] > 1e-3f && std::fabs(std::fabs(bch.components[2]) - 3.14159265f) > 1e-3f) {
                EXPECT_NEAR(bch.components[2], -mirror.components[2], 1e-4) << k << "," << r;
            }
        }
    }
    EXPECT_GT(reachable, 0);
    EXPECT_LT(reachable, n * n / 4);
}

TEST_F(PointMapping, InfluenceImageIsTheSameOnOneThread) {
    _point_mapping m;
    m.add_point({0.6f, 1.0f});
    m.add_point({0.3f, -2.0f});
    const int n = 201;
    const auto many = m.render_influence(1, n, 1.0f);
    std::unique_ptr<image::_internal_image> one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = m.render_influence(1, n, 1.0f);
    }
    for (int r = 0; r < n; ++r) {
        ASSERT_EQ(std::memcmp(many->get_channel_B()[r], one->get_channel_B()[r], n * 4), 0);
        ASSERT_EQ(std::memcmp(many->get_channel_e()[r], one->get_channel_e()[r], n * 4), 0);
        ASSERT_EQ(std::memcmp(many->get_channel_f()[r], one->get_channel_f()[r], n * 4), 0);
    }
}
