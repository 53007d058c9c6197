// The metadata of a camera RAW file: size and colour space of the image that
// LibRaw's processing will deliver, the reference brightness, the embedded
// preview, and the "LibRaw", "EXIF" and "CRW" blocks, with the ISO speed
// completed from EXIF and from Nikon maker notes.
#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_object.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/crw_meta.h>
#include <zel/io/exif/exif_read.h>
#include <zel/io/jpeg_thumbnail.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff/tags.h>
#include <zel/utils/charconv.h>

#include <libraw/libraw.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "raw/rawinput/libraw_processor.h"
#include "raw/rawinput/rawfile.h"
#include "raw/rawinput/rawinput.h"

namespace zel::io::raw_input {

// Exponential in the byte, doubling every 12 steps with 60 at ISO 100: b = 60 gives 100, b = 72
// gives 200, b = 48 gives 50.
float nikon_iso_from_byte(std::uint8_t b) {
    return 100.0f * std::exp2(static_cast<float>(b) / 12.0f - 5.0f);
}

// Returns the first standard ISO whose byte code 12 * log2(v / 100) + 60 lies within 1 of b, else
// 0; 66 lies about 2.1 from both 125 and 160, so it gives 0.
int nikon_standard_iso(std::uint8_t b) {
    static constexpr int standard[] = {6,   8,   10,  12,  16,   20,   25,   32,   40,   50,   64,
                                       80,  100, 125, 160, 200,  250,  320,  400,  500,  640,  800,
                                       1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400};
    for (const int v : standard) {
        const float code = 12.0f * std::log2(static_cast<float>(v) / 100.0f) + 60.0f;
        if (std::fabs(code - static_cast<float>(b)) < 1.0f) return v;
    }
    return 0;
}

color::_color white_ef(const color::_colorspace& colorspace, float m0, float m1, float m2) {
    ZEL_ASSERT(colorspace.datacount() == 3);
    // A one-pixel internal image with B at 1 and e, f at 0 is converted into the three-channel
    // colourspace, each channel is divided by its multiplier, and the pixel is converted back and
    // returned.
    image::_internal_image white(std::make_unique<image::_internal_image_meta>(1, 1, 1.0f));
    white.get_channel_B()[0][0] = 1.0f;
    white.get_channel_e()[0][0] = 0.0f;
    white.get_channel_f()[0][0] = 0.0f;
    auto bitmap = std::make_unique<image::_bitmap_image_common<float>>(
        std::make_unique<image::_bitmap_image_meta>(1, 1, colorspace.clone()));
    cmss::convert_from_internal_no_progress(white, *bitmap, 0);
    float* s = bitmap->get_buffer().data();
    s[0] /= m0;
    s[1] /= m1;
    s[2] /= m2;
    const auto back = cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    return color::_color::init_ef(back->get_pixel(0, 0), -1.0f);
}

namespace {

// All three must be finite and above zero; NaN fails because its comparison with 0 is false, and
// {2, 1, 0} fails on its zero.
bool usable(const float m[3]) {
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(m[c]) || !(m[c] > 0.0f)) return false;
    return true;
}

}  // namespace

_white_tones white_tones(const color::_colorspace& colorspace, const float cam_mul[3], const float pre_mul[3]) {
    static constexpr float neutral[3] = {1.0f, 1.0f, 1.0f};
    // Unusable daylight multipliers become neutral 1s, and unusable shot multipliers become the
    // daylight ones, in which case the shot tone comes out as (0, 0).
    const float* daylight = usable(pre_mul) ? pre_mul : neutral;
    const float* as_shot = usable(cam_mul) ? cam_mul : daylight;
    const color::_color x1 = white_ef(colorspace, as_shot[0], as_shot[1], as_shot[2]);
    const color::_color x2 = white_ef(colorspace, daylight[0], daylight[1], daylight[2]);
    // shot holds the as-shot white's first two components minus the daylight white's; camera holds
    // the daylight white's first two components.
    return {{x1.components[0] - x2.components[0], x1.components[1] - x2.components[1]},
            {x2.components[0], x2.components[1]}};
}

