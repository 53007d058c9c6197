/*
 * Writes a minimal DNG of the synthetic scene with libtiff and returns the 16-bit samples it
 * stored. write_dng renders the clipped linear scene once, then quantises it into a CFA mosaic or
 * three samples per pixel. It writes the EXIF directory first to learn its offset and then starts
 * the main directory. write_dng_tags and write_raw_ifd fill that directory, or IFD0 carries a
 * preview and the raw data goes in a SubIFD. After the file is closed, offsets_to_long may patch
 * tag types in place.
 */
#include "dng_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <cstring>
#include <fstream>

#include <tiffio.h>

namespace zel_test {

namespace {

// Closes the handle if an exception leaves write_dng early; write_dng nulls tif after its own
// TIFFClose so the file is not closed twice.
struct tiff_closer {
    TIFF* tif;
    ~tiff_closer() {
        if (tif)
            TIFFClose(tif);
    }
};

// Every libtiff or stream failure in this file goes through here as a std::runtime_error prefixed
// "DNG writer: ".
void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("DNG writer: " + what);
}

// The raw image directory: tags and strips.
void write_raw_ifd(TIFF* tif, const dng_options& o, const dng_truth& t, bool in_subifd) {
    // SubfileType 0 marks the full-resolution image, whether it sits in IFD0 or in the SubIFD.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(t.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(t.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    // One sample per pixel for the mosaic, three for LinearRaw, as set by write_dng from o.cfa.
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Rows per strip only groups scanlines into strips; the last strip holds whatever rows remain.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
    if (o.cfa) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
        const std::uint16_t dims[2] = {2, 2};
        TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dims);
        // Pattern colours 0, 1, 1, 2 over the 2 x 2 repeat, with planes 0, 1 and 2 as the colours,
        // give the same RGGB layout as cfa_colour, so the samples and the tag agree.
        const std::uint8_t pattern[4] = {0, 1, 1, 2};
        TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
        const std::uint8_t planes[3] = {0, 1, 2};
        TIFFSetField(tif, TIFFTAG_CFAPLANECOLOR, 3, planes);
        TIFFSetField(tif, TIFFTAG_CFALAYOUT, 1);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 34892);  // LinearRaw
    }
    const std::uint32_t white[3] = {static_cast<std::uint32_t>(o.white_level),
                                    static_cast<std::uint32_t>(o.white_level),
                                    static_cast<std::uint32_t>(o.white_level)};
    // WhiteLevel takes one value per sample, so its count follows t.samples; reading three entries
    // for a single-sample mosaic is harmless because only one is written.
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, static_cast<std::uint16_t>(t.samples), white);
    (void)in_subifd;
    // Rows are width x samples values apart in t.raw. The const_cast is only needed because
    // TIFFWriteScanline takes a non-const buffer; the data is not changed.
    for (int y = 0; y < t.height; ++y)
        check(TIFFWriteScanline(tif,
                                const_cast<std::uint16_t*>(t.raw.data()) +
                                    static_cast<std::size_t>(y) * t.width * t.samples,
                                static_cast<std::uint32_t>(y)) == 1,
              "raw row");
}

// The tags DNG readers need in IFD0.
void write_dng_tags(TIFF* tif, const dng_options& o, std::uint64_t exif_offset) {
    // DNGVersion and DNGBackwardVersion are four single bytes each, passed as fixed arrays.
    const std::uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    const std::uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tif, TIFFTAG_MAKE, o.make.c_str());
    TIFFSetField(tif, TIFFTAG_MODEL, o.model.c_str());
    // UniqueCameraModel is make and model joined by a space, for example "Glinmere Synthetic
    // Bayer" with the defaults.
    const std::string unique = o.make + " " + o.model;
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
    // XYZ (D65) to the camera's RGB: the linear sRGB matrix, since the
    // synthetic camera sees sRGB primaries.
    const float xyz_to_camera[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                                    0.0415f, 0.0557f,  -0.2040f, 1.0570f};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, xyz_to_camera);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    // Any as_shot_neutral that does not have exactly three entries, empty included, falls back to
    // the scene's tint.
    const double* as_shot = o.as_shot_neutral.size() == 3 ? o.as_shot_neutral.data() : scene::tint;
    const float neutral[3] = {static_cast<float>(as_shot[0]), static_cast<float>(as_shot[1]),
                              static_cast<float>(as_shot[2])};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    // The offset comes from the EXIF directory write in write_dng, so this must be called after
    // TIFFWriteCustomDirectory.
    TIFFSetField(tif, TIFFTAG_EXIFIFD, exif_offset);
}

// Retypes IFD0's SubIFDs (330) and ExifIFD (34665) entries from IFD to LONG
// in the little-endian file libtiff wrote.
void offsets_to_long(const std::string& path) {
    // Opened for both reading and writing so the two-byte type fields can be overwritten without
    // rewriting the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    check(static_cast<bool>(f), "cannot reopen " + path);
    unsigned char header[8];
    f.read(reinterpret_cast<char*>(header), 8);
    check(f && header[0] == 'I' && header[1] == 'I', "little-endian header");
    // The header's bytes 4 to 7 hold IFD0's offset, little-endian; the top byte is widened first
    // so the shift by 24 is done unsigned.
    const std::uint32_t ifd0 = header[4] | (header[5] << 8) | (header[6] << 16) | (std::uint32_t(header[7]) << 24);
    f.seekg(ifd0);
    unsigned char count_bytes[2];
    f.read(reinterpret_cast<char*>(count_bytes), 2);
    const int count = count_bytes[0] | (count_bytes[1] << 8);
    for (int i = 0; i < count; ++i) {
        // Classic TIFF entries are 12 bytes after a 2-byte count: tag (2), type (2), count (4),
        // value or offset (4). Only the tag and type are read here.
        const std::streamoff at = ifd0 + 2 + 12 * i;
        unsigned char entry[4];
        f.seekg(at);
        f.read(reinterpret_cast<char*>(entry), 4);
        const int tag = entry[0] | (entry[1] << 8);
        const int type = entry[2] | (entry[3] << 8);
        // Only entries still typed 13 are touched, so running this twice changes nothing; the
        // count and offset fields are left as they are.
        if ((tag == 330 || tag == 34665) && type == 13) {
            const char long_type[2] = {4, 0};
            f.seekp(at + 2);
            f.write(long_type, 2);
        }
    }
    // Stream errors are sticky, so one check at the end catches a failed seek, read or write
    // anywhere in the loop.
    check(static_cast<bool>(f), "retyping offsets in " + path);
}

}  // namespace

