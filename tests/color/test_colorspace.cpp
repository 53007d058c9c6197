// test-link: zel_image
// Colour spaces: the kinds, their metadata form, clone, matrices from
// primaries and the refusals.
#include <gtest/gtest.h>
#include <zel/cmss/signatures.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tags.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "color/icc_test_profiles.h"

using zel::color::_colorspace;
using zel::color::colorspace_from_meta;

namespace {

// A global environment whose SetUp gtest runs once before any test in this binary, so the
// library's converters are registered before any colour space below is built or asked for its
// white point.
class converters_environment : public ::testing::Environment {
public:
    void SetUp() override { zel::color::register_converters(); }
};
// AddGlobalTestEnvironment takes ownership of the environment; storing its result in a
// namespace-scope constant makes the registration run during static initialisation, before the
// tests start.
const auto* const converters = ::testing::AddGlobalTestEnvironment(new converters_environment);

// IEC 61966-2-1 RGB -> XYZ matrix of sRGB.
const float iec_matrix[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f,
                             0.0722f, 0.0193f, 0.1192f, 0.9505f};
// Pairs in the order Rx Ry, Gx Gy, Bx By, Wx Wy, the same order get_chromaticities returns and
// meta_of below writes as the Rxy, Gxy, Bxy and Wxy tags.
const float srgb_xy[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};

// The chromaticity (x, y) and Y of a DEF white, through the library's DEF -> XYZ.
struct xyY {
    // x and y are the white's chromaticity; Y is its luminance, left unnormalised so tests can
    // check that whites have Y = 1.
    double x, y, Y;
};
// Converts the DEF white to XYZ and divides X and Y by X + Y + Z; for example XYZ (0.9642, 1.0,
// 0.8249) gives a sum of 2.7891, so x ≈ 0.3457 and y ≈ 0.3585.
xyY white_xyY(const zel::color::_color& def) {
    // A non-DEF white is recorded as a failure, but the conversion still runs because EXPECT does
    // not leave the function.
    EXPECT_EQ(def.system, zel::color::CCS_DEF);
    const zel::color::_color xyz = zel::color::_color::init_XYZ(def, -1.0f);
    // Widening the first component makes the whole sum double; a zero sum would give non-finite x
    // and y, which then fail the callers' EXPECT_NEAR.
    const double s = double(xyz.components[0]) + xyz.components[1] + xyz.components[2];
    return {xyz.components[0] / s, xyz.components[1] / s, xyz.components[1]};
}

// Runs f and turns whatever it throws into text, so tables of cases can compare messages with
// EXPECT_EQ: library runtime errors give what() and details(), any other std::exception gives
// "other: " plus what() with empty details, and a call that throws nothing gives "<nothing
// raised>".
template <typename F>
std::pair<std::string, std::string> error_of(F&& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return {e.what(), e.details()};
    } catch (const std::exception& e) {
        return {std::string("other: ") + e.what(), ""};
    }
    return {"<nothing raised>", ""};
}

// One row per colour-space kind: a label for SCOPED_TRACE, a factory, and what a fresh space of
// that kind must report.
struct kind_case {
    const char* label;
    std::function<std::unique_ptr<_colorspace>()> make;
    const char* name;
    // The state straight after construction; Qor is the only kind in the table that starts in
    // STATE_DEVICE.
    int initial_state;
    // The signature in every state except STATE_DEF, where it becomes 0.
    int signature;
    // The channel count outside STATE_DEF, where it becomes 3.
    int datacount;
};

