// The library facade: one start-up per process, the members it hands out and
// the file type of a path by its suffix, against the readers the library has.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>
#include <zel/utils/charconv.h>
#include <zel/utils/locus.h>

#include "app/app_test_support.h"
#include "core/file_types.h"
#include "core/zelinstance.h"

namespace {

// Counts the library's pool of sub-drivers of one kind, such as "input_driver"; the tests compare
// counts taken before and after a second get_instance or a destroy_instance, because a second
// start-up that registered again would make them grow.
std::size_t pool_size(const char* kind) { return zel::common_driver::get_subdriver_pool(kind).size(); }

// Decides, for each file-type case, whether to expect the format key or a rejection, since which
// readers exist depends on how the library was built.
bool instance_driver_registered(const std::string& name) {
    return _file_type_list::library_driver_names().contains(QString::fromStdString(name));
}

}  // namespace

TEST(Zelinstance, StartsTheLibraryOnce) {
    _zelinstance* first = _zelinstance::get_instance();
    ASSERT_NE(first, nullptr);
    const std::size_t inputs = pool_size("input_driver");
    const std::size_t outputs = pool_size("output_driver");
    const std::size_t transformations = pool_size("transformation_driver");
    EXPECT_GE(inputs, 3u);  // at least the dump, OpenEXR and Radiance readers
    EXPECT_GE(outputs, 2u);
    // The exact figure is the same one the threaded catalogue check expects below, so adding or
    // removing a transformation changes both tests.
    EXPECT_EQ(transformations, 43u);

    // The same pointer and unchanged pool sizes on a second call mean start-up ran only once.
    EXPECT_EQ(_zelinstance::get_instance(), first);
    EXPECT_EQ(pool_size("input_driver"), inputs);
    EXPECT_EQ(pool_size("output_driver"), outputs);
    EXPECT_EQ(pool_size("transformation_driver"), transformations);
}

TEST(Zelinstance, HandsOutItsMembers) {
    _zelinstance* facade = _zelinstance::get_instance();
    zel::_config_node* input_node = nullptr;
    zel::_config_node* transform_node = nullptr;
    zel::io::_input_factories* input_driver = nullptr;
    zel::transformation::_transform_driver* transform_driver = nullptr;
    // Each of the four out-parameters is filled in; a later call with nulls shows that null ones
    // are skipped.
    facade->get_drivers(&input_node, &transform_node, &input_driver, &transform_driver);
    ASSERT_NE(input_node, nullptr);
    ASSERT_NE(transform_node, nullptr);
    EXPECT_EQ(input_node->get_name(), "input");
    EXPECT_EQ(input_node->get_description(), "input call");
    EXPECT_TRUE(input_node->get_aliases().empty());
    EXPECT_TRUE(input_node->get_parameters().empty());
    EXPECT_EQ(transform_node->get_name(), "transform");
    EXPECT_EQ(transform_node->get_description(), "transform call");
    EXPECT_TRUE(transform_node->get_aliases().empty());
    // get_drivers and the direct getters must lead to the same driver objects.
    EXPECT_EQ(input_driver, facade->get_input_driver());
    EXPECT_EQ(transform_driver, facade->get_transform_driver());
    // Only the non-null out-parameters are written.
    zel::io::_input_factories* only = nullptr;
    facade->get_drivers(nullptr, nullptr, &only, nullptr);
    EXPECT_EQ(only, input_driver);

    // The drivers reach the library's registries.
    EXPECT_EQ(input_driver->kind_name(), "input_driver");
    // find gives null for a name the pool lacks, so these require the "exr" reader and the
    // "brightness" transformation to be registered.
    EXPECT_NE(input_driver->get_pool().find("exr"), nullptr);
    EXPECT_NE(transform_driver->get_pool().find("brightness"), nullptr);
}

