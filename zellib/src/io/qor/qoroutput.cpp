// Writer of Qor files: the thumbnail directory D0 with the private tag 32790,
// then H (sizes, versions, metadata XML, precision), B (dequantiser scales,
// code-length tables, miniature) and one directory per tile, every payload
// block followed by its CRC-32.
#include <zel/io/qor/qor_output.h>

#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/iQor/compressed_data.h>
#include <zel/iQor/sqor_compressor.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/basic_types.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/mformat.h>

#include <zlib.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zel::io::qor_output {

using tiff::_ifd;
using tiff::_ifdlist;
using tiff::_tag_double;
using tiff::_tag_ifds;
using tiff::_tag_rational;
using tiff::_tag_uint;
using tiff::_tag_undefined;

namespace {

constexpr std::uint32_t kFileFormatVersion = 0x10000;  // "0100"
constexpr std::uint32_t kCodecVersion = 0x20004;       // "0204"

void qor_add_uint(_ifd& dir, std::uint32_t id, int type, std::initializer_list<std::uint32_t> values) {
    auto tag = std::make_unique<_tag_uint>(id, type);
    tag->as_unsigned().assign(values);
    dir.add_tag(std::move(tag));
}

void add_long(_ifd& dir, std::uint32_t id, std::int64_t value) {
    qor_add_uint(dir, id, tiff::TYPE_LONG, {static_cast<std::uint32_t>(value)});
}

void add_float(_ifd& dir, std::uint32_t id, float value) {
    auto tag = std::make_unique<_tag_double>(id, tiff::TYPE_FLOAT);
    tag->as_float().push_back(value);
    dir.add_tag(std::move(tag));
}

void add_bytes(_ifd& dir, std::uint32_t id, std::string bytes) {
    auto tag = std::make_unique<_tag_undefined>(id, tiff::TYPE_UNDEFINED);
    tag->as_undefined() = std::move(bytes);
    dir.add_tag(std::move(tag));
}

void qor_add_rational(_ifd& dir, std::uint32_t id, std::uint32_t numerator) {
    auto tag = std::make_unique<_tag_rational>(id, tiff::TYPE_RATIONAL);
    tag->as_rational().emplace_back(numerator, 1u);
    dir.add_tag(std::move(tag));
}

std::uint32_t crc_of_range(const unsigned char* p, std::size_t size) {
    // zlib takes lengths as uInt: feed large blocks in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t qor_output_crc(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    constexpr std::size_t piece = std::size_t(1) << 20;
    if (size < 4 * piece)
        return crc_of_range(p, size);
    // Large blocks: the CRCs of 1 MiB pieces on the worker threads, then
    // joined in order by crc32_combine (the same value as one pass).
    const std::size_t pieces = (size + piece - 1) / piece;
    std::vector<std::uint32_t> crcs(pieces);
    threads::parallel_for(std::size_t(0), pieces, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            crcs[i] = crc_of_range(p + i * piece, std::min(piece, size - i * piece));
    });
    uLong crc = crcs[0];
    for (std::size_t i = 1; i < pieces; ++i)
        crc = crc32_combine(crc, crcs[i], static_cast<z_off_t>(std::min(piece, size - i * piece)));
    return static_cast<std::uint32_t>(crc);
}

// Frees a written directory tree on a worker thread: returning its
// megabytes of tile bytes to the system would otherwise be a serial tail of
// every save. With a single thread it is freed here, as an enqueued task
// might then wait for the next parallel call.
void release_in_background(std::unique_ptr<_oqorfile> written) {
    auto& arena = threads::internal::arena();
    if (arena.max_concurrency() <= 1)
        return;
    auto box = std::make_shared<std::unique_ptr<_oqorfile>>(std::move(written));
    arena.enqueue([box] { std::unique_ptr<_oqorfile> gone(std::move(*box)); });
}

// One payload block as a strip pair plus the CRC tag. The bytes are copied
// into the strip, or moved there when the caller hands them over (a full-size
// tile is several megabytes).
void add_block(_ifd& dir, std::uint32_t offsets_tag, std::uint32_t counts_tag, std::uint32_t crc_tag,
               const std::string& bytes) {
    const std::uint32_t crc = qor_output_crc(bytes);
    auto strip = add_striped_data(dir, offsets_tag, counts_tag);
    strip->as_string().push_back(bytes);
    dir.add_tag(std::move(strip));
    add_long(dir, crc_tag, crc);
}

void add_block(_ifd& dir, std::uint32_t offsets_tag, std::uint32_t counts_tag, std::uint32_t crc_tag,
               std::string&& bytes) {
    const std::uint32_t crc = qor_output_crc(bytes);
    auto strip = add_striped_data(dir, offsets_tag, counts_tag);
    strip->as_string().push_back(std::move(bytes));
    dir.add_tag(std::move(strip));
    add_long(dir, crc_tag, crc);
}