float iso_with_exif(float libraw_iso, const image::_meta_collection& exif, float current) {
    // The EXIF value replaces current only when LibRaw's ISO is within 0.5 of zero and
    // ISOSpeedRatings exists; LibRaw 0 with EXIF 400 gives 400, and LibRaw 100 keeps current.
    if (exif.get_tag_map().count("ISOSpeedRatings") == 0 || !(std::fabs(libraw_iso) < 0.5f)) return current;
    return static_cast<float>(image::meta_tag_to_int(exif.get_tag("ISOSpeedRatings")));
}

namespace {

// What the meta needs of LibRaw's data, copied before the processor goes.
struct _shot_data {
    int width = 0;
    int height = 0;
    int colors = 0;
    float rgb_cam[3][3] = {};
    unsigned maximum = 0;
    float cam_mul[3] = {};
    float pre_mul[3] = {};
    std::string make, model, desc, artist;
    float iso = 0, shutter = 0, aperture = 0, focal = 0;
    std::int64_t timestamp = 0;
    unsigned shot_order = 0;
};

// strnlen bounds the copy, so a fixed field that fills its array without a terminator still yields
// at most size characters.
std::string text(const char* s, std::size_t size) { return std::string(s, strnlen(s, size)); }

image::_meta_tag text_tag(const std::string& s) { return image::wstring_to_meta_tag(utils::widen_latin1(s)); }

std::unique_ptr<color::_colorspace> camera_colorspace(const _shot_data& d) {
    // Files whose colour count is not 3 are described in XYZ.
    if (d.colors != 3) return color::make_colorspace_XYZ();
    // sRGB to XYZ after LibRaw's camera to linear sRGB.
    static constexpr float s[3][3] = {
        {0.412453f, 0.35758f, 0.180423f}, {0.212671f, 0.71516f, 0.072169f}, {0.019334f, 0.119193f, 0.950227f}};
    // m = s × rgb_cam, stored row-major as m[i * 3 + j] and summed in double before narrowing.
    float m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += static_cast<double>(s[i][k]) * d.rgb_cam[k][j];
            m[i * 3 + j] = static_cast<float>(sum);
        }
    return color::make_colorspace_RGB(m);
}

// The ISO byte (tag 0x25) of a Nikon maker note's embedded TIFF file.
std::uint8_t nikon_iso_byte(const std::string& tiff_bytes) {
    std::istringstream in(tiff_bytes);
    tiff::_tifffile file(in);
    const auto& ifds = file.get_ifds();
    if (ifds.empty()) raise_runtime_error(ZEL_HERE, "No directory in maker note");
    const auto& tag = ifds.front()->get_tag(0x25);
    if (dynamic_cast<const tiff::_tag_undefined*>(&tag) == nullptr)
        raise_runtime_error(ZEL_HERE, "Maker note ISO is not undefined");
    const std::string& bytes = tag.as_undefined();
    if (bytes.empty()) raise_runtime_error(ZEL_HERE, "Empty maker note ISO");
    return static_cast<std::uint8_t>(bytes[0]);
}

}  // namespace

