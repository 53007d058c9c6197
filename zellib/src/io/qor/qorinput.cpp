// Reader of Qor files. Opening parses the TIFF structure, the thumbnail and
// the header of the payload and checks every size the file states before
// anything is allocated from it; the payload itself is read, CRC-checked and
// decompressed only when the image is asked for.
#include <zel/io/qor/qor_input.h>

#include "io/iobase/tiff/tiff_errors.h"

#include <zel/color/colorspace.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/iQor/iqor_decompressor.h>
#include <zel/iQor/sqor_decompressor.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_object.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace zel::io::qor_input {

using tiff::_ifd;
using tiff::_ifdlist;
using tiff::_tag_uint;
using tiff::_tiff_reader;

namespace {

// The first directory's tag whose sub-directories hold the payload; recognises() also looks for
// it.
constexpr std::uint32_t kSubIfdTag = 32790;
// Versions are four-byte strings compared byte by byte in version_accepted; these are the highest
// format and codec versions accepted.
constexpr const char* kNewestFormat = "0100";
constexpr const char* kNewestCodec = "0204";
// The format version that selects the legacy decompressor and the legacy size checks.
constexpr const char* kLegacyFormat = "0004";

// The one value of a float tag (the TIFF layer's errors otherwise).
float first_float(const _ifd& dir, std::uint32_t id) {
    // Only the first value is used; any further values are ignored.
    const std::vector<double>& values = dir.get_tag(id).as_float();
    if (values.empty()) tiff::detail::raise_tiff("Tag has multiple values");
    return static_cast<float>(values.front());
}

// The offsets and byte-counts tags of a strip pair, checked: both unsigned,
// at least one strip, every strip inside the file. Returns the first strip's
// length.
std::uint32_t check_strip_pair(_tiff_reader& reader, const _ifd& dir, std::uint32_t offsets_tag,
                               std::uint32_t byte_counts_tag, const _tag_uint*& offsets, const _tag_uint*& counts) {
    // dynamic_cast rejects tags stored as a non-unsigned TIFF type before any offset is trusted.
    offsets = dynamic_cast<const _tag_uint*>(&dir.get_tag(offsets_tag));
    if (!offsets) raise_qor_input_error("bad offset tag");
    counts = dynamic_cast<const _tag_uint*>(&dir.get_tag(byte_counts_tag));
    if (!counts) raise_qor_input_error("bad length tag");
    const auto& where = offsets->as_unsigned();
    const auto& sizes = counts->as_unsigned();
    if (where.size() != sizes.size()) tiff::detail::raise_tiff("StripOffsets and StripByteCount length mismatch");
    if (where.empty()) raise_qor_input_error("empty data strip");
    // Every strip must lie inside the file before anything is read or sized from it.
    for (std::size_t i = 0; i < where.size(); ++i) reader.check_range(where[i], sizes[i]);
    return sizes.front();
}

// Computes zlib's CRC-32 over the whole string. zlib takes lengths as uInt, so the data goes in
// pieces of at most 2^30 bytes; 2.5 GiB goes as 1, 1 and 0.5 GiB and gives the same value as a
// single call.
std::uint32_t qor_input_crc(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

// One block of the payload: its bytes when reading payload, else only its
// strip pair checked; the length of its first strip either way.
std::uint64_t take_block(_tiff_reader& reader, const _ifd& dir, std::uint32_t offsets_tag,
                         std::uint32_t byte_counts_tag, std::uint32_t crc_tag, bool read_payload,
                         std::string& bytes) {
    // With the payload, the returned length is that of the bytes actually read and CRC-checked.
    if (read_payload) {
        bytes = read_stream(reader, dir, offsets_tag, byte_counts_tag, crc_tag);
        return bytes.size();
    }
    const _tag_uint* offsets;
    const _tag_uint* counts;
    return check_strip_pair(reader, dir, offsets_tag, byte_counts_tag, offsets, counts);
}

// Fills the background record from one directory: three float scales, then the two code-length
// blocks and the miniature, one progress step each. Only the miniature's length is handed back,
// for the size checks.
void read_background(_tiff_reader& reader, const _ifd& b, bool read_payload, _task_controller& progress,
                     iQor::_background_record& bg, std::uint64_t& miniature_length) {
    bg.Blin = first_float(b, 34020);
    bg.brightness_scale = first_float(b, 34040);
    bg.chroma_scale = first_float(b, 34050);
    _task_progress_counter steps(progress, 3);
    take_block(reader, b, 35010, 35020, 35030, read_payload, bg.codelen_B);
    steps.step();
    take_block(reader, b, 36010, 36020, 36030, read_payload, bg.codelen_C);
    // TIFF ImageWidth and ImageLength, which here give the miniature's size.
    const std::uint32_t mw = b.get_uint(256), mh = b.get_uint(257);
    // Sizes past the int32 range become negative and fail the codec's check.
    bg.i32MiniatureWidth = static_cast<std::int32_t>(mw);
    bg.i32MiniatureHeight = static_cast<std::int32_t>(mh);
    steps.step();
    miniature_length = take_block(reader, b, 37010, 37020, 37030, read_payload, bg.miniature);
    steps.step();
}

// Builds one compressed tile per directory in [first, last). Lengths are kept parallel to tiles so
// check_payload_sizes can pair them by index; both outputs are cleared first.
void read_tiles(_tiff_reader& reader, _ifdlist::const_iterator first, _ifdlist::const_iterator last,
                bool read_payload, _task_controller& progress, std::vector<iQor::_compressed_tile>& tiles,
                std::vector<std::uint64_t>& lengths) {
    tiles.clear();
    lengths.clear();
    _task_progress_counter steps(progress, static_cast<std::int64_t>(last - first));
    for (auto it = first; it != last; ++it) {
        const _ifd& t = **it;
        iQor::_compressed_tile tile;
        tile.width = static_cast<std::int32_t>(t.get_uint(256));
        tile.height = static_cast<std::int32_t>(t.get_uint(257));
        lengths.push_back(take_block(reader, t, 38000, 38010, 38020, read_payload, tile.bytes));
        tiles.push_back(std::move(tile));
        steps.step();
    }
}

// What the codec will ask of the record, checked on the sizes alone.
void check_payload_sizes(const iQor::_decompressor_itf& record, bool legacy, std::uint64_t miniature_length,
                         const std::vector<std::uint64_t>& tile_lengths) {
    // Legacy and current payloads are checked by different codec functions, and the legacy branch
    // returns after its own checks.
    if (legacy) {
        // The legacy payload's own scales become the image's B0 and divisors.
        const iQor::_background_record& bg = record.background;
        if (!image::is_valid_B0(bg.Blin)) raise_qor_input_error("reference brightness is not a positive number");
        if (!(std::isfinite(bg.brightness_scale) && bg.brightness_scale > 0.f) ||
            !(std::isfinite(bg.chroma_scale) && bg.chroma_scale > 0.f))
            raise_qor_input_error("scale factors are not positive numbers");
        // The legacy codec states what it expects as assertions; a payload of
        // another layout under the "0004" version is a broken file.
        try {
            // The checks the codec would assert run before decoding, and a failure becomes a file
            // error instead of a logic failure.
            iQor::check_legacy_record_sizes(record, miniature_length);
        } catch (const _nvserror_logic&) {
            raise_qor_input_error("payload does not match the file format version");
        }
        return;
    }
    // The codec states the number of tiles it expects as an assertion; a file
    // with another number is a broken file.
    try {
        iQor::check_record_sizes(record, miniature_length);
    } catch (const _nvserror_logic&) {
        raise_qor_input_error("tile count does not match the image size");
    }
    // Every sample of the three planes takes at least one bit of its tile,
    // which holds whole 32-bit words: a shorter tile cannot decode.
    for (std::size_t i = 0; i < record.tiles.size(); ++i) {
        // 64-bit product, so the three planes of a large tile cannot overflow the count.
        const std::uint64_t samples =
            std::uint64_t(record.tiles[i].width) * std::uint64_t(record.tiles[i].height) * 3u;
        // For a 64 x 64 tile, 12288 samples need 384 words, so a tile under 1536 bytes is
        // rejected. When the payload is not read, the length checked is that of the tile's first
        // strip.
        if (tile_lengths[i] < (samples + 31) / 32 * 4)
            raise_runtime_error_with_details(ZEL_HERE, "File read error", "Tile data did not match its codes");
    }
}

}  // namespace

// Raises a runtime error with a fixed translated summary and the translated reason as details;
// each reason passed here is itself a translation key.
void raise_qor_input_error(const std::string& reason) {
    raise_runtime_error_fmt3(ZEL_HERE,
                             zel::utils::mformat(zel::utils::translate("zel_io", "Broken or unsupported Qor file")),
                             (zel::utils::mformat(zel::utils::translate("zel_io", "Qor input: {0}")) %
                              zel::utils::translate("zel_io", reason.c_str()))
                                 .str());
}

// Accepts exactly four bytes not above newest in byte order. With newest "0100", both "0004" and
// "0100" pass, "0101" fails, and "100" fails on its length.
bool version_accepted(const std::string& text, const char* newest) {
    return text.size() == 4 && std::memcmp(text.data(), newest, 4) <= 0;
}

// Compares the zlib CRC-32 of the bytes with the value stored in the directory.
void check_crc(const std::string& bytes, std::uint32_t stored) {
    if (qor_input_crc(bytes) != stored) raise_qor_input_error("CRC mismatch");
}

// Reads the first directory's single uncompressed 8-bit RGB strip into an sRGB bitmap. Nothing is
// allocated until every layout field, the size, the strip's position and the image limits have
// passed.
std::unique_ptr<image::_bitmap_image_uint8> read_thumbnail(_tiff_reader& reader, const _ifd& d0) {
    const std::uint32_t width = d0.get_uint(256);
    const std::uint32_t height = d0.get_uint(257);
    // Standard TIFF photometric, compression, bits-per-sample, orientation and planar tags.
    // Compression, orientation and planar configuration are read with a fallback of 1.
    if (d0.get_uint(262) != 2) raise_qor_input_error("unsupported thumbnail PhotometricInterpretation");
    if (d0.get_uint(259, 1) != 1) raise_qor_input_error("unsupported thumbnail Compression");
    const auto& bits = d0.get_tag(258).as_unsigned();
    if (bits.size() != 3) raise_qor_input_error("only 3-color thumbnails are supported");
    if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8) raise_qor_input_error("unsupported thumbnail color depth");
    if (d0.get_uint(274, 1) != 1) raise_qor_input_error("unsupported thumbnail orientation");
    if (d0.get_uint(284, 1) != 1) raise_qor_input_error("unsupported thumbnail PlanarConfiguration");
    const auto& offsets = d0.get_tag(273).as_unsigned();
    if (offsets.size() != 1) raise_qor_input_error("only one-strip thumbnails are supported");
    // 64-bit: a forged width and height must not wrap around to the count.
    const std::uint64_t size = std::uint64_t(width) * std::uint64_t(height) * 3u;
    // StripByteCounts must equal width x height x 3 exactly.
    if (width == 0 || height == 0 || d0.get_uint(279) != size) raise_qor_input_error("bad thumbnail raster size");
    const std::uint32_t offset = offsets.front();
    // The subtraction runs only after offset has been checked, so it cannot underflow: length
    // 1000, offset 900 and size 200 fails because 200 > 100.
    if (offset > reader.length() || size > reader.length() - offset) raise_qor_input_error("error reading file data");
    image::check_image_size(width, height);

