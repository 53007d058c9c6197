// The catalogue: 43 members in registration order, each with its class, its
// description and its declared parameters; a second registration is refused.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/transformation/transform_itf.h>
#include <zel/transformation/transformations.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "transform/transform_support.h"

namespace {

using zel::_config_node;

// `type` holds a _config_node type code. `default_text` is wide so that it compares directly with
// the declared default_value.
struct param {
    std::string name;
    int type;
    std::wstring default_text;
    std::string description;
};

// `class_name` is the class name without the zel::transformation:: prefix, which the test adds
// before comparing with the demangled type.
struct catalogue_member {
    std::string name;
    std::string class_name;
    std::string description;
    std::vector<param> params;
};

// These short aliases keep the parameter tables below readable.
constexpr int F = _config_node::TYPE_FLOAT;
constexpr int I = _config_node::TYPE_INT;
constexpr int S = _config_node::TYPE_STRING;

// These description strings are shared by several members and are compared character for character
// with what describe() returns, spelling included.
const std::string SIGMA_ADV =
    "Sigma for advanced average - more sigma, more neighbors influence upon average @ pixel";
const std::string SIGMA_FAST =
    "Sigma for fast advanced average - more sigma, more neighbors influence upon average @ pixel";
const std::string HEAVY_LOWER = "threshold for using heavy calculation instead of interpolation";
const std::string GRID = "Miniature characteristic radius";
const std::string CONTRAST_RATIO =
    "Desired contrast ratio, i.e. 300 for monitor w/contrast 300:1 (contrast >= 175)";
const std::string BMAX = "Max Qor B monitor brightness (Bmax > 0)";
const std::string BMON = "B coordinate of monitor most bright white";

// These three parameters are shared by local-contrast, 2local-contrast and 3local-contrast; the
// last two append their own parameters with plus().
std::vector<param> local_contrast_params() {
    return {{"radius", F, L"0.5", "Radius of sensitivity, pixels (radius >= 0)"},
            {"gamma", F, L"1", "Microcontrast increase/decrease gamma (0 <= gamma)"},
            {"threshold", F, L"0",
             "Do-not-modify threshold, use for noisy images (0 <= threshold <= 60)"}};
}

// With two_thresholds, shadow-threshold and highlight-threshold take the place of Binvariant; the
// "shadow-highlight2" family uses this. lcntr-adj is appended last in both forms, though order
// does not matter because parameters are compared as maps.
std::vector<param> shadow_highlight_params(bool two_thresholds) {
    std::vector<param> p = {
        {"radius", F, L"20", "Neighbourhood radius, pixels (radius > 0)"},
        {"shadow", F, L"1", "Brightness gain in shadows (any positive number)"},
        {"highlight", F, L"1", "Brightness fall in highlights (any positive number)"}};
    if (two_thresholds) {
        p.push_back({"shadow-threshold", F, L"0.4",
                     "Shadows threshold, should be greater then image's B0"});
        p.push_back({"highlight-threshold", F, L"0.4",
                     "Shadows threshold, should be greater or equal to shadow-threshold"});
    } else {
        p.push_back(
            {"Binvariant", F, L"0.4", "Invariant brightness, should be greater then image's B0"});
    }
    p.push_back({"lcntr-adj", F, L"1",
                 "Local Contrast (details recognition) adjustment, lcntr-adj=1 means keep local "
                 "contrast"});
    return p;
}

// `a` is taken by value and returned with b appended. If a name appears twice, the later entry
// wins when the test builds its map by name.
std::vector<param> plus(std::vector<param> a, const std::vector<param>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These parameters are shared by the wand-contrast and wand-shl families; the variants starting
// with 3 add FAST_MASK3.
std::vector<param> wand_params() {
    return {{"contrast", F, L"1000", CONTRAST_RATIO}, {"Bmax", F, L"1.41637", BMAX}};
}

// The same four coordinates are declared by both wb-bradford and wb-locus.
std::vector<param> catalogue_wb_params() {
    return {{"srce", F, L"0", "e coordinate of color to be made white"},
            {"srcf", F, L"0", "f coordinate of color to be made white"},
            {"dste", F, L"0", "e coordinate of white color"},
            {"dstf", F, L"0", "f coordinate of white color"}};
}

// The parameters are named by index and described by hue in the listed order, so gain0 is red and
// gain5 is magenta.
std::vector<param> equalizer_params() {
    const char* hues[] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
    std::vector<param> p;
    for (int i = 0; i < 6; ++i)
        p.push_back({"gain" + std::to_string(i), F, L"1",
                     std::string("gain of ") + hues[i] + " (gain > 0)"});
    return p;
}

// Each of the five colours gets four parameters, 20 in all; for example, i = 2 gives e2, f2, e2n
// and f2n.
std::vector<param> correction_params() {
    std::vector<param> p;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        p.push_back({"e" + n, F, L"0", "e coordinate of color number " + n + " before correction"});
        p.push_back({"f" + n, F, L"0", "f coordinate of color number " + n + " before correction"});
        p.push_back(
            {"e" + n + "n", F, L"0", "e coordinate of color number " + n + " after correction"});
        p.push_back(
            {"f" + n + "n", F, L"0", "f coordinate of color number " + n + " after correction"});
    }
    return p;
}

// Only the default of B differs: "1" for the white and gray pipettes, "0" for the black one.
std::vector<param> pipette_params(const wchar_t* B_default) {
    return {{"B", F, B_default, "B coordinate of pixel's Qor color"},
            {"e", F, L"0", "e coordinate of pixel's Qor color"},
            {"f", F, L"0", "f coordinate of pixel's Qor color"}};
}

// These are shared by 3shadow-highlight, 3shadow-highlight2, 3wand-contrast and 3wand-shl.
// 3local-contrast writes its maskthreshold description with a capital T, so it lists its
// parameters inline instead.
const std::vector<param> FAST_MASK3 = {{"maskthreshold", F, L"0.1", HEAVY_LOWER},
                                       {"gridradius", F, L"10", GRID}};

std::vector<catalogue_member> catalogue() {
    // These are shared by nr-brightness and nr-chromatic.
    const std::vector<param> nr = {
        {"radius", F, L"3", "neigbourhoud radius, pixels, radius > 0"},
        {"sigma", F, L"8", "color noise level, in MacAdam units, sigma > 0"}};
    // The order here is the expected registration order: the test compares it index by index with
    // the pool's iteration order.
    return {
        {"bleaching-absolute",
         "_bleaching_absolute",
         "Bleaching - add white to each color's D coordinate",
         {{"white", F, L"0", "value of white (D65) addition to each color"}}},
        {"bleaching-baverage",
         "_bleaching_baverage",
         "Bleaching transformation",
         {{"white", F, L"0", "addition in percent of average image brightness (-100..100)"}}},
        {"bleaching-relative",
         "_bleaching_relative",
         "Bleaching transformation",
         {{"white", F, L"0",
           "smthng like exposure compensation - DEF D channel multiplier in LOG2 scale"}}},
        {"brightness",
         "_brightness",
         "Brightness transformation, a software exposure compensation",
         {{"EV", F, L"0", "Exposure compensation in EV"}}},
        {"chroma",
         "_chroma",
         "Chroma transformation",
         {{"gain", F, L"1", "chroma gain (gain > 0)"}}},
        {"color-equalizer", "_colorequalizer", "Chroma transformation", equalizer_params()},
        {"hue",
         "_hue",
         "Hue transformation",
         {{"angle", F, L"0", "angle of Hue rotation in degrees"}}},
        {"color-correction", "_colorcorrection",
         "Correction of 5 colors. White color and gamut boundary are not touched",
         correction_params()},
        {"contrast",
         "_contrast",
         "Global contrast (gamma) transformation",
         {{"gamma", F, L"1", "Gamma correction value (any positive value)"},
          {"Binvariant", F, L"0.4",
           "Invariant brightness (an average client reproduction device brightness), positive "
           "number"}}},
        {"crop",
         "_crop",
         "Image cropping transformation, left <= x < right, top <= y < bottom",
         {{"left", I, L"0", "Left bound of crop area, if negative 0 is assumed"},
          {"right", I, L"-1", "Right bound of crop area, if negative width is assumed"},
          {"bottom", I, L"-1", "Bottom bound of crop area, if negative height is assumed"},
          {"top", I, L"0", "Top bound of crop area, if negative 0 is assumed"}}},
        {"gamut-clip", "_gamutclip", "Clip colors outside the human gamut to gamut boundary", {}},
        {"gamut-mapping",
         "_gamutmapping",
         "Map colors outside the device gamut to gamut boundary",
         {{"profile", S, L"", "ICC RGB display profile filename (sRGB if empty)"}}},
        {"keypoints", "_keypoints", "keypoints pseudo-transformation", {}},
        {"local-contrast", "_local_contrast", "Local Contrast using Gaussian average",
         local_contrast_params()},
        {"2local-contrast", "_local_contrast2", "Local Contrast using advanced average",
         plus(local_contrast_params(), {{"sigma", F, L"1.07", SIGMA_ADV}})},
        {"3local-contrast", "_local_contrast3", "Local Contrast using fast advanced average",
         plus(local_contrast_params(),
              {{"maskthreshold", F, L"0.1",
                "Threshold for using heavy calculation instead of interpolation"},
               {"gridradius", F, L"10", GRID},
               {"sigma", F, L"1.07", SIGMA_FAST}})},
        {"nr-brightness", "_nr_brightness", "Color noise reduction", nr},
        {"nr-chromatic", "_nr_chromatic", "Color noise reduction", nr},
        {"nr-dark",
         "_nr_dark",
         "Color noise reduction in darks (decolorizing)",
         {{"Bmon", F, L"1.41637", BMON},
          {"threshold", F, L"0.0078125", "Threshold of decolorizing, relative to Bmon"}}},
        {"none", "_none", "null transformation", {}},
        {"white-pipette", "_whitepipette",
         "White pipette - adjust brightness of the given pixel to monitor maximum",
         plus(pipette_params(L"1"), {{"Bmon", F, L"1.41637", BMON}})},
        {"gray-pipette", "_graypipette",
         "Gray pipette - adjust brightness of the given pixel to scale * monitor maximum",
         plus(pipette_params(L"1"),
              {{"Bmon", F, L"1.41637", BMON},
               {"scale", F, L"0.18",
                "scale of specified color. E.g to specify 18% gray set 0.18"}})},
        {"black-pipette", "_blackpipette",
         "Black pipette - adjust whiteness of the given pixel to minimum", pipette_params(L"0")},
        {"resize",
         "_resize",
         "Resize transformation",
         {{"width", I, L"0",
           "Width of new image in pixels, if non-positive current width is assumed"},
          {"height", I, L"0",
           "Height of new image in pixels, if non-positive current height is assumed"}}},
        {"rotate",
         "_rotate_arbitrary",
         "Arbitrary image rotation by given angle",
         {{"angle", F, L"0",
           "Angle of rotation (degrees). Negative value corresponds clockwise rotation"}}},
        {"rotcw", "_rotate_cw", "Rotate clockwise, -90 degrees rotation", {}},
        {"rotccw", "_rotate_ccw", "Rotate counter clockwise, +90 degrees rotation", {}},
        {"shadow-highlight", "_shadow_highlight",
         "Shadow/Highlight transformation (based on Gauss mask)", shadow_highlight_params(false)},
        {"2shadow-highlight", "_shadow_highlight2",
         "Shadow/Highlight transformation (based on advanced mask)",
         plus(shadow_highlight_params(false), {{"sigma", F, L"3", SIGMA_ADV}})},
        {"3shadow-highlight", "_shadow_highlight3",
         "Shadow/Highlight transformation (based on fast mask)",
         plus(plus(shadow_highlight_params(false), FAST_MASK3), {{"sigma", F, L"3", SIGMA_FAST}})},
        {"shadow-highlight2", "_shadow_highlight21",
         "Shadow/Highlight transformation (based on Gauss mask)", shadow_highlight_params(true)},
        {"2shadow-highlight2", "_shadow_highlight22",
         "Shadow/Highlight transformation (based on advanced mask)",
         plus(shadow_highlight_params(true), {{"sigma", F, L"3", SIGMA_ADV}})},
        {"3shadow-highlight2", "_shadow_highlight23",
         "Shadow/Highlight transformation (based on fast mask)",
         plus(plus(shadow_highlight_params(true), FAST_MASK3), {{"sigma", F, L"3", SIGMA_FAST}})},
        {"toning",
         "_toning",
         "Toning (tone) transformation",
         {{"e", F, L"0", "chromatic Qor e color tone coordinate"},
          {"f", F, L"0", "chromatic Qor f color tone coordinate"}}},
        {"wand-contrast", "_wand_contrast",
         "Tone mapping \"Contrast (gamma)\" transformation, based on Gauss mask", wand_params()},
        {"2wand-contrast", "_wand_contrast2",
         "Tone mapping \"Contrast (gamma)\" transformation, based on addvanced mask",
         wand_params()},
        {"3wand-contrast", "_wand_contrast3",
         "Tone mapping \"Contrast (gamma)\" transformation, based on addvanced mask",
         plus(wand_params(), FAST_MASK3)},
        {"wand-highlights",
         "_wand_highlights",
         "Dynamic range (tone) mapping transformation via compress highlights contrast",
         {{"Bavg", F, L"0.254947",
           "A Qor B brightness level to be adjusted as midtone (18% gray), if Bavg<=0 calculate "
           "Bavg automatically"}}},
        {"wand-shl", "_wand_shl",
         "Tone mapping \"Shadow/Highlight\" transformation (based on Gauss mask)", wand_params()},
        {"2wand-shl", "_wand_shl2",
         "Tone mapping \"Shadow/Highlight\" transformation (based on advanved mask)",
         wand_params()},
        {"3wand-shl", "_wand_shl3",
         "Tone mapping \"Shadow/Highlight\" transformation (based on fast mask)",
         plus(wand_params(), FAST_MASK3)},
        {"wb-bradford", "_wb_bradford", "White balance using usual Bradford transform",
         catalogue_wb_params()},
        {"wb-locus", "_wb_locus", "White balance using usual Locus transform", catalogue_wb_params()},
    };
}

std::string demangled(const std::type_info& type) {
    // __cxa_demangle returns a buffer allocated with malloc, so the unique_ptr frees it with
    // std::free. On failure, status is non-zero and the mangled name is returned instead.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? std::string(text.get()) : std::string(type.name());
}

zel::common_driver::_subdriver_pool& pool() {
    // This is the pool that set_up_library fills with the 43 members.
    return zel::common_driver::get_subdriver_pool("transformation_driver");
}

TEST(Catalogue, ListsTheMembersInOrderWithTheirSelfDescription) {
    transform_test::set_up_library();
    const std::vector<catalogue_member> expected = catalogue();
    // This first checks the table itself, so a miscount there fails here rather than as a size
    // mismatch with the pool.
    ASSERT_EQ(expected.size(), 43u);
    ASSERT_EQ(pool().size(), expected.size());

    std::size_t index = 0;
    // `index` walks the expected table in step with the pool's own order. Because the sizes were
    // asserted equal just above, it never runs past the end.
    for (const auto& entry : pool()) {
        const catalogue_member& m = expected[index++];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(entry.name, m.name);
        // typeid on the dereferenced subdriver gives the dynamic type, which is the concrete
        // transformation class.
        EXPECT_EQ(demangled(typeid(*entry.subdriver)), "zel::transformation::" + m.class_name);
        // Every member must also be usable through _transform_transform_itf.
        EXPECT_NE(
            dynamic_cast<zel::transformation::_transform_transform_itf*>(entry.subdriver.get()),
            nullptr);

        const _config_node node = entry.subdriver->describe();
        EXPECT_EQ(node.get_name(), m.name);
        EXPECT_EQ(node.get_description(), m.description);
        // A member's node carries neither aliases nor subnodes.
        EXPECT_TRUE(node.get_aliases().empty());
        EXPECT_TRUE(node.get_subnodes().empty());

        // The node keeps its parameters by name, so compare as maps.
        std::map<std::string, param> want;
        for (const param& p : m.params) want[p.name] = p;
        // Requiring equal sizes, plus every declared name being found below, makes the declared
        // names and the table's names the same set.
        ASSERT_EQ(node.get_parameters().size(), want.size());
        // No member declares a "mask" parameter, even though the bleaching tests pass
        // "<name>.mask" as a pointer.
        EXPECT_EQ(node.get_parameters().count("mask"), 0u);
        for (const auto& [name, declared] : node.get_parameters()) {
            SCOPED_TRACE(name);
            ASSERT_EQ(want.count(name), 1u);
            EXPECT_EQ(declared.type, want[name].type);
            EXPECT_EQ(declared.default_value, want[name].default_text);
            EXPECT_EQ(declared.description, want[name].description);
        }
        // Describing again gives the same node.
        const _config_node again = entry.subdriver->describe();
        EXPECT_EQ(again.get_description(), node.get_description());
        EXPECT_EQ(again.get_parameters().size(), node.get_parameters().size());
    }
}

TEST(Catalogue, SecondRegistrationFailsAtTheFirstName) {
    // set_up_library has already registered every member, so this call is the second registration.
    transform_test::set_up_library();
    try {
        zel::transformation::register_transformations();
        FAIL() << "no error";
    } catch (const zel::_nvserror_logic& e) {
        // The error names bleaching-absolute because it is registered first.
        EXPECT_STREQ(e.what(),
                     "Subdriver pool: subdriver 'bleaching-absolute' conflicts with already "
                     "registered or aliased one");
    }
    // The failed registration must leave the pool at its 43 members.
    EXPECT_EQ(pool().size(), 43u);
}

// Members whose kernels are not in the library refuse to run, and leave the
// image alone. Every member has its kernel now: the list below names them
// all, and a new member without one must refuse.
TEST(Catalogue, MembersWithoutKernelRaiseNotImplemented) {
    transform_test::set_up_library();
    // All 43 catalogue names are listed here, so the loop below skips every member and `refused`
    // must stay 0.
    const std::vector<std::string> built = {"bleaching-absolute",
                                            "bleaching-baverage",
                                            "bleaching-relative",
                                            "brightness",
                                            "contrast",
                                            "toning",
                                            "none",
                                            "keypoints",
                                            "chroma",
                                            "hue",
                                            "color-equalizer",
                                            "gamut-clip",
                                            "gamut-mapping",
                                            "crop",
                                            "resize",
                                            "rotate",
                                            "rotcw",
                                            "rotccw",
                                            "wb-locus",
                                            "wb-bradford",
                                            "color-correction",
                                            "local-contrast",
                                            "2local-contrast",
                                            "3local-contrast",
                                            "shadow-highlight",
                                            "2shadow-highlight",
                                            "3shadow-highlight",
                                            "shadow-highlight2",
                                            "2shadow-highlight2",
                                            "3shadow-highlight2",
                                            "nr-brightness",
                                            "nr-chromatic",
                                            "nr-dark",
                                            "white-pipette",
                                            "gray-pipette",
                                            "black-pipette",
                                            "wand-contrast",
                                            "2wand-contrast",
                                            "3wand-contrast",
                                            "wand-highlights",
                                            "wand-shl",
                                            "2wand-shl",
                                            "3wand-shl"};
    // One image is shared by every refused run; it must be unchanged at the end, and no progress
    // may have been reported.
    auto image = transform_test::make_image(4, 3, 0.5f);
    const auto before = transform_test::copy_image(*image);
    transform_test::recording_controller controller;
    int refused = 0;
    for (const catalogue_member& m : catalogue()) {
        if (std::find(built.begin(), built.end(), m.name) != built.end()) continue;
        SCOPED_TRACE(m.name);
        EXPECT_THROW(transform_test::run(m.name, *image, zel::_config_params(), controller),
                     zel::_nvserror_not_implemented);
        ++refused;
    }
    // The count ties the list to the catalogue: a listed name missing from the catalogue, or a
    // catalogue member that fails to throw, breaks this equality or the EXPECT_THROW.
    EXPECT_EQ(refused, static_cast<int>(catalogue().size() - built.size()));
    EXPECT_TRUE(transform_test::same_image(*image, *before));
    EXPECT_TRUE(controller.reports.empty());
}

}  // namespace
