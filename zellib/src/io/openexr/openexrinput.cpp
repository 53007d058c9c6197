// Reader of OpenEXR files (scanline or tiled, any compression) through the
// OpenEXR library's RGBA interface, into a float bitmap in linear sRGB. A
// preview stored in the file becomes the "Thumbnail" tag.
#include "io/openexr/openexrinput.h"
#include "io/iobase/finite_samples.h"
#include "io/openexr/openexrhalves.h"
#include "io/openexr/openexrstreams.h"

#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta_tag_object.h>
#include <zel/io/io_itf.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <zel/cmss/converter.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfPreviewImage.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTileDescription.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::io::openexr_input {

namespace {

// The library's message, without the name of our stream, which has none.
[[noreturn]] void raise_openexr_error(const std::exception& e) {
    std::string text = e.what();
    for (const std::string unnamed : {" from image file \"\"", " in image file \"\"", " image file \"\""})
        for (std::size_t at; (at = text.find(unnamed)) != std::string::npos;) text.erase(at, unnamed.size());
    raise_runtime_error_fmt(ZEL_HERE,
                            zel::utils::mformat(zel::utils::translate("zel_io", "OpenEXR input: {0}")) % text);
}

// The bytes from the stream's position to its end; -1 when it cannot seek.
std::int64_t remaining_length(std::istream& in) {
    const auto here = in.tellg();
    if (here < 0) return -1;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.clear();
    in.seekg(here);
    return end < 0 ? -1 : std::int64_t(end - here);
}

// Walks the header's attribute lists the way the OpenEXR library reads them
// and refuses, before the library allocates room for it, a value that would
// reach past the end of the file: a string, vector or unknown value by its
// size field, a preview by its width and height, a chunk count by its offset
// table. The library reads values of fixed-size types and channel lists by
// their content, not by the size field, and the walk follows it there. The
// library checks everything else; the stream is put back where it was.
// What the walk learns of the first part's layout, for the buffers the
// library makes before it reads a pixel. A file that leaves out the data
// window or the compression gets the library's defaults: 64 x 64 pixels, ZIP.
struct _layout {
    std::int32_t x_min = 0, y_min = 0, x_max = 63, y_max = 63;
    int compression = Imf::ZIP_COMPRESSION;
    bool tiled = false;
    std::uint32_t tile_x = 0, tile_y = 0;
    std::int64_t pixel_bytes = 0;   // all channels of one pixel, each at full resolution
    double stored_pixel_bytes = 0;  // the same with each channel's sampling
};

class _attribute_walk {
public:
    _attribute_walk(std::istream& in, std::int64_t length, _layout& layout)
        : in_(in), length_(length), layout_(layout) {}

