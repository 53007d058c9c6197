// Rows of DEF colours into a working image: linear brightness is gathered
// first, B0 is chosen from it (or given), then the lin-log B plane is written.
#include <zel/image/def_row_recipient.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <utility>

#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

#include "core/averaging/averaging.h"

namespace zel::image {

namespace {

// B0 of an image whose linear brightness has no positive value anywhere.
constexpr float k_default_B0 = 0.08852325f;

_internal_image& checked_target(_internal_image* image) {
    ZEL_ASSERT(nullptr != image);
    return *image;
}


// Maps the B plane's rows of linear brightness to lin-log in place (B to b
// with the target's B0), one progress step per row.
class _Qor2qor_executor {
public:
    _Qor2qor_executor(_channel<float>& plane, float B0, _task_progress_counter counter)
        : m_plane(&plane), m_mapping(B0), m_counter(counter) {}

    void operator()(int begin, int end) {
        const int width = m_plane->width();
        for (int row = begin; row < end; ++row) {
            m_counter.step();
            m_mapping.map_in_place((*m_plane)[row], width);
        }
    }

private:
    _channel<float>* m_plane;
    color::_B2b_mapping m_mapping;
    _task_progress_counter m_counter;
};

}  // namespace

_DEF_row_recipient::~_DEF_row_recipient() = default;

_internal_image_DEF_row_recipient::_internal_image_DEF_row_recipient(_internal_image* image)
    : m_image(&checked_target(image)),
      m_width(m_image->get_width()),
      m_height(m_image->get_height()) {
    m_image->get_meta().set_tag(b0_tag_name(), float_to_meta_tag(-1.0f));
}

_internal_image_DEF_row_recipient::~_internal_image_DEF_row_recipient() = default;

void _internal_image_DEF_row_recipient::put_row(int row, const color::_color* values) {
    ZEL_ASSERT(( 0 <= row ) && ( row < m_height ));
    const color::_ccs_converter converter(color::CCS_DEF, color::CCS_Qor);
    float* B = m_image->get_channel_B()[row];
    float* e = m_image->get_channel_e()[row];
    float* f = m_image->get_channel_f()[row];
    converter.convert_colors_to_planar(values, B, e, f, m_width, -1.0f);
}

void _internal_image_DEF_row_recipient::put_row(int row, const float* first, int stride) {
    ZEL_ASSERT(( 0 <= row ) && ( row < m_height ));
    const color::_ccs_converter converter(color::CCS_DEF, color::CCS_Qor);
    float* B = m_image->get_channel_B()[row];
    float* e = m_image->get_channel_e()[row];
    float* f = m_image->get_channel_f()[row];
    converter.convert_interleaved_to_planar(first, stride, B, e, f, m_width, -1.0f);
}

void _internal_image_DEF_row_recipient::put_row_in_place(int row) {
    ZEL_ASSERT(( 0 <= row ) && ( row < m_height ));
    const color::_ccs_converter converter(color::CCS_DEF, color::CCS_Qor);
    float* B = m_image->get_channel_B()[row];
    float* e = m_image->get_channel_e()[row];
    float* f = m_image->get_channel_f()[row];
    converter.convert_planar(B, e, f, B, e, f, m_width, -1.0f);
}

float _internal_image_DEF_row_recipient::averaging_radius(int width, int height) noexcept {
    const float r = 0.01f * static_cast<float>(std::min(width, height));
    return std::clamp(r, 3.0f, 10.0f);
}

void _internal_image_DEF_row_recipient::finish(_task_controller& controller) {
    // Only the average's smallest positive value is wanted: its rows are not
    // kept, and rows that cannot hold it are not made.
    float found;
    {
        _task_controller_scaled preparation(controller, 0.0f, 0.45f);
        _task_controller_scaled rows(controller, 0.45f, 0.5f);
        found = averaging::gauss_average_positive_min(averaging::view(std::as_const(m_image->get_channel_B())),
                                                      averaging_radius(m_width, m_height), 5.f, preparation, rows);
    }
    const float B0 = found == std::numeric_limits<float>::infinity() ? k_default_B0 : found;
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
                          _Qor2qor_executor(m_image->get_channel_B(), B0, counter));
}

}  // namespace zel::image
