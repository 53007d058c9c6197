// Rows of DEF colours into a working image: linear brightness is gathered
// first, B0 is chosen from it (or given), then the lin-log B plane is written.
#include <zel/image/def_row_recipient.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>

#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

namespace zel::image {

namespace {

// B0 of an image whose linear brightness has no positive value anywhere.
constexpr float k_default_B0 = 0.08852325f;

_internal_image& checked_target(_internal_image* image) {
    ZEL_ASSERT(nullptr != image);
    return *image;
}

// The smallest sample above FLT_MIN of a plane, as a row reduction.
class _positive_min_finder {
public:
    explicit _positive_min_finder(const _channel<float>& plane) : m_plane(&plane) {}
    _positive_min_finder(_positive_min_finder& other, tbb::split) : m_plane(other.m_plane) {}

    void operator()(const tbb::blocked_range<int>& rows) {
        const std::int64_t width = m_plane->width();
        float best = m_min;
        for (int row = rows.begin(); row != rows.end(); ++row) {
            const float* v = (*m_plane)[row];
            for (std::int64_t i = 0; i < width; ++i)
                if (v[i] > FLT_MIN && v[i] < best)
                    best = v[i];
        }
        m_min = best;
    }

    void join(const _positive_min_finder& other) { m_min = std::min(m_min, other.m_min); }

    // +infinity when no sample is above FLT_MIN.
    float min() const noexcept { return m_min; }

private:
    const _channel<float>* m_plane;
    float m_min = std::numeric_limits<float>::infinity();
};

// Maps the linear brightness rows into the target's B plane (B to b with the
// target's B0), one progress step per row.
class _Qor2qor_executor {
public:
    _Qor2qor_executor(const _channel<float>& linear, _channel<float>& target, float B0,
                      _task_progress_counter counter)
        : m_linear(&linear), m_target(&target), m_mapping(B0), m_counter(counter) {}

    void operator()(int begin, int end) {
        const int width = m_linear->width();
        for (int row = begin; row < end; ++row) {
            m_counter.step();
            m_mapping.map_range((*m_linear)[row], (*m_target)[row], width);
        }
    }

private:
    const _channel<float>* m_linear;
    _channel<float>* m_target;
    color::_B2b_mapping m_mapping;
    _task_progress_counter m_counter;
};

}  // namespace

_DEF_row_recipient::~_DEF_row_recipient() = default;

_internal_image_DEF_row_recipient::_internal_image_DEF_row_recipient(_internal_image* image)
    : m_image(&checked_target(image)),
      m_linear(m_image->get_width(), m_image->get_height()),
      m_width(m_image->get_width()),
      m_height(m_image->get_height()) {
    m_image->get_meta().set_tag(b0_tag_name(), float_to_meta_tag(-1.0f));
}

_internal_image_DEF_row_recipient::~_internal_image_DEF_row_recipient() = default;

void _internal_image_DEF_row_recipient::put_row(int row, const color::_color* values) {
    ZEL_ASSERT(( 0 <= row ) && ( row < m_height ));
    const color::_ccs_converter converter(color::CCS_DEF, color::CCS_Qor);
    float* B = m_linear[row];
    float* e = m_image->get_channel_e()[row];
    float* f = m_image->get_channel_f()[row];
    converter.convert_colors_to_planar(values, B, e, f, m_width, -1.0f);
}

void _internal_image_DEF_row_recipient::put_row(int row, const float* first, int stride) {
    ZEL_ASSERT(( 0 <= row ) && ( row < m_height ));
    const color::_ccs_converter converter(color::CCS_DEF, color::CCS_Qor);
    float* B = m_linear[row];
    float* e = m_image->get_channel_e()[row];
    float* f = m_image->get_channel_f()[row];
    converter.convert_interleaved_to_planar(first, stride, B, e, f, m_width, -1.0f);
}

float _internal_image_DEF_row_recipient::averaging_radius(int width, int height) noexcept {
    const float r = 0.01f * static_cast<float>(std::min(width, height));
    return std::clamp(r, 3.0f, 10.0f);
}

void _internal_image_DEF_row_recipient::finish(_task_controller& controller) {
    _channel<float> averaged(0, 0);
    {
        _task_controller_scaled averaging(controller, 0.0f, 0.5f);
        averaged.gauss_average(m_linear, averaging, averaging_radius(m_width, m_height));
    }

    _positive_min_finder finder(averaged);
    threads::parallel_reduce(0, averaged.height(), finder);
    const float B0 = finder.min() == std::numeric_limits<float>::infinity() ? k_default_B0
                                                                             : finder.min();
    m_image->get_meta().set_tag(b0_tag_name(), float_to_meta_tag(B0));

    _task_controller_scaled converting(controller, 0.5f, 1.0f);
    convert(converting);
}

void _internal_image_DEF_row_recipient::finish_with_B0(float B0, _task_controller& controller) {
    m_image->get_meta().set_tag(b0_tag_name(), float_to_meta_tag(B0));
    convert(controller);
}

void _internal_image_DEF_row_recipient::convert(_task_controller& controller) {
    // B0 as stored in the tag (the text form keeps 6 significant digits), so
    // the B plane agrees with what every later reader of the image sees.
    const float B0 = m_image->get_B0();
    ZEL_ASSERT(0.f < B0);
    const _task_progress_counter counter(controller, m_height);
    threads::parallel_for(0, m_height,
                          _Qor2qor_executor(m_linear, m_image->get_channel_B(), B0, counter));
}

}  // namespace zel::image
