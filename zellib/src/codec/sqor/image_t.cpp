// The codec's three-plane images.
#include <zel/iQor/image_t.h>

#include <algorithm>

#include <zel/errors.h>
#include <zel/image/internal_image.h>

namespace zel::iQor {

template <typename T>
_image_t<T>::_image_t(int width, int height)
    : m_width(width), m_height(height), m_size(0), m_planes(3, nullptr), m_owns(true) {
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    allocate();
}

// Builds a view over three caller buffers. m_storage stays empty, so these planes are never owned
// or freed here.
template <typename T>
_image_t<T>::_image_t(int width, int height, T* chan_one, T* chan_two, T* chan_three)
    : m_width(width), m_height(height), m_size(static_cast<std::int64_t>(width) * height),
      m_planes{chan_one, chan_two, chan_three}, m_owns(false) {
    ZEL_ASSERT(chan_one && chan_two && chan_three);
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
}

// Always makes an owning deep copy, even when `other` is only a view.
template <typename T>
_image_t<T>::_image_t(const _image_t& other)
    : m_width(other.m_width), m_height(other.m_height), m_size(0), m_planes(3, nullptr), m_owns(true) {
    allocate();
    for (int p = 0; p < 3; ++p)
        std::copy(other.plane(p), other.plane(p) + m_size, plane(p));
}

template <typename T>
_image_t<T>& _image_t<T>::operator=(const _image_t& other) {
    if (this == &other)
        return *this;
    // Assigning from a view releases this image's own planes and shares the view's pointers,
    // without copying any samples.
    if (!other.m_owns) {
        for (auto& st : m_storage)
            st.reset();
        m_width = other.m_width;
        m_height = other.m_height;
        m_size = other.m_size;
        m_planes = other.m_planes;
        m_owns = false;
        return *this;
    }
    m_width = other.m_width;
    m_height = other.m_height;
    m_owns = true;
    // Reallocates even when the sizes already match. If this image was a view, only its pointers
    // change and the caller's buffers are left untouched.
    allocate();
    for (int p = 0; p < 3; ++p)
        std::copy(other.plane(p), other.plane(p) + m_size, plane(p));
    return *this;
}

template <typename T>
_image_t<T>::~_image_t() = default;

template <typename T>
void _image_t<T>::allocate() {
    ZEL_ASSERT(m_width > 0 && m_height > 0);
    m_size = static_cast<std::int64_t>(m_width) * m_height;
    for (int p = 0; p < 3; ++p) {
        // Each old plane is released before its replacement is allocated, so at most one extra
        // plane exists during the swap. The new samples are left uninitialised.
        m_storage[p].reset();
        m_storage[p].reset(new T[static_cast<std::size_t>(m_size)]);
        m_planes[p] = m_storage[p].get();
    }
}

template <typename T>
void _image_t<T>::resize(int width, int height) {
    // Only an owning image can be resized, and its contents are lost.
    ZEL_ASSERT(m_owns);
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    m_width = width;
    m_height = height;
    allocate();
}

template class _image_t<float>;

namespace {
int width_of(image::_internal_image& image) { return image.get_width(); }
int height_of(image::_internal_image& image) { return image.get_height(); }
}  // namespace

// Presents the image's B, e and f channels as planes, so anything written through this object
// lands directly in `image`.
_qor_image_t::_qor_image_t(image::_internal_image& image)
    : _image_t<float>(width_of(image), height_of(image), image.get_channel_B().data(),
                      image.get_channel_e().data(), image.get_channel_f().data()) {}

void _quant_image::resize(int width, int height) {
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    // When the size is unchanged, the buffers and their contents are kept, which lets operator=
    // and the pyramid reuse them.
    if (width == m_width && height == m_height)
        return;
    const auto n = static_cast<std::size_t>(static_cast<std::int64_t>(width) * height);
    m_B.reset();
    m_e.reset();
    m_f.reset();
    // The size is zeroed before allocating, so if an allocation throws, the object reports 0×0
    // rather than a size its buffers lack.
    m_width = 0;
    m_height = 0;
    m_B.reset(new std::int32_t[n]);
    m_e.reset(new std::int16_t[n]);
    m_f.reset(new std::int16_t[n]);
    m_width = width;
    m_height = height;
}

_quant_image& _quant_image::operator=(const _quant_image& other) {
    if (this == &other)
        return *this;
    // A source with no size leaves this object empty too.
    if (other.m_width <= 0) {
        m_B.reset();
        m_e.reset();
        m_f.reset();
        m_width = m_height = 0;
        return *this;
    }
    resize(other.m_width, other.m_height);
    const std::int64_t n = get_size();
    std::copy(other.B(), other.B() + n, B());
    std::copy(other.e(), other.e() + n, e());
    std::copy(other.f(), other.f() + n, f());
    return *this;
}

}  // namespace zel::iQor
