// Exposure values from "LibRaw" and "EXIF" metadata blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/hdri/light_amount.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_rational.h>
#include <zel/image/meta_tag_string.h>

namespace {

using zel::image::_bitmap_image_meta;
using zel::image::_meta_collection;

// Metadata for a 4 by 4 sRGB image with no external blocks; each case adds only the blocks it
// needs.
std::unique_ptr<_bitmap_image_meta> make_meta() {
    return std::make_unique<_bitmap_image_meta>(4, 4, zel::color::make_colorspace_sRGB(false));
}

// operator[] on the external map creates the "LibRaw" block if absent, and all three values are
// stored as float tags.
void set_libraw(_bitmap_image_meta& meta, float iso, float shutter, float aperture) {
    _meta_collection& b = meta.get_external_map()["LibRaw"];
    b.set_tag("ISO Speed", zel::image::float_to_meta_tag(iso));
    b.set_tag("Shutter", zel::image::float_to_meta_tag(shutter));
    b.set_tag("Aperture", zel::image::float_to_meta_tag(aperture));
}

_meta_collection& exif(_bitmap_image_meta& meta) { return meta.get_external_map()["EXIF"]; }

// The numerator is signed and the denominator unsigned, which UnsignedDenominator relies on.
void set_rational(_meta_collection& b, const char* name, std::int32_t n, std::uint32_t d) {
    b.set_tag(name, zel::image::rational_to_meta_tag(n, d));
}

// name becomes the test's suffix through the generator at the end of the instantiation; fill
// writes that case's metadata.
struct ev_case {
    const char* name;
    std::function<void(_bitmap_image_meta&)> fill;
    float expected;  // NaN: the value cannot be found
};

class LightAmount : public ::testing::TestWithParam<ev_case> {};

TEST_P(LightAmount, GivesTheExpectedValue) {
    const ev_case& c = GetParam();
    auto meta = make_meta();
    c.fill(*meta);
    // A NaN expectation means light_amount must throw _nvserror_runtime with exactly this message;
    // returning any value fails the test.
    if (std::isnan(c.expected)) {
        try {
            zel::hdri::light_amount(*meta);
            FAIL() << "no error";
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_STREQ(e.what(), "Unable to get light amount (EV) of image");
        }
    } else {
        EXPECT_NEAR(zel::hdri::light_amount(*meta), c.expected, 1e-4);
    }
}

// NaN marks a failing case because it never equals any value, so it cannot clash with a real
// expectation.
const float kFail = NAN;

// The LibRaw cases fit EV = log2(N² / t) at ISO 100: f/4 at 1/4 s gives log2(64) = 6, and f/8 at
// 1/125 s gives log2(8000) = 12.9658, so this path keeps fractions unrounded.
INSTANTIATE_TEST_SUITE_P(
    Table, LightAmount,
    ::testing::Values(
        ev_case{"LibRawApertureZeroIsF4", [](auto& m) { set_libraw(m, 100, 0.25f, 0); }, 6.0f},
        ev_case{"LibRawNoSixths", [](auto& m) { set_libraw(m, 100, 1.0f / 125, 8); }, 12.9658f},
        ev_case{"ExifApexNoIso",
                [](auto& m) {
                    // Without an ISO tag, APEX values 6 and 7 give 12, not the 13 that the ISO 100
                    // cases below give.
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                },
                12.0f},
        ev_case{"ExifPlainValues",
                [](auto& m) {
                    // Both values are rounded to sixths here: 2·log2(5.6) = 4.9709 becomes 5,
                    // log2(60) = 5.9069 becomes 5.8333, and their sum is 10.8333.
                    set_rational(exif(m), "FNumber", 56, 10);
                    set_rational(exif(m), "ExposureTime", 1, 60);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                10.8333f},
        ev_case{"LibRawWinsOverExif",
                [](auto& m) {
                    // LibRaw is read first; EXIF alone would give 12.
                    set_libraw(m, 100, 0.25f, 0);
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                },
                6.0f},
        ev_case{"MissingShutterFails",
                [](auto& m) {
                    // An aperture from either tag is not enough: without a shutter value the call
                    // fails.
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "FNumber", 8, 1);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                kFail},
        ev_case{"NoBlocksFail", [](auto&) {}, kFail},
        // 3 / 4294967295 read unsigned: Tv = round_to_sixth(6.98e-10) = 0.
        ev_case{"UnsignedDenominator",
                [](auto& m) {
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 3, 4294967295u);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                6.0f},
        // The tag reader refuses 1/0, so "FNumber" 8 gives Av = 6.
        ev_case{"ZeroDenominatorFallsBackToFNumber",
                [](auto& m) {
                    set_rational(exif(m), "ApertureValue", 1, 0);
                    set_rational(exif(m), "FNumber", 8, 1);
                    // With Tv 7 at ISO 100 the total is 6 + 7 = 13.
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                13.0f},
        ev_case{"IsoZeroRefused",
                [](auto& m) {
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                    // An ISO of 0 fails the call instead of falling back to the no-ISO result of
                    // 12.
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(0));
                },
                kFail},
        ev_case{"ExposureTimeZeroRefused",
                [](auto& m) {
                    set_rational(exif(m), "FNumber", 8, 1);
                    // A zero exposure time fails the call.
                    set_rational(exif(m), "ExposureTime", 0, 1);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                kFail},
        ev_case{"LibRawIsoZeroRefused", [](auto& m) { set_libraw(m, 0, 0.25f, 4); }, kFail},
        ev_case{"LibRawShutterZeroFallsBackToExif",
                [](auto& m) {
                    // A LibRaw shutter of 0 makes the block unusable, so its aperture 4 is ignored
                    // and 6 + 7 from EXIF at ISO 100 gives 13.
                    set_libraw(m, 100, 0, 4);
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                    exif(m).set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
                },
                13.0f},
        ev_case{"IsoOfTwoValuesUsesTheFirst",
                [](auto& m) {
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                    // Only the first entry, 400, is used: 6 + 7 − log2(400 / 100) = 11.
                    exif(m).set_tag("ISOSpeedRatings",
                                    zel::image::int_vector_to_meta_tag({400, 100}));
                },
                11.0f},
        ev_case{"UnreadableIsoRefused",
                [](auto& m) {
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                    // An ISO stored as a float tag is not read, and unlike a missing ISO this
                    // fails the call.
                    exif(m).set_tag("ISOSpeedRatings", zel::image::float_to_meta_tag(100.0f));
                },
                kFail},
        ev_case{"LibRawWithStringTagFallsBack",
                [](auto& m) {
                    set_libraw(m, 100, 0.25f, 0);
                    // The string replaces the float shutter tag, so LibRaw is skipped and EXIF
                    // without ISO gives 12, as in ExifApexNoIso.
                    m.get_external_map()["LibRaw"].set_tag(
                        "Shutter", zel::image::wstring_to_meta_tag(L"fast"));
                    set_rational(exif(m), "ApertureValue", 6, 1);
                    set_rational(exif(m), "ShutterSpeedValue", 7, 1);
                },
                12.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Rounds to the nearest multiple of 1/6: -0.05 is under half a step and goes to 0, -0.2 goes to
// -1/6, and infinity passes through.
TEST(LightAmountHelpers, RoundToSixth) {
    EXPECT_FLOAT_EQ(zel::hdri::round_to_sixth(4.9709f), 5.0f);
    EXPECT_NEAR(zel::hdri::round_to_sixth(5.9069f), 5.8333333f, 1e-6);
    EXPECT_FLOAT_EQ(zel::hdri::round_to_sixth(-0.05f), 0.0f);
    EXPECT_FLOAT_EQ(zel::hdri::round_to_sixth(-0.2f), -1.0f / 6.0f);
    EXPECT_TRUE(std::isinf(zel::hdri::round_to_sixth(INFINITY)));
}

// Only the presence of an "Aperture" tag in the "LibRaw" block counts, whatever its type; an empty
// block made by operator[] does not.
TEST(LightAmountHelpers, HasLibRawAperture) {
    using bitmap = zel::image::_bitmap_image_common<float>;
    bitmap plain(make_meta());
    EXPECT_FALSE(zel::hdri::has_libraw_aperture(plain));
    plain.get_meta().get_external_map()["LibRaw"];
    EXPECT_FALSE(zel::hdri::has_libraw_aperture(plain));
    plain.get_meta().get_external_map()["LibRaw"].set_tag("Aperture",
                                                           zel::image::wstring_to_meta_tag(L"x"));
    EXPECT_TRUE(zel::hdri::has_libraw_aperture(plain));
}

// On an empty block each reader returns false and leaves its output untouched, so a value set
// before the call survives.
TEST(LightAmountHelpers, ExifHelpersWriteOnlyOnSuccess) {
    _meta_collection block;
    float out = 42.0f;
    EXPECT_FALSE(zel::hdri::exif_iso(block, out));
    EXPECT_FALSE(zel::hdri::exif_aperture_value(block, out));
    EXPECT_FALSE(zel::hdri::exif_shutter_value(block, out));
    EXPECT_EQ(out, 42.0f);
}

}  // namespace
