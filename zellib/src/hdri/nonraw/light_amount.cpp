// Exposure values from the camera settings that the input drivers attach.
#include <zel/hdri/light_amount.h>

#include <cmath>
#include <exception>

#include <zel/errors.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_rational.h>

namespace zel::hdri {

namespace {

// ln 2, the divisor ev_log2 uses to turn a natural log into log2.
const float kLn2 = static_cast<float>(std::log(2.0));

float tag_float(const image::_meta_collection& block, const char* name) {
    return image::meta_tag_to_float(block.get_tag(name));
}

float tag_rational(const image::_meta_collection& block, const char* name) {
    return image::meta_tag_to_rational(block.get_tag(name)).to_float();
}

}  // namespace

// log2 of x, computed through the natural log in double precision. For example, x = 8 gives 3, x =
// 0 gives -infinity, and a negative x gives NaN.
float ev_log2(float x) {
    const float ln = static_cast<float>(std::log(static_cast<double>(x)));
    return static_cast<float>(static_cast<double>(ln) / static_cast<double>(kLn2));
}

// Rounds to the nearest multiple of 1/6, with halves rounding up. For example, x = 0.1 gives t =
// 1.1, floor 1, result 1/6 ≈ 0.1667.
float round_to_sixth(float x) {
    const float t = static_cast<float>(6.0 * static_cast<double>(x) + 0.5);
    const float f = static_cast<float>(std::floor(static_cast<double>(t)));
    return static_cast<float>(static_cast<double>(f) / 6.0);
}

// EV = log2(N² · 100 / (S · t)) from the LibRaw block. For example, f/4 at 1/100 s and ISO 100
// gives 16 / 0.01 = 1600, so EV ≈ 10.64. A zero ISO or shutter makes the EV infinite, and the
// function returns false with out unchanged.
bool light_amount_libraw(const image::_generic_image_meta& meta, float& out) {
    try {
        const image::_meta_collection& block = meta.get_external("LibRaw");
        const float S = tag_float(block, "ISO Speed");
        const float t = tag_float(block, "Shutter");
        float N = tag_float(block, "Aperture");
        // An aperture below float epsilon (effectively zero) is read as f/4.
        if (N < 1.1920929e-7f)
            N = 4.0f;
        const double n = N;
        const float q = static_cast<float>(n * (n * (100.0 / S)) / t);
        const float ev = ev_log2(q);
        if (!std::isfinite(ev))
            return false;
        out = ev;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the first ISOSpeedRatings value. An empty list or a conversion exception gives false.
bool exif_iso(const image::_meta_collection& exif, float& out) {
    try {
        const auto values = image::meta_tag_to_int_vector(exif.get_tag("ISOSpeedRatings"));
        if (values.empty())
            return false;
        out = static_cast<float>(values.front());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Prefers the APEX ApertureValue tag. Only an _nvserror from reading it falls through to FNumber,
// which is converted as Av = 2·log2(N), so f/4 gives 4.
bool exif_aperture_value(const image::_meta_collection& exif, float& out) {
    try {
        out = round_to_sixth(tag_rational(exif, "ApertureValue"));
        return true;
    } catch (const _nvserror&) {
    }
    try {
        const float N = tag_rational(exif, "FNumber");
        out = round_to_sixth(static_cast<float>(2.0 * ev_log2(N)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Likewise, Tv comes from ShutterSpeedValue, or else from ExposureTime as -log2(t). For example,
// 1/100 s gives 6.644, which rounds to 6.667.
bool exif_shutter_value(const image::_meta_collection& exif, float& out) {
    try {
        out = round_to_sixth(tag_rational(exif, "ShutterSpeedValue"));
        return true;
    } catch (const _nvserror&) {
    }
    try {
        const float t = tag_rational(exif, "ExposureTime");
        out = round_to_sixth(static_cast<float>(-static_cast<double>(ev_log2(t))));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool light_amount_exif(const image::_generic_image_meta& meta, float& out) {
    const auto& blocks = meta.get_external_map();
    const auto it = blocks.find("EXIF");
    if (it == blocks.end())
        return false;
    const image::_meta_collection& exif = it->second;

    // Av keeps 4 when neither aperture tag can be read. Tv has no usable default, since a failed
    // shutter value returns false.
    float S = 200.0f, Av = 4.0f, Tv = 0.0f;
    // The default ISO stands in only for a missing tag: an ISO tag that is
    // present but unreadable (or 0) makes the value unknown.
    if (exif.get_tag_map().count("ISOSpeedRatings") != 0 && !exif_iso(exif, S))
        return false;
    exif_aperture_value(exif, Av);
    if (!exif_shutter_value(exif, Tv))
        return false;
    // EV = Tv + Av - Sv, with Sv = log2(ISO / 100) rounded to sixths. For example, ISO 200, Av 4
    // and Tv 6.667 give 6.667 + 4 - 1 = 9.667.
    const float s = static_cast<float>(static_cast<double>(S) / 100.0);
    const double sum = static_cast<double>(Tv) + static_cast<double>(Av);
    const float ev = static_cast<float>(sum - static_cast<double>(round_to_sixth(ev_log2(s))));
    if (!std::isfinite(ev))
        return false;
    out = ev;
    return true;
}

// LibRaw values take precedence over EXIF. When neither yields a finite EV, this raises the error
// whose message describe_source in the merge matches.
float light_amount(const image::_generic_image_meta& meta) {
    float ev = 0.0f;
    if (light_amount_libraw(meta, ev) || light_amount_exif(meta, ev))
        return ev;
    raise_runtime_error(ZEL_HERE, "Unable to get light amount (EV) of image");
}

// True only when the image has a LibRaw block with an Aperture tag. Lookup exceptions give false.
bool has_libraw_aperture(const image::_generic_image& image) {
    try {
        const auto& blocks = image.get_meta().get_external_map();
        const auto it = blocks.find("LibRaw");
        if (it == blocks.end())
            return false;
        return it->second.get_tag_map().count("Aperture") != 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zel::hdri
