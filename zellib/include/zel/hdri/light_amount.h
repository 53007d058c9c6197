// The light an exposure gathered, as an exposure value normalised to ISO 100:
// log2(N^2 x 100 / (ISO x t)). A brighter exposure has the smaller value.
#pragma once

#include <zel/image/generic_image.h>
#include <zel/image/meta.h>

namespace zel::hdri {

// The EV from the camera settings in the metadata: the block "LibRaw" first,
// then the block "EXIF". Raises _nvserror_runtime "Unable to get light amount
// (EV) of image" when neither gives a finite value.
float light_amount(const image::_generic_image_meta& meta);

// From the "LibRaw" block ("ISO Speed", "Shutter", "Aperture"; an aperture
// below 2^-23 counts as f/4). False (out unchanged) when a tag is missing or
// unreadable, or the value is not finite (ISO 0, exposure time 0).
bool light_amount_libraw(const image::_generic_image_meta& meta, float& out);

// From the "EXIF" block, in APEX values rounded to sixths of a stop. False
// when the block or the shutter is missing, or the value is not finite.
bool light_amount_exif(const image::_generic_image_meta& meta, float& out);

// "ISOSpeedRatings" (the first value of several). False when the tag is
// absent or unreadable; out is then unchanged.
bool exif_iso(const image::_meta_collection& exif, float& out);
// Av from "ApertureValue", else from "FNumber" (2 log2 N).
bool exif_aperture_value(const image::_meta_collection& exif, float& out);
// Tv from "ShutterSpeedValue", else from "ExposureTime" (-log2 t).
bool exif_shutter_value(const image::_meta_collection& exif, float& out);

// The nearest multiple of 1/6: floor(6x + 0.5) / 6.
float round_to_sixth(float x);

// Whether the image carries the "LibRaw" block with an "Aperture" tag, that
// is whether LibRaw decoded it.
bool has_libraw_aperture(const image::_generic_image& image);

// log2 in the steps the EV uses: ln(x) and ln 2 rounded to single precision,
// their quotient rounded once.
float ev_log2(float x);

}  // namespace zel::hdri