    void run() {
        char head[8];
        if (!take(head, 8)) return;
        const bool multipart = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
        std::string name, type;
        for (;;) {
            bool any = false;
            while (text(name) && !name.empty()) {
                any = true;
                std::int32_t size = 0;
                if (!text(type) || !number(size)) return;
                if (!value(name, type, size)) return;
            }
            // A multi-part file has one list a part, closed by an empty one.
            if (!multipart || !any || !in_) return;
            first_part_ = false;
        }
    }

private:
    [[noreturn]] static void refuse(const char* what) {
        raise_runtime_error_str(ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "OpenEXR input: {0}")) %
                                              zel::utils::translate("zel_io", what));
    }
    bool take(void* data, std::int64_t n) {
        if (!in_.read(static_cast<char*>(data), n)) return false;
        pos_ += n;
        return true;
    }
    bool skip(std::int64_t n) {
        if (n > length_ - pos_) return false;
        in_.seekg(n, std::ios::cur);
        pos_ += n;
        return bool(in_);
    }
    bool number(std::int32_t& v) {
        unsigned char b[4];
        if (!take(b, 4)) return false;
        v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                         std::uint32_t(b[3]) << 24);
        return true;
    }
    bool text(std::string& t) {
        t.clear();
        for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
            ++pos_;
            if (c == 0) return true;
            if (t.size() >= 255) return false;
            t.push_back(static_cast<char>(c));
        }
        return false;
    }
    // Bytes the library reads for a value of a fixed-size type; -1 for the
    // types it reads by their size field.
    static int fixed_size(const std::string& type) {
        static const std::pair<const char*, int> table[] = {
            {"box2i", 16},       {"box2f", 16}, {"int", 4},       {"float", 4},    {"double", 8},
            {"v2i", 8},          {"v2f", 8},    {"v2d", 16},      {"v3i", 12},     {"v3f", 12},
            {"v3d", 24},         {"m33f", 36},  {"m33d", 72},     {"m44f", 64},    {"m44d", 128},
            {"compression", 1},  {"lineOrder", 1}, {"envmap", 1}, {"deepImageState", 1},
            {"tiledesc", 9},     {"chromaticities", 32}, {"keycode", 28}, {"timecode", 8}, {"rational", 8},
        };
        for (const auto& [name, size] : table)
            if (type == name) return size;
        return -1;
    }
    bool value(const std::string& name, const std::string& type, std::int32_t size) {
        if (type == "chlist") {
            // Entries of a name and 16 bytes (the pixel type first), up to an
            // empty name.
            std::string channel;
            while (text(channel) && !channel.empty()) {
                std::int32_t pixel_type = 0;
                std::int32_t x_sampling = 1, y_sampling = 1;
                if (!number(pixel_type) || !skip(4) || !number(x_sampling) || !number(y_sampling)) return false;
                if (first_part_ && name == "channels") {
                    const int bytes = pixel_type == 1 ? 2 : 4;
                    layout_.pixel_bytes += bytes;
                    layout_.stored_pixel_bytes +=
                        double(bytes) / (double(std::max(x_sampling, 1)) * double(std::max(y_sampling, 1)));
                }
            }
            return bool(in_);
        }
        if (first_part_ && name == "dataWindow" && type == "box2i") {
            std::int32_t v[4];
            for (auto& x : v)
                if (!number(x)) return false;
            layout_.x_min = v[0];
            layout_.y_min = v[1];
            layout_.x_max = v[2];
            layout_.y_max = v[3];
            return true;
        }
        if (first_part_ && name == "compression" && type == "compression") {
            unsigned char c = 0;
            if (!take(&c, 1)) return false;
            layout_.compression = c;
            return true;
        }
        if (first_part_ && name == "tiles" && type == "tiledesc") {
            std::int32_t x = 0, y = 0;
            unsigned char mode = 0;
            if (!number(x) || !number(y) || !take(&mode, 1)) return false;
            layout_.tiled = true;
            layout_.tile_x = static_cast<std::uint32_t>(x);
            layout_.tile_y = static_cast<std::uint32_t>(y);
            return true;
        }
        if (type == "preview") {
            std::int32_t w = 0, h = 0;
            if (!number(w) || !number(h)) return false;
            const std::uint64_t pixels = std::uint64_t(std::uint32_t(w)) * std::uint32_t(h);
            if (pixels > std::uint64_t(length_ - pos_) / 4) refuse("Preview exceeds file size");
            return skip(std::int64_t(pixels) * 4);
        }
        if (name == "chunkCount" && type == "int") {
            std::int32_t count = 0;
            if (!number(count)) return false;
            if (count < 0 || std::int64_t(count) * 8 > length_) refuse("Chunk count exceeds file size");
            return true;
        }
        if (const int fixed = fixed_size(type); fixed >= 0) return skip(fixed);
        if (size < 0 || size > length_ - pos_) refuse("Attribute exceeds file size");
        return skip(size);
    }

    std::istream& in_;
    std::int64_t length_;
    _layout& layout_;
    std::int64_t pos_ = 0;
    bool first_part_ = true;
};

// Scan lines per chunk of a scan-line file, for a compression code as the
// header stores it; an unknown method (the library refuses it) counts as the
// largest, which asks the least of the file.
int lines_per_chunk_of(int c) {
    switch (c) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION:
        return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    default:
        return 256;
    }
}

// The fewest bytes a file with that header and data window can take: every
// chunk of the full-resolution image has an 8-byte entry in the offset table
// and a chunk header of its own (scan-line chunks 8 bytes, tiles 20).
std::int64_t least_data_bytes(const Imf::Header& header, std::int64_t w, std::int64_t h) {
    if (header.hasTileDescription()) {
        const Imf::TileDescription& t = header.tileDescription();
        const std::int64_t tw = std::max<std::int64_t>(1, t.xSize), th = std::max<std::int64_t>(1, t.ySize);
        return ((w + tw - 1) / tw) * ((h + th - 1) / th) * (8 + 20);
    }
    const std::int64_t lines = lines_per_chunk_of(header.compression());
    return ((h + lines - 1) / lines) * (8 + 8);
}