// What the start-up leaves to the first use (the pools of readers, writers
// and transformations, the worker threads, the coordinate converters, the
// locus tables) may be first used from several threads at once: each
// thread finds the whole catalogue in its order and gets the same results.
TEST(Zelinstance, TheLibrarysFirstUseMayComeFromSeveralThreadsAtOnce) {
    _zelinstance* facade = _zelinstance::get_instance();
    constexpr int threads = 6;
    // Each thread writes its own "<t>.tif" in this folder, so the files never clash.
    const QString folder = app_test_scratch(QStringLiteral("first-use-threads"), QString());
    // Each thread writes only its own element of results, so no lock is needed; it catches
    // exceptions into error because an exception escaping a std::thread would end the process.
    struct result {
        std::vector<std::string> catalogue;
        std::vector<float> planes;
        float hue_chroma = 0;
        int loaded_width = 0;
        std::string error;
    };
    std::vector<result> results(threads);
    // All six threads wait at the latch, so they reach the lazily built tables together and their
    // first uses overlap.
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            result& r = results[t];
            start.arrive_and_wait();
            try {
                for (const auto& entry : facade->get_transform_driver()->get_pool()) r.catalogue.push_back(entry.name);
                r.hue_chroma = zel::utils::locus::get_hue_table().max_chroma(1.0f);
                const int w = 24, h = 16;
                // Every thread builds the same 24 x 16 image from fixed ramps, so any difference
                // in output can only come from shared state.
                zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(w, h, 0.5f));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        image.get_channel_B()[y][x] = 0.1f + 0.05f * float(x + y);
                        image.get_channel_e()[y][x] = 0.04f * float(x % 5) - 0.08f;
                        image.get_channel_f()[y][x] = 0.03f * float(y % 4) - 0.05f;
                    }
                zel::_task_controller_dummy none;
                zel::_config_params params;
                params.set_float("contrast.gamma", 1.4f);
                params.set_float("chroma.gain", 1.3f);
                // Each step reads its own keys, "contrast.gamma" or "chroma.gain", from the one
                // parameter set.
                facade->get_transform_driver()->run("contrast", &image, params, &none);
                facade->get_transform_driver()->run("chroma", &image, params, &none);
                // B, then e, then f are appended, 3 x 24 x 16 = 1152 floats, which are then
                // compared exactly with thread 0's.
                for (const auto* plane : {&image.get_channel_B(), &image.get_channel_e(), &image.get_channel_f()})
                    r.planes.insert(r.planes.end(), plane->data(), plane->data() + plane->size());
                zel::_config_params file;
                file.set("file", zel::utils::utf8_to_wstring(
                                     (folder + QStringLiteral("/%1.tif").arg(t)).toUtf8().toStdString()));
                zel::io::output_driver_save(0, image, file, none);
                // The file just written is loaded back; its width must be the 24 it was built
                // with.
                r.loaded_width = zel::io::input_driver_load_file(none, 0, file)->get_width();
            } catch (const std::exception& e) {
                r.error = e.what();
            }
        });
    // Results are read only after every thread has joined.
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        const result& r = results[t];
        // An empty error means the thread threw nothing; the later checks would otherwise compare
        // partial results.
        EXPECT_EQ(r.error, "");
        ASSERT_EQ(r.catalogue.size(), 43u);
        // The two ends of the catalogue are fixed, and every thread must see the same order as
        // thread 0.
        EXPECT_EQ(r.catalogue.front(), "bleaching-absolute");
        EXPECT_EQ(r.catalogue.back(), "wb-locus");
        EXPECT_EQ(r.catalogue, results[0].catalogue);
        EXPECT_GT(r.hue_chroma, 0.0f);
        EXPECT_EQ(r.hue_chroma, results[0].hue_chroma);
        EXPECT_EQ(r.planes, results[0].planes);
        EXPECT_EQ(r.loaded_width, 24);
    }
}