    auto meta = std::make_unique<image::_bitmap_image_meta>(static_cast<int>(width), static_cast<int>(height),
                                                            color::make_colorspace_sRGB(true));
    auto bitmap = std::make_unique<image::_bitmap_image_uint8>(std::move(meta));
    try {
        // The read is charged to the reader's budget before seeking; a failure from the budget,
        // the seek or the read becomes a Qor error.
        reader.charge(size);
        reader.seek(offset);
        reader.read_int8_array(bitmap->get_buffer().data(), static_cast<std::size_t>(size));
    } catch (const _nvserror_runtime&) {
        raise_qor_input_error("error reading file data");
    }
    return bitmap;
}

// Takes the image size, both version strings and two optional fields from the header directory;
// missing XML becomes empty and a missing precision becomes 0.
iQor::_header_record read_qor_header(const _ifd& h) {
    iQor::_header_record header;
    const std::uint32_t width = h.get_uint(256), height = h.get_uint(257);
    // The limits before the sizes become int32; a size of 0 is left to the
    // codec's check ("File read error").
    image::check_image_size(width, height);
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    // The format version is kept as raw bytes and compared with version_accepted.
    header.format_version = h.get_tag(32800).as_undefined();
    if (!version_accepted(header.format_version, kNewestFormat)) raise_qor_input_error("unsupported file format version");
    header.qor_version = h.get_tag(32810).as_undefined();
    if (!version_accepted(header.qor_version, kNewestCodec)) raise_qor_input_error("unsupported Qor version");
    try {
        header.meta_xml = h.get_tag(32820).as_undefined();
    } catch (const _nvserror_runtime&) {
        header.meta_xml.clear();
    }
    // A tag that is absent or has no value gives precision 0.
    try {
        const auto& values = h.get_tag(32830).as_float();
        header.precision = values.empty() ? 0.f : static_cast<float>(values.front());
    } catch (const _nvserror_runtime&) {
        header.precision = 0.f;
    }
    return header;
}

