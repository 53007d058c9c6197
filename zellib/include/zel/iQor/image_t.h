// The codec's three-plane images: float levels of the pyramid and quantised
// levels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zel::image {
class _internal_image;
}

namespace zel::iQor {

// Three planes (B, e, f) of width x height samples, each packed row by row
// with the image's own width as row length. Either owns its planes or views
// planes held elsewhere.
template <typename T>
class _image_t {
public:
    // Three owned planes ("Assertion '( width > 0 ) && ( height > 0 )'").
    _image_t(int width, int height);
    // A view of three planes (none may be null).
    _image_t(int width, int height, T* chan_one, T* chan_two, T* chan_three);
    // Always a deep copy.
    _image_t(const _image_t& other);
    // Deep copy from an owning image; a view's pointers are shared.
    _image_t& operator=(const _image_t& other);
    // Moves keep the planes where they are.
    _image_t(_image_t&&) noexcept = default;
    _image_t& operator=(_image_t&&) noexcept = default;
    virtual ~_image_t();

    int get_width() const noexcept { return m_width; }
    int get_height() const noexcept { return m_height; }
    std::int64_t get_size() const noexcept { return m_size; }
    bool owns_planes() const noexcept { return m_owns; }

    T* plane(int index) noexcept { return m_planes[static_cast<std::size_t>(index)]; }
    const T* plane(int index) const noexcept { return m_planes[static_cast<std::size_t>(index)]; }

    // Gives an owning image a new size (contents undefined).
    void resize(int width, int height);

private:
    void allocate();

    int m_width;
    int m_height;
    std::int64_t m_size;
    std::vector<T*> m_planes;
    std::unique_ptr<T[]> m_storage[3];  // uninitialised: every level is written whole
    bool m_owns;
};

extern template class _image_t<float>;

// A view of a working image's B, e and f planes with the size of its meta.
class _qor_image_t : public _image_t<float> {
public:
    explicit _qor_image_t(image::_internal_image& image);
};

// One quantised level: int32 brightness, int16 chroma, packed row by row.
class _quant_image {
public:
    _quant_image() = default;
    _quant_image(int width, int height) { resize(width, height); }

    // Same size keeps the arrays; any other reallocates them (contents
    // undefined). ("Assertion '( m_width > 0 ) && ( m_height > 0 )'")
    void resize(int width, int height);

    int get_width() const noexcept { return m_width; }
    int get_height() const noexcept { return m_height; }
    std::int64_t get_size() const noexcept { return static_cast<std::int64_t>(m_width) * m_height; }

    _quant_image(const _quant_image& other) { *this = other; }
    _quant_image& operator=(const _quant_image& other);
    _quant_image(_quant_image&&) noexcept = default;
    _quant_image& operator=(_quant_image&&) noexcept = default;

    std::int32_t* B() noexcept { return m_B.get(); }
    std::int16_t* e() noexcept { return m_e.get(); }
    std::int16_t* f() noexcept { return m_f.get(); }
    const std::int32_t* B() const noexcept { return m_B.get(); }
    const std::int16_t* e() const noexcept { return m_e.get(); }
    const std::int16_t* f() const noexcept { return m_f.get(); }

private:
    int m_width = 0;
    int m_height = 0;
    // Uninitialised arrays: a level is always written whole before use.
    std::unique_ptr<std::int32_t[]> m_B;
    std::unique_ptr<std::int16_t[]> m_e;
    std::unique_ptr<std::int16_t[]> m_f;
};

}  // namespace zel::iQor
