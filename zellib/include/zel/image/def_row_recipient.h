// Turning rows of DEF colours into a working image.
#pragma once

#include <zel/channel.h>
#include <zel/color/color.h>

namespace zel {
class _task_controller;
}

namespace zel::image {

class _internal_image;

// Receives converted rows in DEF, one call per row. Rows may arrive in any
// order and from several threads at once, each row once.
class _DEF_row_recipient {
public:
    virtual ~_DEF_row_recipient();
    // One row of colour values in DEF, one value per pixel of the row.
    virtual void put_row(int row, const color::_color* values) = 0;
    // One row of interleaved DEF floats: pixel i starts stride * i bytes after
    // `first` and holds D, E, F as consecutive floats.
    virtual void put_row(int row, const float* first, int stride) = 0;
};

// Builds one working image from DEF rows. Construction marks the target's B0
// as not chosen (-1); the rows fill the target's e and f planes and its B
// plane with the linear brightness; finish() or finish_with_B0() then fixes B0
// and turns the B plane into lin-log in place. Exactly one of them is called, after all rows.
class _internal_image_DEF_row_recipient : public _DEF_row_recipient {
public:
    // The target is not owned and must outlive the recipient.
    explicit _internal_image_DEF_row_recipient(_internal_image* image);
    ~_internal_image_DEF_row_recipient() override;

    _internal_image_DEF_row_recipient(const _internal_image_DEF_row_recipient&) = delete;
    _internal_image_DEF_row_recipient& operator=(const _internal_image_DEF_row_recipient&) = delete;

    void put_row(int row, const color::_color* values) override;
    void put_row(int row, const float* first, int stride) override;
    // The row's DEF values already stand in the target's planes (D in the B
    // plane, E in e, F in f): they are converted there, to the same values
    // put_row gives them.
    void put_row_in_place(int row);

    // Chooses B0 as the smallest positive value of the Gaussian average of the
    // linear brightness (radius 0.01 * shorter side, clamped to [3, 10]);
    // 0.08852325 when there is none. Progress: 0..0.5 averaging, 0.5..1
    // converting.
    void finish(_task_controller& controller);
    // Uses the given B0 (which must be positive) and converts.
    void finish_with_B0(float B0, _task_controller& controller);

    // The averaging radius finish() uses for an image of that size.
    static float averaging_radius(int width, int height) noexcept;

private:
    // Maps the linear brightness into the target's B plane with its B0.
    void convert(_task_controller& controller);

    _internal_image* m_image;
    int m_width;
    int m_height;
};

}  // namespace zel::image