// Checks the strip pair, reads the strips, then verifies the CRC before the bytes are returned, so
// a strip with the wrong CRC is never returned.
std::string read_stream(_tiff_reader& reader, const _ifd& directory, std::uint32_t offsets_tag,
                        std::uint32_t byte_counts_tag, std::uint32_t crc_tag) {
    const _tag_uint* offsets;
    const _tag_uint* counts;
    check_strip_pair(reader, directory, offsets_tag, byte_counts_tag, offsets, counts);
    // The strip reader takes the tags it fills when writing; reading leaves them as they are.
    tiff::_tag_striped_data strips(reader, const_cast<_tag_uint*>(offsets), const_cast<_tag_uint*>(counts));
    std::string& bytes = strips.as_string().front();
    check_crc(bytes, directory.get_uint(crc_tag));
    // Moves out of the strip reader's storage, which is destroyed on return.
    return std::move(bytes);
}

// Directory 0 of the list is the header, 1 the background and each later one a tile. The format
// version alone picks the legacy or the current decompressor. The constructor below calls this
// without the payload to check sizes; create_image calls it with the payload.
std::unique_ptr<iQor::_decompressor_itf> make_decompressor(_tiff_reader& reader, const _ifdlist& list,
                                                           bool read_payload, _task_controller& progress) {
    if (list.size() < 2) raise_qor_input_error("background directory not present");
    iQor::_header_record header = read_qor_header(*list[0]);
    const bool legacy = header.format_version == kLegacyFormat;
    std::unique_ptr<iQor::_decompressor_itf> decompressor;
    if (legacy)
        decompressor = std::make_unique<iQor::_iqor_decompressor>();
    else
        decompressor = std::make_unique<iQor::_sqor_decompressor>();
    decompressor->header = std::move(header);

    // The background gets 1/n of the progress range and the tiles the rest. With five directories
    // n is 4, giving 0 to 0.25 and 0.25 to 1. The size check above keeps n at least 1.
    const float n = static_cast<float>(list.size() - 1);
    std::uint64_t miniature_length = 0;
    {
        _task_controller_scaled part(progress, 0.f, 1.f / n);
        read_background(reader, *list[1], read_payload, part, decompressor->background, miniature_length);
    }
    std::vector<std::uint64_t> tile_lengths;
    {
        _task_controller_scaled part(progress, 1.f / n, 1.f);
        read_tiles(reader, list.begin() + 2, list.end(), read_payload, part, decompressor->tiles, tile_lengths);
    }
    // Runs only after every block is taken, because the checks need the miniature length and all
    // the tile lengths.
    check_payload_sizes(*decompressor, legacy, miniature_length, tile_lengths);
    progress.set_progress(1.f);
    return decompressor;
}