// The most a chunk of that compression can shrink its pixels by: a run of
// 128 equal bytes in two (RLE), deflate's limit (the ZIP family, PXR24), a
// flat 4x4 block of halves in 3 bytes (B44); PIZ and DWA, whose stages add
// up, get the most room.
std::int64_t largest_ratio(int compression) {
    switch (compression) {
    case Imf::NO_COMPRESSION: return 1;
    case Imf::RLE_COMPRESSION: return 64;
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION: return 11;
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION: return 1032;
    default: return 4096;
    }
}

// Before the library's input file is made: it sizes a buffer for one chunk
// (a block of scan lines, or a tile) of every channel, for each of its
// workers and several times over inside the compressors, from the header
// alone. A chunk above a few megabytes must be one the file can hold at the
// method's best compression; returns the number of workers to give the
// library so that its chunk buffers stay within a few hundred megabytes.
int check_chunk_buffers(std::istream& in, std::int64_t length) {
    const int workers = Imf::globalThreadCount();
    const auto start = in.tellg();
    if (start < 0 || length < 8) return workers;
    _layout layout;
    _attribute_walk(in, length, layout).run();
    in.clear();
    in.seekg(start);
    const std::int64_t w = std::int64_t(layout.x_max) - layout.x_min + 1;
    const std::int64_t h = std::int64_t(layout.y_max) - layout.y_min + 1;
    if (w <= 0 || h <= 0)
        raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "OpenEXR input: Invalid data window"));
    image::check_image_size(w, h);
    std::int64_t pixels = w * lines_per_chunk_of(layout.compression);
    if (layout.tiled) {
        // Tiles larger than the limits are refused; the library sizes its
        // buffers by the full tile even where the data window is smaller.
        if (layout.tile_x == 0 || layout.tile_y == 0 || layout.tile_x > image::MAX_IMAGE_SIDE ||
            layout.tile_y > image::MAX_IMAGE_SIDE)
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "OpenEXR input: Invalid tile size"));
        pixels = std::int64_t(layout.tile_x) * std::int64_t(layout.tile_y);
    }
    // Where the method's best compression is certain, the whole image must
    // fit the file at that rate: such a file that lacks its pixels is refused
    // instead of read as black.
    const int c = layout.compression;
    if (c == Imf::NO_COMPRESSION || c == Imf::RLE_COMPRESSION || c == Imf::ZIPS_COMPRESSION || c == Imf::ZIP_COMPRESSION) {
        const double stored = double(w) * double(h) * layout.stored_pixel_bytes;
        if (stored / double(largest_ratio(c)) > double(length))
            raise_runtime_error_str(ZEL_HERE,
                                    zel::utils::translate("zel_io", "OpenEXR input: Data window exceeds file size"));
    }
    const std::int64_t chunk = pixels * std::max<std::int64_t>(layout.pixel_bytes, 1);
    constexpr std::int64_t small_chunk = std::int64_t(16) << 20;
    if (chunk > small_chunk && chunk / largest_ratio(layout.compression) > length)
        raise_runtime_error_str(
            ZEL_HERE, zel::utils::translate("zel_io", layout.tiled ? "OpenEXR input: Tile size exceeds file size"
                                                                   : "OpenEXR input: Data window exceeds file size"));
    // The library keeps two chunk buffers a worker, each with its compressor's
    // room of about twice the chunk.
    constexpr std::int64_t all_buffers = std::int64_t(512) << 20;
    const std::int64_t fitting = all_buffers / (6 * std::max<std::int64_t>(chunk, 1));
    return static_cast<int>(std::min<std::int64_t>(workers, fitting));
}

