// Minimal DNG files of a synthetic scene, written with libtiff: 16-bit raw
// data as a Bayer mosaic (RGGB) or as three linear samples per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/brackets.h"
#include "support/scene.h"

namespace zel_test {

struct dng_options {
    scene_options scene;
    bool cfa = true;       // RGGB mosaic; false: LinearRaw, 3 samples
    bool preview = false;  // 8-bit RGB preview in IFD0, raw in a SubIFD
    int white_level = 16383;
    // The value of the scene's radiance 1 as a fraction of the white level.
    double multiplier = 0.25;
    shot_settings shot;
    // AsShotNeutral; empty: the scene's tint.
    std::vector<double> as_shot_neutral;
    motion camera;  // the camera motion of this frame
    int frame = 0;  // frame index (moving disc)
    std::string make = "Glinmere";
    std::string model = "Synthetic Bayer";
    // Raw bytes of an EXIF MakerNote (none when empty).
    std::string maker_note;
    // Write the shot's ISO as EXIF ISOSpeedRatings.
    bool exif_iso = true;
    // libtiff types the ExifIFD and SubIFDs pointers of IFD0 as IFD (13);
    // with this set they are retyped LONG (4), as camera DNGs have them.
    bool offsets_as_long = false;
};

// The raw samples written: width x height x samples (1 for CFA, 3 for
// LinearRaw), each round(clip(L x multiplier x tint[c], 0, 1) x white).
struct dng_truth {
    int width = 0;
    int height = 0;
    int samples = 0;
    std::vector<std::uint16_t> raw;
};

// Writes the DNG; raises std::runtime_error when libtiff fails.
dng_truth write_dng(const dng_options& options, const std::string& path);

// The colour of the mosaic at (x, y): 0 red, 1 green, 2 blue (RGGB).
inline int cfa_colour(int x, int y) { return (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0); }

}  // namespace zel_test
