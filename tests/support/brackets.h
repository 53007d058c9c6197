// Bracketed exposures of a synthetic scene, written in the formats users
// bring (8-bit sRGB JPEG, 16-bit sRGB TIFF, float linear TIFF), with their
// shot settings in EXIF and the truth they were made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/scene.h"

namespace zel_test {

enum class bracket_format { jpeg8, tiff16, tiff_float };

struct shot_settings {
    double exposure_time = 1.0 / 60.0;  // seconds
    double f_number = 8.0;
    int iso = 100;
};

struct bracket_options {
    scene_options scene;
    // Exposure steps in EV relative to the base shot, darkest first or in
    // any order; frame k is taken with base_time x 2^ev[k].
    std::vector<double> ev_steps{-2.0, 0.0, 2.0};
    shot_settings base;
    // The value of the scene's radiance 1 in the base shot's samples.
    double base_multiplier = 0.25;
    bracket_format format = bracket_format::jpeg8;
    // Camera motion of each frame (missing entries: none). Whole-pixel
    // shifts with angle 0 give exact copies of the shifted scene.
    std::vector<motion> motions;
    // Gaussian noise added to the linear samples before clipping.
    double noise_sigma = 0.0;
    std::uint64_t noise_seed = 7;
    int jpeg_quality = 97;
    // Write ExposureTime, FNumber and ISO with exiftool.
    bool write_exif = true;
};

struct bracket {
    int width = 0;
    int height = 0;
    std::vector<std::string> paths;
    std::vector<shot_settings> shots;
    // Frame k holds clip(L x multipliers[k] x tint, 0, 1) (encoded).
    std::vector<double> multipliers;
    std::vector<motion> motions;
    // L on the reference pixel grid (frame 0's view of the moving disc).
    std::vector<double> radiance;
};

// Writes the frames as <folder>/<stem>_<k>.<jpg|tif> and returns them with
// the truth. Raises std::runtime_error when a file cannot be written.
bracket make_bracket(const bracket_options& options, const std::string& folder,
                     const std::string& stem);

// The linear samples of one frame before encoding (interleaved RGB).
std::vector<float> linear_frame(const bracket_options& options, int k);

// An 8-bit JPEG decoded with libjpeg to interleaved RGB samples / 255
// (still sRGB-encoded); empty when the file cannot be read.
std::vector<float> decode_jpeg(const std::string& path, int& width, int& height);

// sRGB transfer function and its inverse, on [0, 1].
double srgb_encode(double linear);
double srgb_decode(double encoded);

// A private temporary folder, removed with everything in it.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const noexcept { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace zel_test