// The stream adapter with the file opened on it and the file's data window.
class _openexr_source {
public:
    explicit _openexr_source(std::istream& in)
        : in_(in),
          start_(in.tellg()),
          length_(remaining_length(in)),
          stream_(in),
          workers_((openexr::prepare_openexr(), check_chunk_buffers(in, length_))),
          file_(stream_, workers_) {
        const Imath::Box2i& dw = file_.dataWindow();
        const std::int64_t w = std::int64_t(dw.max.x) - dw.min.x + 1;
        const std::int64_t h = std::int64_t(dw.max.y) - dw.min.y + 1;
        if (w <= 0 || h <= 0)
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "OpenEXR input: Invalid data window"));
        image::check_image_size(w, h);
        // A header may promise far more chunks than the file holds; such a
        // file is refused before anything the size of the image is made.
        if (length_ >= 0 && least_data_bytes(file_.header(), w, h) > length_)
            raise_runtime_error_str(ZEL_HERE,
                                    zel::utils::translate("zel_io", "OpenEXR input: Data window exceeds file size"));
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        x_min = dw.min.x;
        y_min = dw.min.y;
    }
    Imf::RgbaInputFile& file() { return file_; }

    // Whether the pixels can be decoded as floats straight into the planes of
    // a working image with the values the RGBA interface gives: R, G and B
    // (any of them may be missing) stored as halves or floats at full
    // resolution, no luminance/chroma channels, and a file long enough for
    // the whole raster at the method's best compression (at 64:1 for the
    // methods without a firm bound), so that the planes are made only for
    // pixels the file can hold. Other files take the RGBA road.
    bool planes_road() const {
        if (start_ < 0 || length_ < 0) return false;
        const Imf::Header& header = file_.header();
        const Imf::ChannelList& channels = header.channels();
        for (const char* name : {"Y", "RY", "BY"})
            if (channels.findChannel(name)) return false;
        for (const char* name : {"R", "G", "B"})
            if (const Imf::Channel* c = channels.findChannel(name))
                if ((c->type != Imf::HALF && c->type != Imf::FLOAT) || c->xSampling != 1 || c->ySampling != 1)
                    return false;
        double pixel_bytes = 0;
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            const Imf::Channel& c = it.channel();
            const double bytes = c.type == Imf::HALF ? 2.0 : 4.0;
            pixel_bytes += bytes / (double(std::max(c.xSampling, 1)) * double(std::max(c.ySampling, 1)));
        }
        const int c = header.compression();
        const bool bounded = c == Imf::NO_COMPRESSION || c == Imf::RLE_COMPRESSION ||
                             c == Imf::ZIPS_COMPRESSION || c == Imf::ZIP_COMPRESSION;
        const double ratio = bounded ? double(largest_ratio(c)) : 64.0;
        return double(width) * double(height) * pixel_bytes / ratio <= double(length_);
    }
    // The whole file opened again through the library's general interface
    // (the RGBA interface above is not used after it).
    std::unique_ptr<Imf::InputFile> reopen() {
        in_.clear();
        in_.seekg(start_);
        return std::make_unique<Imf::InputFile>(stream_, workers_);
    }
    // Whether channel `name` is stored as floats (rounded to halves by the
    // RGBA interface).
    bool stored_as_float(const char* name) const {
        const Imf::Channel* c = file_.header().channels().findChannel(name);
        return c && c->type == Imf::FLOAT;
    }

    int width = 0, height = 0, x_min = 0, y_min = 0;

private:
    std::istream& in_;
    std::streampos start_;
    std::int64_t length_;
    openexr::_stdistream stream_;
    int workers_;
    Imf::RgbaInputFile file_;
};

class _openexr_meta : public image::_bitmap_image_meta {
public:
    explicit _openexr_meta(_openexr_source& source)
        : image::_bitmap_image_meta(source.width, source.height, color::make_colorspace_sRGB(false)) {
        const Imf::Header& header = source.file().header();
        if (!header.hasPreviewImage()) return;
        const Imf::PreviewImage& preview = header.previewImage();
        const int pw = static_cast<int>(preview.width()), ph = static_cast<int>(preview.height());
        if (pw <= 0 || ph <= 0) return;
        image::check_image_size(pw, ph);
        auto meta = std::make_unique<image::_bitmap_image_meta>(pw, ph, color::make_colorspace_sRGB(true));
        image::_bitmap_image_uint8 bitmap(std::move(meta));
        unsigned char* out = bitmap.get_buffer().data();
        const Imf::PreviewRgba* in = preview.pixels();
        for (std::size_t k = 0; k < std::size_t(pw) * std::size_t(ph); ++k) {
            out[3 * k] = in[k].r;
            out[3 * k + 1] = in[k].g;
            out[3 * k + 2] = in[k].b;
        }
        const auto thumb = thumbnail_from_bitmap(bitmap);
        set_tag("Thumbnail", image::object_to_meta_tag(*thumb));
    }
};

