// In-memory sources for the bitmap merge tests: float bitmaps with the shot
// settings in an "EXIF" or "LibRaw" block.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include <zel/color/colorspace.h>
#include <zel/hdri/merge.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_rational.h>
#include <zel/utils/memory_budget.h>

#include "support/brackets.h"

namespace merge_test {

using bitmap = zel::image::_bitmap_image_common<float>;

struct source {
    int width = 0, height = 0;
    std::vector<float> rgb;
    float ev = 10.0f;     // written as Tv = ev - 6 with Av = 6, ISO 100
    bool libraw = false;  // a "LibRaw" block in place of "EXIF"
};

inline std::unique_ptr<bitmap> make_source(const source& s) {
    auto image = std::make_unique<bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
        s.width, s.height, zel::color::make_colorspace_sRGB(false)));
    if (!s.rgb.empty())
        std::memcpy(image->get_buffer().data(), s.rgb.data(), s.rgb.size() * sizeof(float));
    auto& blocks = image->get_meta().get_external_map();
    if (s.libraw) {
        // f/8 at ISO 100: t = 64 / 2^ev.
        auto& b = blocks["LibRaw"];
        b.set_tag("ISO Speed", zel::image::float_to_meta_tag(100.0f));
        b.set_tag("Aperture", zel::image::float_to_meta_tag(8.0f));
        b.set_tag("Shutter", zel::image::float_to_meta_tag(std::exp2(6.0f - s.ev)));
    } else {
        auto& b = blocks["EXIF"];
        b.set_tag("ApertureValue", zel::image::rational_to_meta_tag(6, 1));
        b.set_tag("ShutterSpeedValue",
                  zel::image::rational_to_meta_tag(static_cast<int>(std::lround((s.ev - 6) * 6)), 6));
        b.set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(100));
    }
    return image;
}

inline std::vector<std::wstring> names_of(std::size_t n) {
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(L"/frames/f" + std::to_wstring(i) + L".tif");
    return names;
}

inline std::unique_ptr<bitmap> merge(const std::vector<source>& sources,
                                     zel::_task_controller* controller = nullptr,
                                     bool align = false) {
    return zel::hdri::merge_bitmaps(
        names_of(sources.size()),
        [&](std::size_t i, zel::_task_controller& c) {
            c.set_progress(0.5f);
            auto image = make_source(sources[i]);
            c.set_progress(1.0f);
            return image;
        },
        controller, align);
}

// Files in a folder (swap files), "." and ".." left out.
inline int count_files(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ++n;
        closedir(d);
    }
    return n;
}

// A private $TMPDIR for the swap files of one test.
class private_tmpdir {
public:
    private_tmpdir() : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~private_tmpdir() {
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
    }
    int files() const { return count_files(folder_.path()); }

private:
    zel_test::temp_folder folder_;
    std::string old_;
};

// The memory budget set for one test and put back after it.
class budget_guard {
public:
    explicit budget_guard(std::int64_t b) : old_(zel::utils::set_memory_budget(b)) {}
    ~budget_guard() { zel::utils::set_memory_budget(old_); }

private:
    std::int64_t old_;
};

}  // namespace merge_test
