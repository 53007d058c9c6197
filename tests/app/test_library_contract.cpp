// What the application relies on of the image library: parameter texts,
// the registered transformation names, the metadata an image inherits and
// the place of e and f in a qor value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zel/color/color.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>

#include "app/app_test_support.h"

TEST(LibraryContract, ParameterTexts) {
    zel::_config_params p;
    p.set_float("a.f", 3.14159265358979f);
    // The float nearest to the literal is 3.14159274101…, so ten significant digits give
    // 3.141592741 and not the digits of pi.
    EXPECT_EQ(p.get("a.f"), L"3.141592741");  // 10 significant digits
    p.set_float("a.small", 1.0e-7f);
    EXPECT_FLOAT_EQ(p.get_float("a.small"), 1.0e-7f);
    p.set_float("a.whole", 2.0f);
    // A whole value is written without a decimal point or trailing zeros.
    EXPECT_EQ(p.get("a.whole"), L"2");

    p.set("b.yes", L"yes");
    p.set("b.no", L"no");
    // get_bool reads the texts yes and no, while set_bool writes true rather than yes.
    EXPECT_TRUE(p.get_bool("b.yes"));
    EXPECT_FALSE(p.get_bool("b.no"));
    p.set_bool("b.t", true);
    EXPECT_EQ(p.get("b.t"), L"true");

    p.set("c.text", L"abc");
    // The _or getters return the fallback both for text that is no number and for an absent name;
    // get_int without a fallback throws instead.
    EXPECT_EQ(p.get_int_or("c.text", 7), 7);
    EXPECT_EQ(p.get_int_or("c.absent", -3), -3);
    EXPECT_FLOAT_EQ(p.get_float_or("c.text", 0.5f), 0.5f);
    EXPECT_THROW(p.get_int("c.absent"), zel::_nvserror_runtime);

    // Byte order of the names: upper case before lower case, '.' before letters.
    zel::_config_params q;
    for (const char* n : {"b", "a.z", "B", "a", "a.b", "_x"}) q.set(n, L"1");
    std::vector<std::string> names;
    for (const auto& entry : q) names.push_back(entry.first);
    // Names come out sorted by bytes: 'B' sorts before '_', '_' before 'a', and a name before any
    // longer name it begins, so a comes before a.b.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "_x", "a", "a.b", "a.z", "b"}));
}

TEST(LibraryContract, TransformationNamesAreRegistered) {
    start_library_for_tests();
    const auto& pool = zel::common_driver::get_subdriver_pool("transformation_driver");
    for (const char* name :
         {"brightness", "contrast", "local-contrast", "3local-contrast", "shadow-highlight",
          "3shadow-highlight", "color-equalizer", "hue", "bleaching-absolute", "resize", "crop",
          "rotcw", "rotccw", "rotate", "wb-bradford", "wb-locus", "toning", "color-correction",
          "nr-brightness", "nr-chromatic", "wand-contrast", "3wand-contrast", "3wand-shl",
          "wand-highlights", "bleaching-baverage", "chroma", "black-pipette", "white-pipette",
          "gray-pipette", "none"}) {
        // Streaming the name makes a failure report which transformation is missing.
        EXPECT_NE(pool.find(name), nullptr) << name;
    }
    // The list above names 30 of them and the pool holds 43 in all, so adding or removing any
    // transformation changes this count.
    EXPECT_EQ(pool.size(), 43u);
}

TEST(LibraryContract, CopyMetaExtrasCopiesBlocksAndThreeTags) {
    // The third constructor value is held as the NVS::B0 tag, as the check on kept below shows.
    zel::image::_internal_image_meta source(4, 3, 0.25f);
    source.set_tag("Thumbnail", zel::image::_meta_tag("meta::type::binary", 1, "AA=="));
    source.set_tag("DPI", zel::image::float_to_meta_tag(300.0f));
    source.set_tag("Other", zel::image::float_to_meta_tag(1.0f));
    source.get_external_map()["EXIF"].set_tag("Make", zel::image::_meta_tag("meta::type::string", 1, "x"));
    // operator[] adds an empty LibRaw block; it is copied too, which is why the target ends up
    // with two blocks.
    source.get_external_map()["LibRaw"];

    zel::image::_internal_image_meta target(8, 6, 1.0f);
    zel::image::copy_meta_extras(source, target);

    EXPECT_EQ(target.get_tag("Thumbnail"), source.get_tag("Thumbnail"));
    EXPECT_EQ(target.get_tag("DPI"), source.get_tag("DPI"));
    // Thumbnail, DPI and NVS::B0 are the three tags copied; Other stays behind, and get_tag throws
    // on a tag that is absent.
    EXPECT_EQ(target.get_tag("NVS::B0"), source.get_tag("NVS::B0"));
    EXPECT_EQ(target.get_width(), 8);  // the image's own size stays
    EXPECT_EQ(target.get_height(), 6);
    EXPECT_THROW(target.get_tag("Other"), zel::_nvserror_runtime);
    ASSERT_EQ(target.get_external_map().size(), 2u);
    EXPECT_EQ(target.get_external("EXIF").get_tag("Make").get_data(), "x");

    // A tag the source lacks is skipped, the target's own stays.
    zel::image::_internal_image_meta bare(1, 1, 0.5f);
    // Erasing from the tag map directly gives a source without NVS::B0.
    bare.get_tag_map().erase("NVS::B0");
    zel::image::_internal_image_meta kept(1, 1, 2.0f);
    zel::image::copy_meta_extras(bare, kept);
    EXPECT_FLOAT_EQ(zel::image::meta_tag_to_float(kept.get_tag("NVS::B0")), 2.0f);
}

TEST(LibraryContract, QorValueHoldsEAndFSecondAndThird) {
    start_library_for_tests();
    zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(3, 2, 1.0f));
    // Channels are indexed row first, so [1][2] is row 1, column 2 of the 3 by 2 image, the pixel
    // that get_pixel(2, 1) reads.
    image.get_channel_B()[1][2] = 0.75f;
    image.get_channel_e()[1][2] = 0.125f;
    image.get_channel_f()[1][2] = -0.0625f;
    const zel::color::_color pixel = image.get_pixel(2, 1);  // column, row
    EXPECT_EQ(pixel.system, zel::color::CCS_qor);
    // Component 0 of the qor value comes from channel B, component 1 from e and component 2 from
    // f.
    EXPECT_EQ(pixel.components[0], 0.75f);
    EXPECT_EQ(pixel.components[1], 0.125f);
    EXPECT_EQ(pixel.components[2], -0.0625f);

    // A chromaticity given as ef keeps its e and f in the qor value.
    const zel::color::_color ef(zel::color::CCS_ef, 0.1f, -0.05f);
    // Only the second and third components are checked; they must hold the ef input unchanged to
    // within 1e-6.
    const zel::color::_color qor = zel::color::_color::init_qor(ef, -1.0f);
    EXPECT_NEAR(qor.components[1], 0.1f, 1e-6f);
    EXPECT_NEAR(qor.components[2], -0.05f, 1e-6f);
}