// Destroying twice must be harmless; the new facade finds the same pool sizes, so the registries
// outlive the facade and are not filled again.
TEST(Zelinstance, DestroyedFacadeComesBackWithoutANewStartUp) {
    _zelinstance::get_instance();
    const std::size_t inputs = pool_size("input_driver");
    const std::size_t transformations = pool_size("transformation_driver");
    _zelinstance::destroy_instance();
    _zelinstance::destroy_instance();  // nothing left to delete
    _zelinstance* again = _zelinstance::get_instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pool_size("input_driver"), inputs);
    EXPECT_EQ(pool_size("transformation_driver"), transformations);
    EXPECT_EQ(_zelinstance::get_instance(), again);
}

// One row per path: the type it names when its reader is registered.
struct suffix_case {
    const char* path;
    const char* key;
};

// Test names show the format key, not the record's bytes.
void PrintTo(const suffix_case& c, std::ostream* os) { *os << c.key; }

class ZelinstanceFileType : public testing::TestWithParam<suffix_case> {};

TEST_P(ZelinstanceFileType, FormatKeyBySuffix) {
    const suffix_case& c = GetParam();
    _zelinstance* facade = _zelinstance::get_instance();
    // When the key's reader is absent, the path must be rejected, and the case is then skipped
    // rather than failed.
    if (!instance_driver_registered(c.key)) {
        // Without its reader the type is not offered: the path is unsupported.
        EXPECT_THROW(facade->file_type_of(c.path), std::runtime_error);
        EXPECT_FALSE(facade->is_supported_file(c.path));
        GTEST_SKIP() << "no input driver \"" << c.key << "\" registered";
    }
    // Only the last suffix counts and case does not: "IMG_0001.JPG" and "img.jpg" both give
    // "jpeg", "a.b/IMG_1.CR2" gives "raw", and ".hdr" gives "pic".
    EXPECT_EQ(facade->file_type_of(c.path).toStdString(), c.key) << c.path;
    EXPECT_TRUE(facade->is_supported_file(c.path)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Suffixes, ZelinstanceFileType,
    testing::Values(suffix_case{"/photos/IMG_0001.JPG", "jpeg"}, suffix_case{"/photos/img.jpg", "jpeg"},
                    suffix_case{"shot.jpeg", "jpeg"}, suffix_case{"/raw/DSC_0042.NEF", "raw"},
                    suffix_case{"/raw/a.b/IMG_1.CR2", "raw"}, suffix_case{"x.dng", "raw"},
                    suffix_case{"scan.TIF", "tiff"}, suffix_case{"scan.tiff", "tiff"},
                    suffix_case{"sky.exr", "exr"}, suffix_case{"SKY.EXR", "exr"},
                    suffix_case{"probe.hdr", "pic"}, suffix_case{"probe.PIC", "pic"},
                    suffix_case{"result.qor", "qor"}, suffix_case{"old.BMP", "bmp"},
                    suffix_case{"/home/me/my pictures/été.exr", "exr"}),
    [](const testing::TestParamInfo<suffix_case>& info) {
        // The index keeps names unique when keys repeat, giving for example "jpeg_0", "jpeg_1" and
        // "raw_3".
        return std::string(info.param.key) + "_" + std::to_string(info.index);
    });

TEST(Zelinstance, UnsupportedPaths) {
    _zelinstance* facade = _zelinstance::get_instance();
    // A suffix on a folder, an empty or missing suffix, and ".exr" before ".gz" all name no type;
    // ".dump" is not a file type either, although a dump reader is among the input drivers.
    for (const char* path : {"image.dump", "noextension", "/folder.jpg/noextension", "notes.txt",
                             "image.bin", "image.", "", "archive.exr.gz", "/photos/"}) {
        try {
            facade->file_type_of(path);
            // Reached only when file_type_of returned instead of throwing.
            ADD_FAILURE() << "'" << path << "' has a type";
        } catch (const std::runtime_error& e) {
            // Both the exception type and its exact text are fixed.
            EXPECT_STREQ(e.what(), "Unsupported file type") << path;
        }
        EXPECT_FALSE(facade->is_supported_file(path)) << path;
    }
}