std::unique_ptr<image::_bitmap_image_meta> _input_raw_file::create_bitmap_meta() {
    _shot_data d;
    std::unique_ptr<image::_bitmap_image_uint8> thumbnail;
    {
        // The processor lives only in this block: recycle frees LibRaw's data, and the processor
        // is destroyed before the meta is built, so create_image never holds two.
        auto processor = make_processor();
        processor->imgdata.params.shot_select = static_cast<unsigned>(shot_);
        int r = processor->open_datastream(datastream_.get());
        // adjust_sizes_info_only fills iwidth and iheight as processing would, without decoding;
        // check_libraw raises on a failure of either call.
        if (r == 0) r = processor->adjust_sizes_info_only();
        check_libraw(r);
        // A file without a usable preview opens without one.
        if (processor->unpack_thumb() == 0) {
            const auto& t = processor->imgdata.thumbnail;
            if (t.thumb != nullptr) {
                jpeg_input::_thumbnail_record record;
                record.format = static_cast<int>(t.tformat);
                record.width = t.twidth;
                record.height = t.theight;
                record.data_size = t.tlength;
                record.colors = t.tcolors;
                record.data = reinterpret_cast<const unsigned char*>(t.thumb);
                try {
                    // A preview that fails to decode is dropped; only _nvserror_runtime is caught.
                    thumbnail = jpeg_input::decode_thumbnail(record);
                } catch (const _nvserror_runtime&) {
                }
            }
        }
        const auto& id = processor->imgdata;
        // iwidth and iheight rather than the sensor sizes, so the meta matches the image size that
        // create_image checks against.
        d.width = id.sizes.iwidth;
        d.height = id.sizes.iheight;
        d.colors = id.idata.colors;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) d.rgb_cam[i][j] = id.color.rgb_cam[i][j];
        d.maximum = id.color.maximum;
        for (int c = 0; c < 3; ++c) {
            d.cam_mul[c] = id.color.cam_mul[c];
            d.pre_mul[c] = id.color.pre_mul[c];
        }
        d.make = text(id.idata.make, sizeof id.idata.make);
        d.model = text(id.idata.model, sizeof id.idata.model);
        d.desc = text(id.other.desc, sizeof id.other.desc);
        d.artist = text(id.other.artist, sizeof id.other.artist);
        d.iso = id.other.iso_speed;
        d.shutter = id.other.shutter;
        d.aperture = id.other.aperture;
        d.focal = id.other.focal_len;
        d.timestamp = static_cast<std::int64_t>(id.other.timestamp);
        d.shot_order = id.other.shot_order;
        processor->recycle();
    }

    // The meta takes the processed size and the camera colourspace; its B0 tag below is
    // 22.661951065063477 / maximum, so 16383 gives about 0.0013833.
    auto meta = std::make_unique<image::_bitmap_image_meta>(d.width, d.height, camera_colorspace(d));
    // A white level of 0 gives no reference brightness rather than infinity.
    if (d.maximum > 0)
        meta->set_tag("NVS::B0", image::float_to_meta_tag(static_cast<float>(22.661951065063477 /
                                                                              static_cast<double>(d.maximum))));
    if (thumbnail) meta->set_tag("Thumbnail", image::object_to_meta_tag(*thumbnail));

    image::_meta_collection block;
    block.set_tag("Make", text_tag(d.make));
    block.set_tag("Model", text_tag(d.model));
    block.set_tag("ISO Speed", image::float_to_meta_tag(d.iso));
    block.set_tag("Shutter", image::float_to_meta_tag(d.shutter));
    block.set_tag("Aperture", image::float_to_meta_tag(d.aperture));
    block.set_tag("Focal Length", image::float_to_meta_tag(d.focal));
    // Only the timestamp's low 32 bits are kept before it becomes an int tag.
    block.set_tag("Timestamp", image::int_to_meta_tag(static_cast<int>(static_cast<std::uint32_t>(d.timestamp))));
    block.set_tag("Shot Order", image::int_to_meta_tag(static_cast<int>(d.shot_order)));
    block.set_tag("Description", text_tag(d.desc));
    block.set_tag("Artist", text_tag(d.artist));
    // White tones are computed only for three-colour files taken through the library's own
    // development (libraw off).
    if (d.colors == 3 && !libraw_) {
        const _white_tones tones = white_tones(meta->get_colorspace(), d.cam_mul, d.pre_mul);
        block.set_tag("Shot White Tone", image::float_vector_to_meta_tag({tones.shot[0], tones.shot[1]}));
        block.set_tag("Camera White", image::float_vector_to_meta_tag({tones.camera[0], tones.camera[1]}));
    }
    auto& blocks = meta->get_external_map();
    // The block is copied into the map; later ISO updates go to this stored copy through
    // blocks["LibRaw"], not to block.
    blocks["LibRaw"] = block;

    // The parsers below seek this stream directly; the datastream re-seeks before each of its
    // reads, so its private position is unaffected.
    std::istream& in = datastream_->stream();
    // EXIF, the ISO from EXIF, and the ISO of a Nikon maker note.
    try {
        // Each parser starts at offset 0 with error bits cleared, since an earlier parser may have
        // left the stream at its end or failed.
        in.clear();
        in.seekg(0);
        tiff::_tifffile file(in);
        // Raising here skips the whole EXIF step, and no EXIF block is stored.
        if (file.get_ifds().empty()) raise_runtime_error(ZEL_HERE, "No directory");
        const tiff::_ifd& ifd0 = *file.get_ifds().front();
        auto exif = exif::open_exif_ifd(ifd0, file.get_reader());
        image::_meta_collection exif_block;
        exif->read_meta(exif_block, false);
        blocks["EXIF"] = exif_block;
        // Takes the ISO from EXIF only when LibRaw reported none; otherwise LibRaw's value is
        // written back unchanged.
        blocks["LibRaw"].set_tag("ISO Speed", image::float_to_meta_tag(iso_with_exif(d.iso, exif_block, d.iso)));
        // An inner try, so a missing or unreadable maker note keeps the EXIF block and its ISO.
        try {
            const tiff::_tagbase& note = exif::maker_note(*exif);
            const std::string& b = note.as_undefined();
            if (b.size() >= 6 && std::memcmp(b.data(), "Nikon\0", 6) == 0) {
                // The maker note's own TIFF file starts 10 bytes in; only the
                // bytes the file still holds are parsed.
                std::string bytes(b.size(), '\0');
                datastream_->stream().clear();
                // Reading through the datastream moves its position and end flag; make_processor
                // resets both before the next use.
                if (datastream_->seek(static_cast<INT64>(note.offset) + 10, SEEK_SET) == 0) {
                    const int n = datastream_->read(bytes.data(), 1, bytes.size());
                    // A short read shrinks the buffer to the bytes received, and a read of nothing
                    // leaves it empty.
                    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
                    // This Nikon ISO replaces the stored ISO unconditionally, even one that LibRaw
                    // or EXIF reported.
                    blocks["LibRaw"].set_tag("ISO Speed", image::float_to_meta_tag(nikon_iso_from_byte(
                                                              nikon_iso_byte(bytes))));
                }
            }
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
    }

    // The CIFF records of a Canon CRW file.
    try {
        in.clear();
        in.seekg(0);
        // Any failure leaves no CRW block.
        blocks["CRW"] = *crw::read_meta(in);
    } catch (const std::exception&) {
    }

    // The ISO of a Nikon maker note of the second form, when LibRaw has none.
    try {
        in.clear();
        in.seekg(0);
        tiff::_tifffile file(in);
        if (file.get_ifds().empty()) raise_runtime_error(ZEL_HERE, "No directory");
        // 34665 is the TIFF pointer to the EXIF directory, and 37500 below is the EXIF MakerNote
        // tag.
        const std::uint32_t exif_offset = file.get_ifds().front()->get_uint(34665);
        file.get_reader().seek(exif_offset);
        tiff::_ifd exif_ifd(file.get_reader());
        const auto* note = dynamic_cast<const tiff::_tag_undefined*>(&exif_ifd.get_tag(37500));
        if (note == nullptr) raise_runtime_error(ZEL_HERE, "Maker note is not undefined");
        const std::string& b = note->as_undefined();
        // The 7-byte prefix marks this form; its TIFF data starts at byte 10 of the note, and a
        // note of 10 bytes or fewer passes an empty string.
        if (b.size() >= 7 && std::memcmp(b.data(), "Nikon\0\x02", 7) == 0) {
            const int iso = nikon_standard_iso(nikon_iso_byte(b.size() > 10 ? b.substr(10) : std::string()));
            ZEL_ASSERT(iso != 0);
            // Applied only when LibRaw's ISO is within 0.5 of zero; coming last, it overrides the
            // ISO written by the EXIF and first maker-note steps.
            if (std::fabs(d.iso) < 0.5f)
                blocks["LibRaw"].set_tag("ISO Speed", image::float_to_meta_tag(static_cast<float>(iso)));
        }
    } catch (const std::exception&) {
    }
    // The stream is left without error bits for whoever reads it next.
    in.clear();
    return meta;
}

}  // namespace zel::io::raw_input