// The payload's byte blocks as add_block takes them: copied from a record the
// caller keeps, moved out of one it hands over.
template <typename Data, typename Bytes>
decltype(auto) block_of(Bytes& bytes) {
    if constexpr (std::is_const_v<Data>)
        return static_cast<const std::string&>(bytes);
    else
        return std::move(bytes);
}

}  // namespace

std::string version_text(std::uint32_t v) {
    std::string text(4, '0');
    for (int k = 0; k < 4; ++k) text[k] = static_cast<char>(48 + ((v >> (8 * (3 - k))) & 0xFF));
    return text;
}

std::uint32_t thumbnail_resolution(const image::_generic_image_meta& thumbnail_meta) {
    double dpi;
    try {
        dpi = image::meta_tag_to_float(thumbnail_meta.get_tag("DPI"));
    } catch (const std::exception&) {
        return 72;
    }
    if (!std::isfinite(dpi)) return 72;
    dpi = std::trunc(dpi);
    if (dpi < 1.0) return 1;
    if (dpi > 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(dpi);
}

std::unique_ptr<tiff::_tag_striped_data> add_striped_data(_ifd& directory, std::uint32_t offsets_tag,
                                                           std::uint32_t byte_counts_tag) {
    auto* offsets = static_cast<_tag_uint*>(directory.add_tag(std::make_unique<_tag_uint>(offsets_tag, tiff::TYPE_LONG)));
    auto* counts =
        static_cast<_tag_uint*>(directory.add_tag(std::make_unique<_tag_uint>(byte_counts_tag, tiff::TYPE_LONG)));
    return std::make_unique<tiff::_tag_striped_data>(offsets, counts);
}

namespace {

// D0 with the thumbnail and the sub-directory chain H, B, T1 .. Tn of `data`
// (a const record is copied from, a non-const one moved from).
template <typename Data>
void build_qor_tree(tiff::_ifdlist& file_ifds, Data& data, const image::_bitmap_image_uint8& thumbnail,
                    const image::_generic_image_meta& meta) {
    // D0: the thumbnail, an image of its own for every TIFF reader.
    auto d0_owner = std::make_unique<_ifd>();
    _ifd& d0 = *d0_owner;
    file_ifds.push_back(std::move(d0_owner));
    const auto& thumb_meta = dynamic_cast<const image::_bitmap_image_meta&>(thumbnail.get_meta());
    const int _width = thumb_meta.get_width();
    const int _height = thumb_meta.get_height();
    ZEL_ASSERT(( _width > 0 ) && ( _height > 0 ));
    const std::uint32_t R = thumbnail_resolution(thumb_meta);
    const std::uint64_t strip_size = std::uint64_t(_width) * std::uint64_t(_height) * 3u;
    add_long(d0, 254, 1);
    add_long(d0, 256, _width);
    add_long(d0, 257, _height);
    qor_add_uint(d0, 274, tiff::TYPE_SHORT, {1});
    qor_add_rational(d0, 282, R);
    qor_add_rational(d0, 283, R);
    qor_add_uint(d0, 296, tiff::TYPE_SHORT, {2});
    qor_add_uint(d0, 262, tiff::TYPE_SHORT, {2});
    qor_add_uint(d0, 277, tiff::TYPE_SHORT, {3});
    qor_add_uint(d0, 258, tiff::TYPE_SHORT, {8, 8, 8});
    qor_add_uint(d0, 259, tiff::TYPE_SHORT, {1});
    qor_add_uint(d0, 284, tiff::TYPE_SHORT, {1});
    add_long(d0, 278, _height);
    {
        auto strip = add_striped_data(d0, 273, 279);
        const auto* pixels = reinterpret_cast<const char*>(thumbnail.get_buffer().data());
        strip->as_string().emplace_back(pixels, static_cast<std::size_t>(strip_size));
        d0.add_tag(std::move(strip));
    }

    auto list = std::make_unique<_ifdlist>();

    // H: what the file is.
    {
        auto h = std::make_unique<_ifd>();
        add_long(*h, 256, data.header.width);
        add_long(*h, 257, data.header.height);
        add_bytes(*h, 32800, version_text(kFileFormatVersion));
        add_bytes(*h, 32810, version_text(kCodecVersion));
        std::ostringstream xml;
        meta.write_xml(xml);
        add_bytes(*h, 32820, xml.str());
        add_float(*h, 32830, data.header.precision);
        list->push_back(std::move(h));
    }

    // B: the background of the payload.
    {
        auto& bg = data.background;
        auto b = std::make_unique<_ifd>();
        add_float(*b, 34020, bg.Blin);
        add_float(*b, 34040, bg.brightness_scale);
        add_float(*b, 34050, bg.chroma_scale);
        add_block(*b, 35010, 35020, 35030, block_of<Data>(bg.codelen_B));
        add_block(*b, 36010, 36020, 36030, block_of<Data>(bg.codelen_C));
        add_long(*b, 256, bg.i32MiniatureWidth);
        add_long(*b, 257, bg.i32MiniatureHeight);
        add_block(*b, 37010, 37020, 37030, block_of<Data>(bg.miniature));
        list->push_back(std::move(b));
    }

    // T1 .. Tn in coding order.
    for (auto& tile : data.tiles) {
        auto t = std::make_unique<_ifd>();
        add_long(*t, 256, tile.width);
        add_long(*t, 257, tile.height);
        add_block(*t, 38000, 38010, 38020, block_of<Data>(tile.bytes));
        list->push_back(std::move(t));
    }

    // 32790 receives the offset of H when D0's sub-chain is written.
    auto* offsets = static_cast<_tag_uint*>(d0.add_tag(std::make_unique<_tag_uint>(32790, tiff::TYPE_LONG)));
    auto ifds = std::make_unique<_tag_ifds>(offsets);
    ifds->as_ifdlist().push_back(std::move(list));
    d0.add_tag(std::move(ifds));
}

}  // namespace

_oqorfile::_oqorfile(const iQor::_compressed_data& data, const image::_bitmap_image_uint8& thumbnail,
                     const image::_generic_image_meta& meta) {
    build_qor_tree(get_ifds(), data, thumbnail, meta);
}

_oqorfile::_oqorfile(iQor::_compressed_data&& data, const image::_bitmap_image_uint8& thumbnail,
                     const image::_generic_image_meta& meta) {
    build_qor_tree(get_ifds(), data, thumbnail, meta);
}

std::string _qor_output_file::format_key() const { return "qor"; }

void _qor_output_file::apply_options(const _config_params& options) {
    const float value = options.get_float_or("precision", 1.0f);
    // Written so that NaN fails too.
    if (!(value >= 0.01f && value <= 10.0f))
        raise_bad_argument_str(ZEL_HERE,
                               zel::utils::translate("zel_io", "Incorrect iQor parameter: 0.01 <= precision <= 10.0"));
    precision = value;
}

void _qor_output_file::write(const image::_generic_image& image, std::ostream* out, conversion_context context,
                             _task_controller* controller) {
    const auto& working = dynamic_cast<const image::_internal_image&>(image);
    ZEL_ASSERT(out != nullptr);
    _task_controller_dummy dummy;
    _task_controller& progress = controller ? *controller : dummy;

    // The thumbnail (a serial colour conversion) is made on a worker thread
    // while the compressor runs; both only read the image.
    std::unique_ptr<image::_bitmap_image_uint8> thumbnail;
    iQor::_sqor_compressor compressor;
    threads::internal::arena().execute([&] {
        tbb::task_group thumbnail_task;
        thumbnail_task.run([&] { thumbnail = thumbnail_from_internal(context, working); });
        try {
            _task_controller_scaled part(progress, 0.0f, 0.5f);
            compressor.compress(const_cast<image::_internal_image*>(&working), precision, &part);
        } catch (...) {
            // The compressor's error is the one reported.
            try {
                thumbnail_task.wait();
            } catch (...) {
            }
            throw;
        }
        thumbnail_task.wait();
    });
    basic_types::_writer_be writer(*out);
    // The compressor's blocks are not needed after this: moved, not copied.
    auto file = std::make_unique<_oqorfile>(std::move(static_cast<iQor::_compressed_data&>(compressor)),
                                            *thumbnail, working.get_meta());
    {
        _task_controller_scaled part(progress, 0.5f, 1.0f);
        file->write(writer, part);
    }
    release_in_background(std::move(file));
    out->flush();
    if (!out->good()) basic_types::detail::raise_write_error();
}

_config_node _qor_output_factory::describe() const {
    _config_node node("qor", zel::utils::translate("zel_io", "ZEL Int. Inc. iQor-0.4 output driver"), {});
    node.register_float("precision",
                        zel::utils::translate("zel_io", "Colorimetric precision of color vector quantization, MacAdam "
                                                   "scale, 0.01 <= precision <= 10.0"),
                        1.0f);
    return node;
}

std::unique_ptr<_output_file_itf> _qor_output_factory::create(const image::_generic_image_meta*, bool) const {
    return std::make_unique<_qor_output_file>();
}

std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_qor_output_factory>();
}

}  // namespace zel::io::qor_output