// Parses the TIFF chain, reads the thumbnail, loads the payload's sub-directory lists, then builds
// a decompressor without payload whose header and scales later calls reuse.
_qor_tifffile::_qor_tifffile(std::istream& in) : tiff::_tifffile(in) {
    _ifdlist& chain = get_ifds();
    if (chain.empty()) raise_qor_input_error("IFDOffset tag not present");
    _ifd& d0 = *chain.front();
    tiff::_tagbase* sub = nullptr;
    try {
        // A missing tag surfaces as _nvserror and is reported as a Qor error.
        sub = &d0.get_tag(kSubIfdTag);
    } catch (const _nvserror&) {
        raise_qor_input_error("IFDOffset tag not present");
    }
    thumbnail_ = read_thumbnail(get_reader(), d0);
    // The sub-directories are read from the file only now, after the thumbnail has passed its
    // checks.
    sub->read_ifdlists(get_reader());
    const auto& lists = sub->as_ifdlist();
    if (lists.empty()) raise_qor_input_error("background directory not present");
    // Points into the tag's own list, which lives as long as this file object.
    list_ = lists.front().get();
    _task_controller_dummy none;
    // Without the payload only the strip pairs are range-checked and the sizes compared, so
    // opening reads no payload bytes.
    header_ = make_decompressor(get_reader(), *list_, false, none);
}

