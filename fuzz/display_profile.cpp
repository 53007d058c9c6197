// A display profile file as the user picks it: tested, installed when usable,
// then a small working image with extreme values rendered through it.
// fuzz-link: glinmere_core
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <QString>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/library.h>

#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"

namespace {

// Runs once per process through a function-local static: it makes a private folder under TMPDIR
// (or /tmp when unset or empty), points XDG_CONFIG_HOME at it, arranges its removal at exit and
// starts the library, so every input reuses one folder.
const std::string& scratch_folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/display-profile-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX of f in place, so f then names the folder it made; failing
        // to make one stops the run.
        if (::mkdtemp(f.data()) == nullptr) std::abort();
        // No stored profile is read from the user's settings.
        ::setenv("XDG_CONFIG_HOME", f.c_str(), 1);
        // The atexit handler must be a captureless lambda, so the path it removes is kept in a
        // static it can reach.
        static std::string remove_folder;
        remove_folder = f;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_folder, ignored);
        });
        zel::initialize();
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input overwrites the same profile.icc; an empty input leaves an empty file.
    const std::string path = scratch_folder() + "/profile.icc";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    // One converter serves every input, so the profile installed by one input stays in it until a
    // later input sets another.
    static _image_converter* converter = new _image_converter;
    const bool usable = converter->set_display_profile(QString::fromStdString(path));
    if (!usable) return 0;
    try {
        // A 4 x 1 image whose pixels pair B with e and f = -e: zero, in range, out of range (30
        // and -1) and NaN.
        zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(4, 1, 1.0f));
        const float b[4] = {0.0f, 1.0f, 30.0f, NAN};
        const float e[4] = {0.0f, 0.5f, -1.0f, NAN};
        for (int i = 0; i < 4; ++i) {
            image.get_channel_B().data()[i] = b[i];
            image.get_channel_e().data()[i] = e[i];
            image.get_channel_f().data()[i] = -e[i];
        }
        auto bitmap = converter->render(image);
        // The bitmap must keep the image's width of 4.
        if (bitmap->get_width() != 4) std::abort();
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