dng_truth write_dng(const dng_options& o, const std::string& path) {
    const scene s(o.scene);
    dng_truth t;
    t.width = s.width();
    t.height = s.height();
    // t.raw is row-major with t.samples values per pixel.
    t.samples = o.cfa ? 1 : 3;
    t.raw.resize(static_cast<std::size_t>(t.width) * t.height * t.samples);
    // Rendered clipped to [0, 1] with three tinted channels, so each product with white_level
    // stays in the range of the 16-bit samples.
    const std::vector<float> rgb = render(s, o.camera, o.multiplier, true, 3, o.frame);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const float* px = rgb.data() + (static_cast<std::size_t>(y) * t.width + x) * 3;
            std::uint16_t* dst = t.raw.data() + (static_cast<std::size_t>(y) * t.width + x) * t.samples;
            // A mosaic keeps one channel per site, chosen by cfa_colour. For example 0.25 x 16383
            // rounds to 4096.
            if (o.cfa)
                dst[0] = static_cast<std::uint16_t>(std::lround(px[cfa_colour(x, y)] * o.white_level));
            else
                for (int c = 0; c < 3; ++c)
                    dst[c] = static_cast<std::uint16_t>(std::lround(px[c] * o.white_level));
        }

    // Mode "w" creates a classic little-endian TIFF, which offsets_to_long depends on.
    tiff_closer file{TIFFOpen(path.c_str(), "w")};
    check(file.tif != nullptr, "cannot create " + path);
    TIFF* tif = file.tif;

    // The EXIF directory first, so IFD0 can point at it.
    check(TIFFCreateEXIFDirectory(tif) == 0, "EXIF directory");
    // These EXIF fields go into the custom directory created above, not into IFD0.
    TIFFSetField(tif, EXIFTAG_EXPOSURETIME, o.shot.exposure_time);
    TIFFSetField(tif, EXIFTAG_FNUMBER, o.shot.f_number);
    const std::uint16_t iso = static_cast<std::uint16_t>(o.shot.iso);
    // ISOSpeedRatings is an array tag, so it is given a count of 1 and a pointer.
    if (o.exif_iso)
        TIFFSetField(tif, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    if (!o.maker_note.empty())
        TIFFSetField(tif, EXIFTAG_MAKERNOTE, static_cast<std::uint32_t>(o.maker_note.size()),
                     o.maker_note.data());
    std::uint64_t exif_offset = 0;
    // TIFFWriteCustomDirectory reports where the EXIF directory landed; write_dng_tags stores that
    // offset in IFD0's ExifIFD tag.
    check(TIFFWriteCustomDirectory(tif, &exif_offset) == 1, "EXIF directory write");
    // The EXIF values stay with the handle until freed here.
    TIFFFreeDirectory(tif);
    // Starts a fresh main directory once the EXIF one has been written and freed.
    check(TIFFCreateDirectory(tif) == 0, "main directory");

    // With a preview, IFD0 is a reduced image and the raw data follows in a SubIFD. Without one,
    // the raw data is IFD0 itself.
    if (o.preview) {
        // IFD0: a quarter-size 8-bit preview; the raw data in a SubIFD.
        const int pw = std::max(1, t.width / 4), ph = std::max(1, t.height / 4);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pw));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(ph));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
        write_dng_tags(tif, o, exif_offset);
        std::uint64_t subifd[1] = {0};
        // Announcing one SubIFD makes libtiff write the next directory as that SubIFD and fill in
        // its offset; the 0 is only a placeholder.
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, subifd);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(pw) * 3);
        for (int y = 0; y < ph; ++y) {
            for (int x = 0; x < pw; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Nearest sampling: each preview pixel takes the top-left pixel of its 4 x 4
                    // block from the clipped linear render, then sRGB-encodes it to 8 bits.
                    const float v = rgb[(static_cast<std::size_t>(y * 4) * t.width + x * 4) * 3 + c];
                    row[x * 3 + c] = static_cast<std::uint8_t>(std::lround(srgb_encode(v) * 255.0));
                }
            check(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y)) == 1,
                  "preview row");
        }
        check(TIFFWriteDirectory(tif) == 1, "IFD0");
        // Written after IFD0 so that libtiff places this directory as the announced SubIFD.
        write_raw_ifd(tif, o, t, true);
        check(TIFFWriteDirectory(tif) == 1, "raw SubIFD");
    } else {
        write_dng_tags(tif, o, exif_offset);
        write_raw_ifd(tif, o, t, false);
        check(TIFFWriteDirectory(tif) == 1, "IFD0");
    }
    // Closed explicitly before the patch, because offsets_to_long reopens the finished file by its
    // path.
    TIFFClose(file.tif);
    file.tif = nullptr;
    if (o.offsets_as_long)
        offsets_to_long(path);
    return t;
}

}  // namespace zel_test