_qor_tifffile::~_qor_tifffile() = default;

// Builds the meta from the already parsed header: size, thumbnail, metadata XML, reference
// brightness, and a set of codec facts stored under "iQor".
_input_qor_meta::_input_qor_meta(const _qor_tifffile& f)
    : image::_internal_image_meta(f.header_decompressor().header.width, f.header_decompressor().header.height, -1.0f),
      file(f) {
    const iQor::_compressed_data& record = f.header_decompressor();
    set_tag("Thumbnail", image::object_to_meta_tag(f.thumbnail()));
    // Any B0 tag set by the base constructor is dropped, so the value comes from the XML or,
    // failing that, from the payload.
    get_tag_map().erase(image::b0_tag_name());
    if (!record.header.meta_xml.empty()) {
        std::istringstream xml(record.header.meta_xml);
        image::read_meta_xml(xml, *this);
        // Set after the XML, so the payload's own size wins over whatever the XML stated.
        set_tag("width", image::int_to_meta_tag(record.header.width));
        set_tag("height", image::int_to_meta_tag(record.header.height));
    }
    // Without a saved reference brightness the payload's own is the right one.
    if (get_tag_map().count(image::b0_tag_name()) == 0)
        set_tag(image::b0_tag_name(), image::float_to_meta_tag(record.background.Blin));
    // Whichever source gave B0, it must pass is_valid_B0; for a non-legacy payload this is the
    // only place Blin is checked.
    if (!image::is_valid_B0(image::meta_tag_to_float(get_tag(image::b0_tag_name()))))
        raise_qor_input_error("reference brightness is not a positive number");

    image::_meta_collection facts;
    // Fixed version numbers, stored as given beside the values read from the file.
    facts.set_tag("iQorVersion", image::int_to_meta_tag(65536));
    facts.set_tag("iQorCCSQorVersion", image::int_to_meta_tag(131076));
    facts.set_tag("iQorWidth", image::int_to_meta_tag(record.header.width));
    facts.set_tag("iQorHeight", image::int_to_meta_tag(record.header.height));
    facts.set_tag("iQorPrecision", image::float_to_meta_tag(record.header.precision));
    facts.set_tag("iQorBrightnessLinearThreshold", image::float_to_meta_tag(record.background.Blin));
    facts.set_tag("iQorBrightnessMultiplier", image::float_to_meta_tag(record.background.brightness_scale));
    facts.set_tag("iQorChromaticMultiplier", image::float_to_meta_tag(record.background.chroma_scale));
    facts.set_tag("iQorMiniatureWidth", image::int_to_meta_tag(record.background.i32MiniatureWidth));
    facts.set_tag("iQorMiniatureHeight", image::int_to_meta_tag(record.background.i32MiniatureHeight));
    // Replaces any earlier "iQor" entry in the external map.
    get_external_map()["iQor"] = facts;
}

_input_qor_meta::~_input_qor_meta() = default;