// The pixels, read whole at construction as four halves a pixel; rows are
// served as three floats (alpha unused). The raster is made in blocks of rows
// as the file delivers them, so memory follows the data actually decoded: a
// header that promises more than the file holds fails at its first missing
// chunk, having made at most one block more than the rows already read.
class _input_openexr_image : public image::_generic_image, public image::_bitmap_image_source {
public:
    _input_openexr_image(std::unique_ptr<image::_generic_image_meta> meta, _openexr_source& source,
                         _task_controller& controller)
        : image::_generic_image(std::move(meta), image::IMGTYPE_BITMAP), width_(source.width) {
        // The first block holds about 4 Mpx in whole chunks of up to 32 rows
        // where the width allows: large enough for OpenEXR to decode many
        // chunks at once on all its workers, small enough to bound what a
        // lying header costs. Each later block is as large as all the rows
        // read before it (at least the first block), so a large image takes a
        // few library calls, each of which waits for its last chunk.
        constexpr std::int64_t block_pixels = std::int64_t(1) << 22;
        std::int64_t rows = std::max<std::int64_t>(1, block_pixels / width_);
        if (rows >= 32) rows -= rows % 32;
        const int first_rows = static_cast<int>(std::min<std::int64_t>(rows, source.height));
        Imf::RgbaInputFile& file = source.file();
        _task_progress_counter counter(controller, source.height);
        for (int i = 0; i < source.height;) {
            const int n = std::min(std::max(first_rows, i), source.height - i);
            auto& block = blocks_.emplace_back(std::size_t(width_) * std::size_t(n));
            const std::ptrdiff_t origin = std::ptrdiff_t(source.y_min + i) * width_ + source.x_min;
            file.setFrameBuffer(block.data() - origin, 1, std::size_t(width_));
            file.readPixels(source.y_min + i, source.y_min + i + n - 1);
            for (int k = 0; k < n; ++k) {
                rows_.push_back(block.data() + std::size_t(k) * std::size_t(width_));
                counter.step();
            }
            i += n;
        }
    }

    void read_scan(int row, image::_float_row& buffer) const override {
        const Imf::Rgba* in = rows_[std::size_t(row)];
        float* out = buffer.data();
        for (int x = 0; x < width_; ++x) {
            out[3 * x] = io::detail::finite_read_sample(in[x].r);
            out[3 * x + 1] = io::detail::finite_read_sample(in[x].g);
            out[3 * x + 2] = io::detail::finite_read_sample(in[x].b);
        }
    }
    bool is_float() const override { return true; }

private:
    int width_;
    std::vector<std::vector<Imf::Rgba>> blocks_;
    // The first pixel of every row.
    std::vector<const Imf::Rgba*> rows_;
};

// A float as the RGBA interface stores it: rounded to a half, values beyond
// the largest half infinite.
inline float through_half(float v) {
    if (v > HALF_MAX) return std::numeric_limits<float>::infinity();
    if (v < -HALF_MAX) return -std::numeric_limits<float>::infinity();
    return float(half(v));
}

