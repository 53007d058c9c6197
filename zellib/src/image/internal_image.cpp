// The working image: construction, size changes, pixel access and B0.
#include <zel/image/internal_image.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_tags.h>

namespace zel::image {

namespace {
// These tag names are rewritten whenever the planes change size, so that the metadata reports the
// new width and height.
constexpr const char* k_width_tag = "width";
constexpr const char* k_height_tag = "height";

// Copies a plane of the same size; the source may be the destination itself.
void copy_plane(const _channel<float>& source, _channel<float>& destination) {
    // The source plane must be loaded in memory before its data is read.
    ZEL_ASSERT(source.buffer().is_loaded());
    // Copying a plane onto itself is skipped, so that copy_n never gets overlapping ranges.
    if (source.data() != destination.data())
        std::copy_n(source.data(), source.size(), destination.data());
}
}  // namespace

const char* b0_tag_name() noexcept { return "NVS::B0"; }

// Rejects NaN, both infinities, zero and negatives. For example, 0.f gives false while 1e-30f
// gives true.
bool is_valid_B0(float B0) noexcept { return std::isfinite(B0) && B0 > 0.f; }

const color::_colorspace& get_internal_colorspace() {
    // Created once (function-local statics are initialised thread-safely) and
    // deliberately never destroyed: working images may outlive static
    // destruction order.
    static const color::_colorspace* const qor = color::make_colorspace_Qor().release();
    return *qor;
}

// B0 is kept only as a float tag, and get_B0 converts it back on each call.
_internal_image_meta::_internal_image_meta(int width, int height, float B0)
    : _generic_image_meta(width, height) {
    set_tag(b0_tag_name(), float_to_meta_tag(B0));
}

_internal_image_meta::~_internal_image_meta() = default;

// Every working image reports the same colorspace, whatever its metadata holds.
const color::_colorspace& _internal_image_meta::get_colorspace() const {
    return get_internal_colorspace();
}

// The planes start at 0x0 so that nothing large is allocated before check_image_size has accepted
// the metadata's size. The real planes are assigned afterwards.
_internal_image::_internal_image(std::unique_ptr<_generic_image_meta> meta)
    : _generic_image(std::move(meta), IMGTYPE_INTERNAL), m_B(0, 0), m_e(0, 0), m_f(0, 0) {
    ZEL_ASSERT(( get_width() > 0 ) && ( get_height() > 0 ));
    const int width = get_width();
    const int height = get_height();
    // Refuse absurd sizes before allocating anything large.
    check_image_size(width, height);
    m_B = _channel<float>(width, height);
    m_e = _channel<float>(width, height);
    m_f = _channel<float>(width, height);
}

// Same as the constructor above, but the plane contents are left unset, so the caller must write
// every value before reading any.
_internal_image::_internal_image(std::unique_ptr<_generic_image_meta> meta, _uninitialised_t)
    : _generic_image(std::move(meta), IMGTYPE_INTERNAL), m_B(0, 0), m_e(0, 0), m_f(0, 0) {
    ZEL_ASSERT(( get_width() > 0 ) && ( get_height() > 0 ));
    const int width = get_width();
    const int height = get_height();
    check_image_size(width, height);
    m_B = _channel<float>(width, height, uninitialised);
    m_e = _channel<float>(width, height, uninitialised);
    m_f = _channel<float>(width, height, uninitialised);
}

_internal_image::~_internal_image() = default;

int _internal_image::get_width() const { return get_meta().get_width(); }

int _internal_image::get_height() const { return get_meta().get_height(); }

float _internal_image::get_B0() const {
    return meta_tag_to_float(get_meta().get_tag(b0_tag_name()));
}

color::_color _internal_image::get_pixel(int col, int row) const noexcept {
    // The index is computed in 64 bits because row times width can exceed int, for example 50000 ×
    // 50000 = 2.5e9. There is no bounds check, so col and row must lie inside the image.
    const std::int64_t i = static_cast<std::int64_t>(row) * m_B.width() + col;
    return color::_color(color::CCS_qor, m_B.data()[i], m_e.data()[i], m_f.data()[i]);
}

// Afterwards the three planes are zero and sized new_width by new_height. A different size
// allocates fresh planes, while the same size just zeroes the existing buffers in place.
void _internal_image::reallocate(int new_width, int new_height) {
    // The assertions reject only zero sides. Negative ones fail the assertion inside
    // check_image_size.
    ZEL_ASSERT(0 != new_width);
    ZEL_ASSERT(0 != new_height);
    if (new_width != m_B.width() || new_height != m_B.height()) {
        check_image_size(new_width, new_height);
        // New zero-filled planes first: if one cannot be allocated the image
        // keeps its old planes and size, consistent with its metadata.
        _channel<float> b(new_width, new_height);
        _channel<float> e(new_width, new_height);
        _channel<float> f(new_width, new_height);
        m_B = std::move(b);
        m_e = std::move(e);
        m_f = std::move(f);
    } else {
        for (_channel<float>* plane : {&m_B, &m_e, &m_f})
            std::fill_n(plane->data(), plane->size(), 0.0f);
    }
    // The size tags are written last, so they change only after the planes have been replaced.
    get_meta().set_tag(k_width_tag, int_to_meta_tag(new_width));
    get_meta().set_tag(k_height_tag, int_to_meta_tag(new_height));
}

// Copies the given planes, which must all match the new size, and leaves the sources untouched.
// When the size is unchanged the existing buffers are reused and no allocation takes place.
void _internal_image::set_channels(int new_width, int new_height, const _channel<float>& new_chnb,
                                   const _channel<float>& new_chne,
                                   const _channel<float>& new_chnf) {
    ZEL_ASSERT(0 != new_width);
    ZEL_ASSERT(0 != new_height);
    ZEL_ASSERT(new_width == new_chnb.width());
    ZEL_ASSERT(new_width == new_chne.width());
    ZEL_ASSERT(new_width == new_chnf.width());
    ZEL_ASSERT(new_height == new_chnb.height());
    ZEL_ASSERT(new_height == new_chne.height());
    ZEL_ASSERT(new_height == new_chnf.height());
    if (new_width == m_B.width() && new_height == m_B.height()) {
        copy_plane(new_chnb, m_B);
        copy_plane(new_chne, m_e);
        copy_plane(new_chnf, m_f);
    } else {
        // Copies first: if one cannot be allocated the image keeps its old
        // planes and size, consistent with its metadata.
        _channel<float> b(new_chnb);
        _channel<float> e(new_chne);
        _channel<float> f(new_chnf);
        m_B = std::move(b);
        m_e = std::move(e);
        m_f = std::move(f);
    }
    get_meta().set_tag(k_width_tag, int_to_meta_tag(new_width));
    get_meta().set_tag(k_height_tag, int_to_meta_tag(new_height));
}

// Moves the given planes in without copying. The size is taken from the B plane, and the other two
// must match it.
void _internal_image::take_channels(_channel<float>&& new_chnb, _channel<float>&& new_chne,
                                    _channel<float>&& new_chnf) {
    const int new_width = new_chnb.width();
    const int new_height = new_chnb.height();
    ZEL_ASSERT(0 != new_width);
    ZEL_ASSERT(0 != new_height);
    ZEL_ASSERT(new_width == new_chne.width() && new_width == new_chnf.width());
    ZEL_ASSERT(new_height == new_chne.height() && new_height == new_chnf.height());
    m_B = std::move(new_chnb);
    m_e = std::move(new_chne);
    m_f = std::move(new_chnf);
    // As in reallocate, the metadata size follows the planes only after they are in place.
    get_meta().set_tag(k_width_tag, int_to_meta_tag(new_width));
    get_meta().set_tag(k_height_tag, int_to_meta_tag(new_height));
}

}  // namespace zel::image