_input_qor_image::_input_qor_image(std::unique_ptr<_input_qor_meta> meta)
    : image::_internal_image(std::move(meta)), qor_meta(static_cast<const _input_qor_meta&>(get_meta())) {
    if (!(( get_width() > 0 ) && ( get_height() > 0 )))
        raise_assertion_failure(ZEL_HERE, "Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
}

_input_qor_image::~_input_qor_image() = default;

// The file is parsed at construction, so a broken file fails as soon as it is opened.
_input_qor_file::_input_qor_file(std::istream& in) : file_(in) {}
_input_qor_file::~_input_qor_file() = default;

std::string _input_qor_file::format_key() const { return "qor"; }

void _input_qor_file::apply_options(const _config_params&) {}

// Each call builds a new meta from the data parsed at open; the file is not parsed again.
std::unique_ptr<image::_generic_image_meta> _input_qor_file::create_meta() {
    return std::make_unique<_input_qor_meta>(file_);
}

std::unique_ptr<image::_generic_image> _input_qor_file::create_image(_task_controller& controller) {
    auto meta = std::make_unique<_input_qor_meta>(file_);
    // A fresh reader: its read budget covers this one pass over the payload.
    std::istream& in = file_.get_reader().get_stream();
    // Clears eof or fail flags left by earlier parsing before the stream is read again.
    in.clear();
    // Uses the byte order found at open on the same stream.
    _tiff_reader reader(in, file_.get_reader().is_big_endian());
    // The payload is read and its CRCs verified before the planes are
    // allocated, so that a damaged file fails early and cheaply.
    std::unique_ptr<iQor::_decompressor_itf> decompressor;
    {
        _task_controller_scaled part(controller, 0.f, 0.5f);
        // The first half of the progress covers reading and CRC checks, the second half decoding.
        decompressor = make_decompressor(reader, file_.payload_list(), true, part);
    }
    auto image = std::make_unique<_input_qor_image>(std::move(meta));
    {
        _task_controller_scaled part(controller, 0.5f, 1.f);
        // Decodes into the image created just above, after all payload checks have passed.
        decompressor->decompress(image.get(), &part);
    }
    return image;
}

_config_node _input_qor_factory::describe() const {
    return _config_node("qor", zel::utils::translate("zel_io", "ZEL Int. Inc. sQor-0.4 input driver"), {});
}

// Parsing happens in the constructor, so open throws on a broken file.
std::unique_ptr<_input_file_itf> _input_qor_factory::open(std::istream& in) const {
    return std::make_unique<_input_qor_file>(in);
}

// A TIFF file whose first directory holds the payload's sub-directory tag.
bool _input_qor_factory::recognises(std::istream& in) const {
    // Eight bytes: the byte-order mark, the TIFF magic number and the offset of the first
    // directory.
    const std::string head = read_signature(in, 8);
    if (head.size() < 8) return false;
    const bool big = head.compare(0, 4, std::string("MM\0*", 4)) == 0;
    if (!big && head.compare(0, 4, std::string("II*\0", 4)) != 0) return false;
    // Reads bytes as an unsigned number in the file's byte order. For little-endian bytes 08 00 00
    // 00 at 4, k = 0 takes b[7] and k = 3 takes b[4], giving 8.
    const auto number = [big](const std::string& b, std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) {
            const auto byte = static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(big ? k : bytes - 1 - k)]);
            v = (v << 8) | byte;
        }
        return v;
    };
    // Clears flags left by the header read before seeking to the first directory.
    in.clear();
    in.seekg(number(head, 4, 4), std::ios::beg);
    const std::string count = read_signature(in, 2);
    if (count.size() < 2) return false;
    // Reads the 12-byte entries; a file cut short yields fewer bytes, and only whole entries are
    // scanned.
    const std::string entries = read_signature(in, 12u * number(count, 0, 2));
    for (std::size_t at = 0; at + 12 <= entries.size(); at += 12)
        if (number(entries, at, 2) == kSubIfdTag) return true;
    return false;
}

// Returns the Qor input factory as a common subdriver.
std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_qor_factory>();
}

}  // namespace zel::io::qor_input