// The working image of a file on the planes road: R, G and B decoded as
// floats into the B, e and f planes in blocks of rows (progress 0..0.5), then
// converted in place (0.5..1) with the samples the RGBA road gives: floats
// rounded to halves, each made finite. A header that promises more than the
// file holds fails at its first missing chunk; the planes' pages are touched
// only by the rows decoded.
std::unique_ptr<image::_internal_image> read_into_planes(_openexr_source& source,
                                                         std::unique_ptr<image::_generic_image_meta> meta,
                                                         _task_controller& controller) {
    const int width = source.width, height = source.height;
    auto image = std::make_unique<image::_internal_image>(
        std::make_unique<image::_internal_image_meta>(width, height, -1.0f), uninitialised);
    std::unique_ptr<Imf::InputFile> file = source.reopen();
    const bool rounded[3] = {source.stored_as_float("R"), source.stored_as_float("G"), source.stored_as_float("B")};
    const bool halves = !rounded[0] && !rounded[1] && !rounded[2];
    _channel<float>* planes[3] = {&image->get_channel_B(), &image->get_channel_e(), &image->get_channel_f()};
    static const char* const names[3] = {"R", "G", "B"};
    // Blocks as the RGBA road reads them: about 4 Mpx first, then as
    // large as all rows before, so a large image takes a few calls.
    constexpr std::int64_t block_pixels = std::int64_t(1) << 22;
    std::int64_t block_rows = std::max<std::int64_t>(1, block_pixels / width);
    if (block_rows >= 32) block_rows -= block_rows % 32;
    const int first_rows = static_cast<int>(std::min<std::int64_t>(block_rows, height));
    {
        _task_controller_scaled decoding(controller, 0.0f, 0.5f);
        _task_progress_counter counter(decoding, height);
        Imf::FrameBuffer frame;
        if (halves) {
            // Halves are decoded as they are stored, a block of rows at a
            // time into one buffer, and turned into the planes' floats on
            // the worker threads (with the processor's half conversion where
            // present): the same values as the library's own conversion, in
            // a fraction of its time. Blocks stay at the first one's size.
            std::vector<std::uint16_t> buffer(3 * std::size_t(first_rows) * std::size_t(width));
            for (int i = 0; i < height;) {
                const int n = std::min(first_rows, height - i);
                const std::ptrdiff_t origin = std::ptrdiff_t(source.y_min + i) * width + source.x_min;
                Imf::FrameBuffer block;
                for (int c = 0; c < 3; ++c) {
                    std::uint16_t* base = buffer.data() + std::size_t(c) * std::size_t(first_rows) * width;
                    char* at = reinterpret_cast<char*>(base) - origin * std::ptrdiff_t(sizeof(std::uint16_t));
                    block.insert(names[c], Imf::Slice(Imf::HALF, at, sizeof(std::uint16_t),
                                                      sizeof(std::uint16_t) * std::size_t(width), 1, 1, 0.0));
                }
                file->setFrameBuffer(block);
                file->readPixels(source.y_min + i, source.y_min + i + n - 1);
                threads::parallel_for(0, n, [&, i](int first, int last) {
                    for (int k = first; k < last; ++k) {
                        for (int c = 0; c < 3; ++c) {
                            const std::uint16_t* row = buffer.data() +
                                                       (std::size_t(c) * std::size_t(first_rows) + std::size_t(k)) * width;
                            openexr::halves_to_read_floats(row, (*planes[c])[i + k], width);
                        }
                        counter.step();
                    }
                });
                i += n;
            }
        } else {
            const std::ptrdiff_t origin = std::ptrdiff_t(source.y_min) * width + source.x_min;
            for (int c = 0; c < 3; ++c) {
                char* base = reinterpret_cast<char*>(planes[c]->data()) - origin * std::ptrdiff_t(sizeof(float));
                frame.insert(names[c], Imf::Slice(Imf::FLOAT, base, sizeof(float), sizeof(float) * std::size_t(width),
                                                  1, 1, 0.0));
            }
            file->setFrameBuffer(frame);
            for (int i = 0; i < height;) {
                const int n = std::min(std::max(first_rows, i), height - i);
                file->readPixels(source.y_min + i, source.y_min + i + n - 1);
                for (int k = 0; k < n; ++k) counter.step();
                i += n;
            }
        }
    }
    file.reset();
    // Floats stored in the file are rounded to halves, as the RGBA road
    // gives them; every sample is made finite (halves were on the way in).
    const auto prepare = [&](int row) {
        for (int c = 0; c < 3; ++c) {
            float* p = (*planes[c])[row];
            if (rounded[c])
                for (int x = 0; x < width; ++x) p[x] = through_half(p[x]);
            io::detail::make_read_samples_finite(p, std::size_t(width));
        }
    };
    _task_controller_scaled converting(controller, 0.5f, 1.0f);
    cmss::convert_planes_in_place(*image, *meta, converting, 0,
                                  halves ? std::function<void(int)>() : std::function<void(int)>(prepare));
    return image;
}

class _input_openexr_file : public _input_file_itf {
public:
    explicit _input_openexr_file(std::istream& in) : source_(in) {}
    std::string format_key() const override { return "exr"; }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        try {
            return std::make_unique<_openexr_meta>(source_);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }

    std::unique_ptr<image::_internal_image> create_working_image(_task_controller& controller) override {
        if (!source_.planes_road()) return nullptr;
        auto meta = create_meta();
        try {
            return read_into_planes(source_, std::move(meta), controller);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        auto meta = create_meta();
        try {
            return std::make_unique<_input_openexr_image>(std::move(meta), source_, controller);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }

private:
    _openexr_source source_;
};

class _input_openexr_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        return _config_node("exr", zel::utils::translate("zel_io", "OpenEXR input driver"), {});
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        try {
            return std::make_unique<_input_openexr_file>(in);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }
    bool recognises(std::istream& in) const override { return read_signature(in, 4) == std::string("v/1\x01", 4); }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_openexr_factory>();
}

}  // namespace zel::io::openexr_input