// Built anew on each call, so every test gets its own spaces; the ICC rows differ only in the
// colour-space field given to minimal_profile, and their signature and channel count follow that
// field, for example 1 channel for GRAY and 4 for CMYK.
std::vector<kind_case> kind_cases() {
    using namespace zel::color;
    return {
        {"Qor", [] { return make_colorspace_Qor(); }, "Qor", _colorspace::STATE_DEVICE, 26, 3},
        {"XYZ", [] { return make_colorspace_XYZ(); }, "XYZ", _colorspace::STATE_UNKNOWN, 6, 3},
        {"sRGB", [] { return make_colorspace_sRGB(true); }, "sRGB", _colorspace::STATE_UNKNOWN, 6,
         3},
        {"linear sRGB", [] { return make_colorspace_sRGB(false); }, "Linear sRGB",
         _colorspace::STATE_UNKNOWN, 6, 3},
        {"RGB matrix", [] { return make_colorspace_RGB(iec_matrix); }, "Linear RGB",
         _colorspace::STATE_UNKNOWN, 6, 3},
        {"RGB xy", [] { return make_colorspace_RGB_xy(srgb_xy); }, "Linear RGB",
         _colorspace::STATE_UNKNOWN, 6, 3},
        {"ICC RGB", [] { return make_colorspace_ICC(icc_test::minimal_profile("RGB ")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 6, 3},
        {"ICC GRAY", [] { return make_colorspace_ICC(icc_test::minimal_profile("GRAY")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 7, 1},
        {"ICC CMYK", [] { return make_colorspace_ICC(icc_test::minimal_profile("CMYK")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 10, 4},
        {"ICC Lab", [] { return make_colorspace_ICC(icc_test::minimal_profile("Lab ")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 2, 3},
        {"ICC 2CLR", [] { return make_colorspace_ICC(icc_test::minimal_profile("2CLR")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 12, 2},
        {"ICC FCLR", [] { return make_colorspace_ICC(icc_test::minimal_profile("FCLR")); }, "ICC",
         _colorspace::STATE_UNKNOWN, 25, 15},
    };
}

// Same kind and same defining data (matrix to float-text precision).
void expect_same_space(const _colorspace& a, const _colorspace& b) {
    // Name and channel count are compared for every kind; the blocks below then compare the data
    // that defines each kind.
    EXPECT_STREQ(a.get_name(), b.get_name());
    EXPECT_EQ(a.datacount(), b.datacount());
    // Each block runs only when a is of that kind; the ASSERT on b returns from this helper before
    // b's members are read when b is of another kind.
    if (auto* sa = dynamic_cast<const zel::color::_colorspace_sRGB*>(&a)) {
        auto* sb = dynamic_cast<const zel::color::_colorspace_sRGB*>(&b);
        ASSERT_NE(sb, nullptr);
        EXPECT_EQ(sa->has_gamma(), sb->has_gamma());
    }
    // Matrices are compared within 1e-5 rather than exactly, since a space rebuilt from metadata
    // is rebuilt from written chromaticities.
    if (auto* ra = dynamic_cast<const zel::color::_colorspace_RGB*>(&a)) {
        auto* rb = dynamic_cast<const zel::color::_colorspace_RGB*>(&b);
        ASSERT_NE(rb, nullptr);
        const auto ma = ra->get_matrix(), mb = rb->get_matrix();
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(ma[i], mb[i], 1e-5) << i;
    }
    if (auto* ia = dynamic_cast<const zel::color::_colorspace_ICC*>(&a)) {
        auto* ib = dynamic_cast<const zel::color::_colorspace_ICC*>(&b);
        ASSERT_NE(ib, nullptr);
        // ICC profiles must be byte-for-byte equal.
        EXPECT_EQ(ia->get_profile(), ib->get_profile());
    }
    // Whites are compared by system and by their three DEF components within 1e-5.
    const auto wa = a.get_white(), wb = b.get_white();
    EXPECT_EQ(wa.system, wb.system);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(wa.components[i], wb.components[i], 1e-5);
}

}  // namespace

// For each kind, checks the answers of a fresh space, then that device, linear and unknown states
// keep the signature while STATE_DEF turns it to 0 and the channel count to 3.
TEST(Colorspace, EveryKindAnswersNameStateSignatureAndChannels) {
    for (const kind_case& c : kind_cases()) {
        SCOPED_TRACE(c.label);
        const auto cs = c.make();
        EXPECT_STREQ(cs->get_name(), c.name);
        EXPECT_EQ(cs->get_state(), c.initial_state);
        // Every kind starts with highlight 0.
        EXPECT_EQ(cs->get_highlight(), 0.0f);
        EXPECT_EQ(cs->get_signature(), c.signature);
        EXPECT_EQ(cs->datacount(), c.datacount);
        EXPECT_EQ(cs->get_white().system, zel::color::CCS_DEF);
        for (int state :
             {_colorspace::STATE_DEVICE, _colorspace::STATE_LINEAR, _colorspace::STATE_UNKNOWN}) {
            cs->set_state(state);
            EXPECT_EQ(cs->get_signature(), c.signature);
        }
        cs->set_state(_colorspace::STATE_DEF);
        EXPECT_EQ(cs->get_signature(), 0);
        EXPECT_EQ(cs->datacount(), 3);
    }
}

// Each factory's result is checked by a cast to the class of its kind; linear sRGB must not be a
// _colorspace_RGB, so expect_same_space never compares matrices for it.
TEST(Colorspace, KindsAreToldApartByTheirIntermediateClass) {
    using namespace zel::color;
    EXPECT_NE(dynamic_cast<_colorspace_Qor*>(make_colorspace_Qor().get()), nullptr);
    EXPECT_NE(dynamic_cast<_colorspace_XYZ*>(make_colorspace_XYZ().get()), nullptr);
    EXPECT_TRUE(dynamic_cast<_colorspace_sRGB&>(*make_colorspace_sRGB(true)).has_gamma());
    EXPECT_FALSE(dynamic_cast<_colorspace_sRGB&>(*make_colorspace_sRGB(false)).has_gamma());
    EXPECT_NE(dynamic_cast<_colorspace_RGB*>(make_colorspace_RGB(iec_matrix).get()), nullptr);
    const std::string profile = icc_test::minimal_profile("RGB ");
    // The profile given to the factory is returned unchanged.
    EXPECT_EQ(dynamic_cast<_colorspace_ICC&>(*make_colorspace_ICC(profile)).get_profile(), profile);
    EXPECT_EQ(dynamic_cast<_colorspace_RGB*>(make_colorspace_sRGB(false).get()), nullptr);
}

TEST(Colorspace, WhitePoints) {
    using namespace zel::color;
    // Qor's white is exactly (1, 0, 0) in DEF.
    const _color qor = make_colorspace_Qor()->get_white();
    EXPECT_EQ(qor.components[0], 1.0f);
    EXPECT_EQ(qor.components[1], 0.0f);
    EXPECT_EQ(qor.components[2], 0.0f);

    // Built-in D65 spaces are checked against more digits than the RGB xy case, which must return
    // the white it was given; the ICC row expects the wtpt XYZ passed to minimal_profile divided
    // by its sum 2.7891.
    const struct {
        const char* label;
        std::unique_ptr<_colorspace> cs;
        double x, y;
    } cases[] = {
        {"XYZ: D65", make_colorspace_XYZ(), 0.3127269, 0.3290232},
        {"sRGB: D65", make_colorspace_sRGB(true), 0.3127269, 0.3290232},
        {"linear sRGB: D65", make_colorspace_sRGB(false), 0.3127269, 0.3290232},
        {"RGB xy: its white", make_colorspace_RGB_xy(srgb_xy), 0.3127, 0.3290},
        {"ICC: wtpt", make_colorspace_ICC(icc_test::minimal_profile("RGB ", 0.9642, 1.0, 0.8249)),
         0.9642 / 2.7891, 1.0 / 2.7891},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const xyY w = white_xyY(c.cs->get_white());
        EXPECT_NEAR(w.x, c.x, 2e-5);
        EXPECT_NEAR(w.y, c.y, 2e-5);
        // Every white has Y = 1 within 1e-4, whatever luminance was given.
        EXPECT_NEAR(w.Y, 1.0, 1e-4);
    }
    // D65 lies on the first DEF axis.
    const _color d65 = make_colorspace_sRGB(true)->get_white();
    EXPECT_NEAR(d65.components[1], 0.0, 1e-4);
    EXPECT_NEAR(d65.components[2], 0.0, 1e-4);
}

// The matrix is row-major RGB to XYZ; its second row is Y, and 0.2126 + 0.7152 + 0.0722 = 1 is the
// white's luminance. Deriving it from the sRGB primaries and D65 must match the published matrix
// within 1e-4.
TEST(Colorspace, RgbFromSrgbPrimariesGivesTheIecMatrix) {
    const auto cs = zel::color::make_colorspace_RGB_xy(srgb_xy);
    const auto& rgb = dynamic_cast<const zel::color::_colorspace_RGB&>(*cs);
    const std::vector<float> m = rgb.get_matrix();
    ASSERT_EQ(m.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], iec_matrix[i], 1e-4) << i;
    const std::vector<float> xy = rgb.get_chromaticities();
    ASSERT_EQ(xy.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(xy[i], srgb_xy[i], 1e-6) << i;
}

// A given matrix is kept exactly; the chromaticities derived from it get the looser 2e-4 because
// the matrix entries have four decimals.
TEST(Colorspace, RgbFromMatrixKeepsItAndAnswersItsChromaticities) {
    const auto cs = zel::color::make_colorspace_RGB(iec_matrix);
    const auto& rgb = dynamic_cast<const zel::color::_colorspace_RGB&>(*cs);
    const std::vector<float> m = rgb.get_matrix();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], iec_matrix[i]);
    const std::vector<float> xy = rgb.get_chromaticities();
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(xy[i], srgb_xy[i], 2e-4) << i;
}

// Both factories report each singular or non-finite input with one message: "rank 2" has its third
// row equal to the sum of the first two, and "zero column" has an all-zero green column.
TEST(Colorspace, SingularOrNonFiniteMatricesAreRefused) {
    using namespace zel::color;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        float m[9];
    } matrices[] = {
        {"zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rank 2", {1, 2, 3, 4, 5, 6, 5, 7, 9}},
        {"zero column", {0.4f, 0, 0.2f, 0.2f, 0, 0.1f, 0.02f, 0, 0.9f}},
        {"NaN", {0.4124f, 0.3576f, 0.1805f, 0.2126f, nan, 0.0722f, 0.0193f, 0.1192f, 0.9505f}},
        {"infinity", {inf, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f}},
    };
    for (const auto& c : matrices) {
        SCOPED_TRACE(c.label);
        // Only the message is compared; a call that throws nothing yields "<nothing raised>" and
        // fails here.
        EXPECT_EQ(error_of([&] { make_colorspace_RGB(c.m); }).first, "Incorrect colorspace matrix");
    }
    const struct {
        const char* label;
        float xy[8];
    } chromaticities[] = {
        {"collinear primaries", {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3127f, 0.3290f}},
        {"equal primaries", {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3127f, 0.3290f}},
        {"white on a primary's side", {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.47f, 0.465f}},
        {"NaN white", {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, nan, 0.3290f}},
        {"infinite primary", {inf, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}},
    };
    for (const auto& c : chromaticities) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of([&] { make_colorspace_RGB_xy(c.xy); }).first,
                  "Incorrect colorspace matrix");
    }
}

// write_meta leaves out state and highlight even though both were set: only Type for most kinds,
// plus the four chromaticity pairs for Linear RGB, plus Profile for ICC.
TEST(Colorspace, MetadataFormHoldsTypeAndTheKindsTags) {
    using zel::image::_meta_collection;
    for (const kind_case& c : kind_cases()) {
        SCOPED_TRACE(c.label);
        const auto cs = c.make();
        cs->set_state(_colorspace::STATE_LINEAR);
        cs->set_highlight(2.5f);
        const _meta_collection meta = cs->write_meta();
        std::set<std::string> names;
        for (const auto& [name, tag] : meta.get_tag_map()) names.insert(name);
        std::set<std::string> expected = {"Type"};
        // Comparing std::sets ignores the map's order, but any extra or missing tag fails.
        if (std::string(c.name) == "Linear RGB") expected = {"Bxy", "Gxy", "Rxy", "Type", "Wxy"};
        if (std::string(c.name) == "ICC") expected = {"Profile", "Type"};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(meta.get_tag("Type").get_type(), "meta::type::string");
        EXPECT_EQ(zel::image::meta_tag_to_string(meta.get_tag("Type")), c.name);
        if (expected.count("Rxy")) {
            // Each chromaticity tag holds two values, and Wxy reads back as a two-float vector.
            EXPECT_EQ(meta.get_tag("Rxy").get_size(), 2);
            EXPECT_EQ(zel::image::meta_tag_to_float_vector(meta.get_tag("Wxy")).size(), 2u);
        }
        if (expected.count("Profile")) {
            // The Profile tag is binary and holds exactly the space's profile bytes.
            EXPECT_EQ(meta.get_tag("Profile").get_type(), "meta::type::binary");
            EXPECT_EQ(zel::image::meta_tag_to_binary(meta.get_tag("Profile")),
                      dynamic_cast<const zel::color::_colorspace_ICC&>(*cs).get_profile());
        }
    }
}

// The form goes into an image's metadata as an external block, out as XML and back; since state
// and highlight are not written, the rebuilt space returns to the kind's initial state and
// highlight 0.
TEST(Colorspace, MetadataRoundTripThroughXmlRebuildsEachKind) {
    for (const kind_case& c : kind_cases()) {
        SCOPED_TRACE(c.label);
        const auto cs = c.make();
        cs->set_state(_colorspace::STATE_LINEAR);
        cs->set_highlight(1.5f);

        // Carried as an external block of an image's metadata, through its XML.
        zel::image::_bitmap_image_meta written(4, 3, zel::color::make_colorspace_Qor());
        written.get_external_map()["External Colorspace"] = cs->write_meta();
        std::stringstream xml;
        written.write_xml(xml);
        // Read into a meta of another size, so only what the XML carries can come back.
        zel::image::_bitmap_image_meta read(1, 1, zel::color::make_colorspace_Qor());
        zel::image::read_meta_xml(xml, read);

        const auto rebuilt = colorspace_from_meta(read.get_external("External Colorspace"));
        expect_same_space(*cs, *rebuilt);
        EXPECT_EQ(rebuilt->get_state(), c.initial_state);
        EXPECT_EQ(rebuilt->get_highlight(), 0.0f);
        EXPECT_EQ(rebuilt->get_signature(), c.signature);
    }
}

// Unlike the metadata form, clone keeps state and highlight; changing the copy to STATE_DEF and -3
// must leave the original's state, highlight and signature as they were.
TEST(Colorspace, CloneKeepsStateAndHighlightAndIsIndependent) {
    for (const kind_case& c : kind_cases()) {
        SCOPED_TRACE(c.label);
        const auto cs = c.make();
        cs->set_state(_colorspace::STATE_LINEAR);
        cs->set_highlight(1.5f);
        const auto copy = cs->clone();
        ASSERT_NE(copy.get(), cs.get());
        expect_same_space(*cs, *copy);
        EXPECT_EQ(copy->get_state(), _colorspace::STATE_LINEAR);
        EXPECT_EQ(copy->get_highlight(), 1.5f);
        copy->set_state(_colorspace::STATE_DEF);
        copy->set_highlight(-3.0f);
        EXPECT_EQ(cs->get_state(), _colorspace::STATE_LINEAR);
        EXPECT_EQ(cs->get_highlight(), 1.5f);
        EXPECT_EQ(copy->get_signature(), 0);
        EXPECT_EQ(cs->get_signature(), c.signature);
    }
}

// Doubling the IEC matrix doubles the white's Y to 2 (2 × 1.0); the clone's matrix is scaled back
// to Y = 1, which is the IEC matrix within 1e-4.
TEST(Colorspace, CloneOfAMatrixWithBrightWhiteNormalisesItToYOne) {
    float doubled[9];
    for (int i = 0; i < 9; ++i) doubled[i] = 2.0f * iec_matrix[i];
    const auto cs = zel::color::make_colorspace_RGB(doubled);
    const auto copy = cs->clone();
    const auto m = dynamic_cast<const zel::color::_colorspace_RGB&>(*copy).get_matrix();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], iec_matrix[i], 1e-4) << i;
}

// A Highlight tag is used only when it is a float that reads as a number; a string tag, a float
// tag with non-numeric text and an empty float tag all fall back to 0 without an error, and the
// space still builds as sRGB.
TEST(Colorspace, HighlightIsReadWhenPresentAndReadable) {
    using namespace zel::image;
    const struct {
        const char* label;
        bool present;
        _meta_tag tag;
        float expected;
    } cases[] = {
        {"absent", false, _meta_tag(), 0.0f},
        {"float", true, float_to_meta_tag(1.5f), 1.5f},
        {"negative", true, float_to_meta_tag(-2.0f), -2.0f},
        {"string tag", true, wstring_to_meta_tag(L"1.5"), 0.0f},
        {"unparsable float", true, _meta_tag("meta::type::float", 1, "abc\t"), 0.0f},
        {"empty float", true, _meta_tag("meta::type::float", 0, ""), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        _meta_collection meta = zel::color::make_colorspace_sRGB(true)->write_meta();
        // The absent case keeps write_meta's form as is, which has no Highlight tag.
        if (c.present) meta.set_tag("Highlight", c.tag);
        const auto cs = colorspace_from_meta(meta);
        EXPECT_EQ(cs->get_highlight(), c.expected);
        EXPECT_STREQ(cs->get_name(), "sRGB");
    }
}

// Each broken form must raise the listed message and details; only an unsupported Type carries
// details, and Type is matched case-sensitively, so "srgb" is refused.
TEST(Colorspace, RebuildRefusesBrokenForms) {
    using namespace zel::image;
    // Builds a collection from name and tag pairs, so each case lists exactly the tags it has.
    auto with = [](std::initializer_list<std::pair<const char*, _meta_tag>> tags) {
        _meta_collection meta;
        for (const auto& [name, tag] : tags) meta.set_tag(name, tag);
        return meta;
    };
    // Valid sRGB chromaticity tags, shared by the cases that break just one thing.
    const _meta_tag rxy = float_vector_to_meta_tag({0.64f, 0.33f});
    const _meta_tag gxy = float_vector_to_meta_tag({0.30f, 0.60f});
    const _meta_tag bxy = float_vector_to_meta_tag({0.15f, 0.06f});
    const _meta_tag wxy = float_vector_to_meta_tag({0.3127f, 0.3290f});
    const _meta_tag rgb_type = wstring_to_meta_tag(L"Linear RGB");
    const struct {
        const char* label;
        _meta_collection meta;
        const char* message;
        const char* details;
    } cases[] = {
        {"unknown type", with({{"Type", wstring_to_meta_tag(L"CMYK")}}),
         "Unsupported external colorspace CMYK", "Broken or unsupported input file?"},
        {"type differs in case", with({{"Type", wstring_to_meta_tag(L"srgb")}}),
         "Unsupported external colorspace srgb", "Broken or unsupported input file?"},
        {"no type", with({}), "Non-existent meta tag 'Type' requested", ""},
        {"type not a string", with({{"Type", float_to_meta_tag(1.0f)}}), "Meta tag is not string",
         ""},
        {"ICC without profile", with({{"Type", wstring_to_meta_tag(L"ICC")}}),
         "Non-existent meta tag 'Profile' requested", ""},
        {"ICC with a broken profile",
         with({{"Type", wstring_to_meta_tag(L"ICC")}, {"Profile", binary_to_meta_tag("abc")}}),
         "Incorrect ICC profile", ""},
        {"RGB without Gxy", with({{"Type", rgb_type}, {"Rxy", rxy}, {"Bxy", bxy}, {"Wxy", wxy}}),
         "Non-existent meta tag 'Gxy' requested", ""},
        {"RGB with one value",
         with({{"Type", rgb_type},
               {"Rxy", float_to_meta_tag(0.64f)},
               {"Gxy", gxy},
               {"Bxy", bxy},
               {"Wxy", wxy}}),
         "invalid vector<T> subscript", ""},
        {"RGB with collinear primaries",
         with({{"Type", rgb_type},
               {"Rxy", float_vector_to_meta_tag({0.1f, 0.1f})},
               {"Gxy", float_vector_to_meta_tag({0.2f, 0.2f})},
               {"Bxy", float_vector_to_meta_tag({0.3f, 0.3f})},
               {"Wxy", wxy}}),
         "Incorrect colorspace matrix", ""},
        // X + Y + Z of the red column cancels to 0 in float: its chromaticities
        // would be written as "inf" and could not be read back.
        {"RGB whose red sums to zero",
         with({{"Type", rgb_type},
               {"Rxy", float_vector_to_meta_tag({1e20f, 1.0f})},
               {"Gxy", float_vector_to_meta_tag({0.5f, 5e-21f})},
               {"Bxy", bxy},
               {"Wxy", wxy}}),
         "Incorrect colorspace matrix", ""},
        // Passes the singularity test by a hair; rebuilt from its written
        // chromaticities the white drifts and the matrix is singular.
        {"RGB with primaries almost on a line",
         with({{"Type", rgb_type},
               {"Rxy", float_vector_to_meta_tag({0.0621207394f, 0.578446686f})},
               {"Gxy", float_vector_to_meta_tag({0.570411205f, 0.238343984f})},
               {"Bxy", float_vector_to_meta_tag({0.180539995f, 0.499212414f})},
               {"Wxy", wxy}}),
         "Incorrect colorspace matrix", ""},
    };
    // Message and details are both compared; the subscript message has no "other: " prefix, so it
    // arrives as a library runtime error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [message, details] = error_of([&] { colorspace_from_meta(c.meta); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(details, c.details);
    }
}

// Whatever Linear RGB space the metadata reader accepts can be cloned, and
// written and read back, to the same matrix and white point: named gamuts
// and random primaries, many of them close to a line (seeded, so every run
// sees the same cases).
TEST(Colorspace, EveryAcceptedLinearRgbClonesAndReadsBackToItself) {
    using namespace zel::image;
    // Three fixed sets, the third with a primary outside the unit square and a negative y.
    std::vector<std::array<float, 8>> sets = {
        {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f},          // sRGB
        {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f, 0.3585f},  // wide
        {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f},    // imaginary
    };
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> nudge(-0.02f, 0.02f);
    // Even indices draw all six primary coordinates uniformly from [0, 1]; every white is D65
    // moved by up to 0.02 on each axis.
    for (int i = 0; i < 400; ++i) {
        std::array<float, 8> xy{};
        for (int k = 0; k < 6; ++k) xy[k] = unit(random);
        if (i % 2) {
            // Blue near the line through red and green.
            const float t = unit(random);
            // Blue is placed on the line through red and green at parameter t, offset by at most
            // 0.0002 per axis; for example red (0.2, 0.3), green (0.6, 0.1) and t = 0.5 give blue
            // (0.4, 0.2) ± 0.0002, close to singular.
            xy[4] = xy[0] + t * (xy[2] - xy[0]) + 0.01f * nudge(random);
            xy[5] = xy[1] + t * (xy[3] - xy[1]) + 0.01f * nudge(random);
        }
        xy[6] = 0.3127f + nudge(random);
        xy[7] = 0.3290f + nudge(random);
        sets.push_back(xy);
    }

    // Writes the eight floats as the Rxy, Gxy, Bxy and Wxy pairs under Type "Linear RGB".
    auto meta_of = [](const std::array<float, 8>& xy) {
        _meta_collection meta;
        meta.set_tag("Type", wstring_to_meta_tag(L"Linear RGB"));
        const char* names[4] = {"Rxy", "Gxy", "Bxy", "Wxy"};
        for (int c = 0; c < 4; ++c)
            meta.set_tag(names[c], float_vector_to_meta_tag({xy[2 * c], xy[2 * c + 1]}));
        return meta;
    };
    // b has white Y = 1 and is a's matrix scaled to white Y = 1 (within 1e-4
    // of its largest value), with the same white chromaticity.
    auto expect_same = [](const _colorspace& a, const _colorspace& b) {
        const auto& ra = dynamic_cast<const zel::color::_colorspace_RGB&>(a);
        const auto& rb = dynamic_cast<const zel::color::_colorspace_RGB&>(b);
        const auto ma = ra.get_matrix(), mb = rb.get_matrix();
        // Y is the sum of the second row, the luminance of R = G = B = 1; dividing by it compares
        // matrices at equal white luminance.
        const double Ya = double(ma[3]) + ma[4] + ma[5], Yb = double(mb[3]) + mb[4] + mb[5];
        EXPECT_NEAR(Yb, 1.0, 1e-4);
        double largest = 0.0;
        // The tolerance scales with the largest normalised entry, because near-singular sets can
        // have entries far above 1.
        for (float v : ma) largest = std::max(largest, std::fabs(v / Ya));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(ma[i] / Ya, mb[i] / Yb, 1e-4 * largest) << i;
        const auto xa = ra.get_chromaticities(), xb = rb.get_chromaticities();
        // Indices 6 and 7 are the white's x and y.
        EXPECT_NEAR(xa[6], xb[6], 1e-5f);
        EXPECT_NEAR(xa[7], xb[7], 1e-5f);
    };
    auto matrix = [](const _colorspace& cs) {
        return dynamic_cast<const zel::color::_colorspace_RGB&>(cs).get_matrix();
    };

    // Both counts are checked at the end: the fixed sets must be among the accepted, and the
    // near-collinear draws must trigger at least one refusal.
    int accepted = 0, refused = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<_colorspace> cs;
        // A refusal must carry the matrix message; any other library runtime error fails the
        // STREQ, and other exceptions escape and fail the test.
        try {
            cs = colorspace_from_meta(meta_of(sets[i]));
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_STREQ(e.what(), "Incorrect colorspace matrix");
            ++refused;
            continue;
        }
        ++accepted;
        std::unique_ptr<_colorspace> copy, read_back, copy_of_copy;
        // Once the reader accepts a set, clone, write and read, and a second clone must not throw;
        // an ASSERT ends the whole test at the first set that throws.
        ASSERT_NO_THROW(copy = cs->clone());
        ASSERT_NO_THROW(read_back = colorspace_from_meta(cs->write_meta()));
        ASSERT_NO_THROW(copy_of_copy = copy->clone());
        expect_same(*cs, *copy);
        expect_same(*cs, *read_back);
        // The first copy is where copies settle.
        EXPECT_EQ(matrix(*copy_of_copy), matrix(*copy));
        // HasFailure covers the whole test so far, so the loop stops at the first failing set
        // instead of repeating reports for hundreds of cases.
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(accepted, 3);
    EXPECT_GT(refused, 0);
}
