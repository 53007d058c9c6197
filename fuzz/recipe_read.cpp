// Recipe file reader, the translation of what it read, and its steps: the
// library operations converted for a small image and run on one. A recipe
// is outside input: whatever it holds ends in the reader's, the
// conversion's or a transformation's own refusal, never in a failed
// assertion of the library (a logic error), which aborts the harness.
// fuzz-link: glinmere_core
#include <QString>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/zelinstance.h"

namespace {

// One scratch file per process, in a private folder.
const std::string& scratch_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/recipe-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        static std::string remove_file, remove_folder;
        remove_folder = folder;
        remove_file = folder + "/input.recipe";
        std::atexit([] {
            ::unlink(remove_file.c_str());
            ::rmdir(remove_folder.c_str());
        });
        return remove_file;
    }();
    return path;
}

// The image the steps run on: small, with a gradient in every plane.
constexpr int kWidth = 12;
constexpr int kHeight = 8;

std::unique_ptr<zel::image::_internal_image> small_image() {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(kWidth, kHeight, 1.0f));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            image->get_channel_B()[y][x] = 0.05f + 0.1f * float(x + y);
            image->get_channel_e()[y][x] = 0.01f * float(x - 6);
            image->get_channel_f()[y][x] = 0.01f * float(y - 4);
        }
    return image;
}

void run_steps(const _recipe_file& recipe, const QVector<_recipe_entry>& entries) {
    _recipe_operations operations;
    try {
        operations.add_entries(nullptr, entries, kWidth, kHeight, recipe.version());
    } catch (const zel::_nvserror_logic& e) {
        std::fprintf(stderr, "conversion reached an assertion: %s\n", e.what());
        std::abort();
    } catch (const std::exception&) {
        return;
    }
    const auto* driver = _zelinstance::get_instance()->get_transform_driver();
    zel::_task_controller_dummy controller;
    auto image = small_image();
    for (const _operation_lib& step : operations.operations()) {
        try {
            driver->run(step.get_name(), image.get(), step.get_params(), &controller);
        } catch (const zel::_nvserror_logic& e) {
            std::fprintf(stderr, "step %s reached an assertion: %s\n", step.get_name().c_str(), e.what());
            std::abort();
        } catch (const std::exception&) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_path();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    const _recipe_file recipe = _recipe_file::read(QString::fromStdString(path));
    QVector<_recipe_entry> entries;
    try {
        entries = translate_recipe(recipe);
    } catch (const std::runtime_error&) {
        return 0;
    }
    run_steps(recipe, entries);
    return 0;
}
