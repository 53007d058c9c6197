// Test helpers for ICC colour spaces: a minimal profile built in memory, the
// profiles shipped by Debian packages, and Little CMS as an independent reader
// of them (loaded at run time, so the tests link nothing of it).
#pragma once

#include <dlfcn.h>
#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace icc_test {

inline void put_u32(std::string& bytes, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

inline std::uint32_t get_u32(const std::string& bytes, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return v;
}

inline std::int32_t s15f16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

// The smallest profile the colour space accepts: a header with the given data
// colour space and one "wtpt" tag of type "XYZ " holding (X, Y, Z).
inline std::string minimal_profile(const char* data_colorspace, double X = 0.9642, double Y = 1.0,
                                   double Z = 0.8249) {
    std::string p(164, '\0');
    put_u32(p, 0, 164);
    p[8] = 0x02;
    p[9] = 0x10;
    p.replace(12, 4, "mntr");
    p.replace(16, 4, data_colorspace, 4);
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    put_u32(p, 128, 1);
    p.replace(132, 4, "wtpt");
    put_u32(p, 136, 144);
    put_u32(p, 140, 20);
    p.replace(144, 4, "XYZ ");
    put_u32(p, 152, static_cast<std::uint32_t>(s15f16(X)));
    put_u32(p, 156, static_cast<std::uint32_t>(s15f16(Y)));
    put_u32(p, 160, static_cast<std::uint32_t>(s15f16(Z)));
    return p;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every *.icc / *.icm file of the Debian profile packages (icc-profiles-free,
// colord-data, Ghostscript's libgs-common), sorted; empty when none is
// installed.
inline std::vector<std::filesystem::path> installed_profiles() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::filesystem::path root("/usr/share/color/icc");
    if (!std::filesystem::is_directory(root, ec)) return found;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (ext == ".icc" || ext == ".icm") found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The first installed profile among the candidates, or an empty path.
inline std::filesystem::path first_existing(std::initializer_list<const char*> candidates) {
    for (const char* c : candidates)
        if (std::filesystem::exists(c)) return c;
    return {};
}

// Little CMS, loaded at run time.
class lcms {
public:
    lcms() {
        handle_ = dlopen("liblcms2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        open_ = reinterpret_cast<decltype(open_)>(dlsym(handle_, "cmsOpenProfileFromMem"));
        close_ = reinterpret_cast<decltype(close_)>(dlsym(handle_, "cmsCloseProfile"));
        colorspace_ = reinterpret_cast<decltype(colorspace_)>(dlsym(handle_, "cmsGetColorSpace"));
        channels_ = reinterpret_cast<decltype(channels_)>(dlsym(handle_, "cmsChannelsOf"));
        read_tag_ = reinterpret_cast<decltype(read_tag_)>(dlsym(handle_, "cmsReadTag"));
        if (!open_ || !close_ || !colorspace_ || !channels_ || !read_tag_) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }
    ~lcms() {
        if (handle_) dlclose(handle_);
    }
    lcms(const lcms&) = delete;
    lcms& operator=(const lcms&) = delete;

    bool available() const { return handle_ != nullptr; }

    struct info {
        bool opened = false;
        std::string data_colorspace;  // four characters
        int channels = 0;
        bool has_white = false;
        double white[3] = {0, 0, 0};
    };

    info read(const std::string& bytes) const {
        info r;
        cmsHPROFILE h = open_(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!h) return r;
        r.opened = true;
        const cmsColorSpaceSignature cs = colorspace_(h);
        r.data_colorspace.resize(4);
        for (int i = 0; i < 4; ++i)
            r.data_colorspace[i] =
                static_cast<char>((static_cast<std::uint32_t>(cs) >> (24 - 8 * i)) & 0xFF);
        r.channels = static_cast<int>(channels_(cs));
        if (const auto* w = static_cast<const cmsCIEXYZ*>(read_tag_(h, cmsSigMediaWhitePointTag))) {
            r.has_white = true;
            r.white[0] = w->X;
            r.white[1] = w->Y;
            r.white[2] = w->Z;
        }
        close_(h);
        return r;
    }

private:
    void* handle_ = nullptr;
    decltype(&cmsOpenProfileFromMem) open_ = nullptr;
    decltype(&cmsCloseProfile) close_ = nullptr;
    decltype(&cmsGetColorSpace) colorspace_ = nullptr;
    decltype(&cmsChannelsOf) channels_ = nullptr;
    decltype(&cmsReadTag) read_tag_ = nullptr;
};

}  // namespace icc_test
