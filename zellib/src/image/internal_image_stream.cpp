// The working-image stream: a short text header, the metadata XML and the
// three planes as little-endian IEEE 754 floats. Dump files in this form are
// opened by users, so the reader trusts nothing it reads: every size is
// checked against the limits and against the bytes actually present before
// anything is allocated.
#include <zel/image/internal_image_stream.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/mformat.h>

namespace zel::image {

namespace {

constexpr char k_signature[4] = {'3', '2', '1', '0'};

[[noreturn]] void raise_cant_read() {
    raise_runtime_error_str(ZEL_HERE, utils::translate("zel_core", "Can't read from stream"));
}

constexpr bool k_little_endian = std::endian::native == std::endian::little;

std::uint32_t byte_swap(std::uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Swaps the byte order of n floats in place (only on big-endian machines).
void swap_floats(float* values, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        bits = byte_swap(bits);
        std::memcpy(values + i, &bits, sizeof bits);
    }
}

void write_plane(std::ostream& out, const _channel<float>& plane) {
    ZEL_ASSERT(plane.buffer().is_loaded());
    const std::int64_t n = plane.size();
    if constexpr (k_little_endian) {
        out.write(reinterpret_cast<const char*>(plane.data()),
                  static_cast<std::streamsize>(n * sizeof(float)));
    } else {
        constexpr std::int64_t chunk = 1 << 16;
        std::vector<float> buffer(static_cast<std::size_t>(std::min(n, chunk)));
        for (std::int64_t at = 0; at < n; at += chunk) {
            const std::int64_t count = std::min(chunk, n - at);
            std::copy_n(plane.data() + at, count, buffer.data());
            swap_floats(buffer.data(), count);
            out.write(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<std::streamsize>(count * sizeof(float)));
        }
    }
}

void read_plane(std::istream& in, _channel<float>& plane) {
    const std::int64_t n = plane.size();
    in.read(reinterpret_cast<char*>(plane.data()), static_cast<std::streamsize>(n * sizeof(float)));
    if constexpr (!k_little_endian)
        swap_floats(plane.data(), n);
}

// The number of bytes from the current read position to the end of the
// stream; the position is kept. Needs a seekable stream.
std::int64_t bytes_left(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        raise_cant_read();
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in)
        raise_cant_read();
    return static_cast<std::int64_t>(end - here);
}

// One decimal integer of the header, by formatted input (blanks and line ends
// before it are skipped).
std::int64_t read_header_number(std::istream& in) {
    std::int64_t value = 0;
    if (!(in >> value))
        raise_cant_read();
    return value;
}

// Refuses sizes that no image may have: negative ones as a malformed stream,
// oversized ones as "Image is too large".
void check_stream_size(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0)
        raise_cant_read();
    check_image_size(width, height);
}

}  // namespace

void write_internal_image(std::ostream& out, const _internal_image& image) {
    std::ostringstream xml;
    image.get_meta().write_xml(xml);
    const std::string text = xml.str();

    // The text items in plain decimal, whatever locale the stream carries.
    std::string header(k_signature, sizeof k_signature);
    header += '\n';
    header += std::to_string(image.get_width());
    header += ' ';
    header += std::to_string(image.get_height());
    header += '\n';
    header += std::to_string(static_cast<unsigned long long>(text.size()));
    header += '\n';
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));

    write_plane(out, image.get_channel_B());
    write_plane(out, image.get_channel_e());
    write_plane(out, image.get_channel_f());
}

std::unique_ptr<_internal_image_meta> read_internal_meta(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios::beg);
    if (!in)
        raise_cant_read();

    char signature[sizeof k_signature] = {};
    in.read(signature, sizeof signature);
    if (in.gcount() != static_cast<std::streamsize>(sizeof signature) ||
        std::memcmp(signature, k_signature, sizeof signature) != 0)
        raise_runtime_error_str(ZEL_HERE, utils::translate("zel_core", "Invalid signature"));

    const std::int64_t width = read_header_number(in);
    const std::int64_t height = read_header_number(in);
    const std::int64_t length = read_header_number(in);
    check_stream_size(width, height);
    if (length < 0)
        raise_cant_read();
    // The line end after the length.
    if (in.get() == std::istream::traits_type::eof())
        raise_cant_read();

    if (length > bytes_left(in))
        raise_cant_read();
    std::string text(static_cast<std::size_t>(length), '\0');
    in.read(text.data(), static_cast<std::streamsize>(length));
    if (in.gcount() != static_cast<std::streamsize>(length))
        raise_cant_read();

    auto meta = std::make_unique<_internal_image_meta>(static_cast<int>(width),
                                                       static_cast<int>(height), -1.0f);
    std::istringstream xml(text);
    read_meta_xml(xml, *meta);

    // The XML's "width" and "height" replace the header's: check them too, so
    // that whoever allocates by this metadata gets a sane size.
    const int final_width = meta->get_width();
    const int final_height = meta->get_height();
    if (final_width <= 0 || final_height <= 0)
        raise_cant_read();
    check_image_size(final_width, final_height);
    // The metadata must give the image its reference brightness.
    if (!is_valid_B0(meta_tag_to_float(meta->get_tag(b0_tag_name()))))
        raise_runtime_error_str(
            ZEL_HERE, utils::translate("zel_core", "Image stream: reference brightness is not a positive number"));
    return meta;
}

std::unique_ptr<_internal_image> read_internal_image(std::istream& in) {
    std::unique_ptr<_internal_image_meta> meta = read_internal_meta(in);
    const std::int64_t samples =
        static_cast<std::int64_t>(meta->get_width()) * meta->get_height();
    // All three planes must be present before they are allocated.
    if (bytes_left(in) < 3 * samples * static_cast<std::int64_t>(sizeof(float)))
        raise_cant_read();

    auto image = std::make_unique<_internal_image>(std::move(meta));
    read_plane(in, image->get_channel_B());
    read_plane(in, image->get_channel_e());
    read_plane(in, image->get_channel_f());
    if (in.fail() || in.eof())
        raise_cant_read();
    return image;
}

}  // namespace zel::image
