// test-link: ZLIB::ZLIB
// Files that give the image's reference brightness (B0) themselves: a value
// of 0 or below, or one that is not finite, is refused by the reader with its
// own message (a runtime error) before an image is built on it; it never
// reaches the working image's checks.
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/qor_fixtures.h"
#include "io/refusal_road.h"

#include <zel/errors.h>
#include <zel/iQor/sqor_compressor.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/io/qor/qor_output.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

class ReferenceBrightness : public zel_test::drivers_test {};

// Metadata of the image's size whose "NVS::B0" is the given value, or has
// none when the value is not given.
std::unique_ptr<zel::image::_internal_image_meta> meta_with_B0(const zel::image::_internal_image& image,
                                                               const float* B0) {
    auto meta = std::make_unique<zel::image::_internal_image_meta>(image.get_width(), image.get_height(), 1.f);
    if (B0)
        meta->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(*B0));
    else
        meta->get_tag_map().erase(zel::image::b0_tag_name());
    return meta;
}

// A sound Qor payload of the image, stored with the given metadata and, when
// given, another Blin in its background.
std::string qor_with(const zel::image::_internal_image& image, const float* B0, const float* Blin = nullptr) {
    zel::iQor::_sqor_compressor compressor;
    compressor.compress(const_cast<zel::image::_internal_image*>(&image), 1.f, nullptr);
    if (Blin) compressor.background.Blin = *Blin;
    const auto thumb = zel::io::thumbnail_from_internal(0, image);
    const auto meta = meta_with_B0(image, B0);
    zel::io::qor_output::_oqorfile file(compressor, *thumb, *meta);
    std::ostringstream out;
    zel::io::basic_types::_writer_be writer(out);
    file.write(writer);
    return out.str();
}

// The legacy payload ("0004"), whose background's Blin becomes B0.
std::string legacy_qor_with_Blin(const zel::image::_internal_image& image, float Blin) {
    legacy_test::_llb_image ints(image.get_width(), image.get_height());
    for (std::int64_t i = 0; i < ints.B.size(); ++i) ints.B.data()[i] = std::int32_t(i % 300);
    const auto record = legacy_test::encode(ints, 30.f, 100.f, Blin);
    qor_test::bytes_editor f{qor_test::write_record(record, image)};
    f.b.replace(f.entry(f.chain()[0], 32800) + 8, 4, "0004");
    return f.b;
}

// A working-image stream (dump file) of the image with the given metadata.
std::string dump_with(const zel::image::_internal_image& image, const float* B0) {
    const auto copy = qor_test::working_image(image.get_width(), image.get_height());
    auto& tags = copy->get_meta().get_tag_map();
    tags.erase(zel::image::b0_tag_name());
    if (B0) copy->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(*B0));
    std::ostringstream out;
    zel::image::write_internal_image(out, *copy);
    return out.str();
}

}  // namespace

TEST_F(ReferenceBrightness, AFileWhoseB0IsNotPositiveIsRefusedByItsReader) {
    const auto image = qor_test::working_image(40, 24, 1.5f);
    const float zero = 0.f, negative = -2.f, nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    const std::string qor = "Broken or unsupported Qor file / Qor input: reference brightness is not a positive number";
    const std::string stream = "Image stream: reference brightness is not a positive number";
    using enum zel_test::refusal_road;
    const zel_test::refusal_case rows[] = {
        {"qor, stored B0 0", "qor", qor_with(*image, &zero), by_header_and_image, qor},
        {"qor, stored B0 -2", "qor", qor_with(*image, &negative), by_header_and_image, qor},
        {"qor, stored B0 NaN", "qor", qor_with(*image, &nan), by_header_and_image, qor},
        {"qor, stored B0 infinite", "qor", qor_with(*image, &inf), by_header_and_image, qor},
        {"qor, no stored B0 and Blin 0", "qor", qor_with(*image, nullptr, &zero), by_header_and_image, qor},
        {"qor, no stored B0 and Blin NaN", "qor", qor_with(*image, nullptr, &nan), by_header_and_image, qor},
        {"legacy qor, Blin 0", "qor", legacy_qor_with_Blin(*image, 0.f), at_open, qor},
        {"legacy qor, Blin -1", "qor", legacy_qor_with_Blin(*image, -1.f), at_open, qor},
        {"dump, B0 0", "bin", dump_with(*image, &zero), by_header_and_image, stream},
        {"dump, B0 -2", "bin", dump_with(*image, &negative), by_header_and_image, stream},
        {"dump, B0 NaN", "bin", dump_with(*image, &nan), by_header_and_image, stream},
        {"dump, B0 infinite", "bin", dump_with(*image, &inf), by_header_and_image, stream},
        {"dump, no B0", "bin", dump_with(*image, nullptr), by_header_and_image, stream},
    };
    for (const zel_test::refusal_case& r : rows) {
        SCOPED_TRACE(r.name);
        zel_test::expect_refusal(r.format, r.bytes, r.where, r.message);
        if (r.where == at_open) continue;
        // Probing takes the same road.
        std::istringstream in(r.bytes);
        zel::_task_controller_dummy controller;
        EXPECT_EQ(zel_test::library_outcome([&] {
                      auto any = zel::io::input_factories().open_any(in);
                      any->create_image(controller);
                  }),
                  r.message);
    }
    // The working-image stream refuses it where the dump reader meets it.
    std::istringstream in(dump_with(*image, &zero));
    EXPECT_EQ(zel_test::library_outcome([&] { zel::image::read_internal_image(in); }), stream);
    // Sound values open.
    const float sound = 1.5f;
    for (const auto& [format, bytes] : {std::pair<const char*, std::string>{"qor", qor_with(*image, &sound)},
                                        {"bin", dump_with(*image, &sound)}}) {
        SCOPED_TRACE(format);
        std::istringstream good(bytes);
        auto file = zel::io::input_factories().open(format, good);
        zel::_task_controller_dummy controller;
        auto back = file->create_image(controller);
        EXPECT_EQ(dynamic_cast<zel::image::_internal_image&>(*back).get_B0(), 1.5f);
    }
}
