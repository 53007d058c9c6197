// Building and reconstructing the quantised pyramid.
#include <zel/iQor/pyramid.h>

#include <zel/errors.h>
#include <zel/task_controller.h>

namespace zel::iQor {

// levels[0] is the finest level and levels[depth] the coarsest. scales[0] belongs to the coarsest
// level and scales[i] to levels[depth - i], so quants runs from coarse to fine. Each finer level
// is quantised against a prediction made from R, the dequantised reconstruction, not from the
// source. This gives the same prediction that reconstruct makes from quants alone.
void build_pyramid(const std::vector<const _image_t<float>*>& levels, const std::vector<float>& scales,
                   std::vector<_quant_image>& quants, _task_controller* progress) {
    ZEL_ASSERT(!levels.empty());
    const int depth = static_cast<int>(levels.size()) - 1;
    ZEL_ASSERT(static_cast<int>(scales.size()) == depth + 1);
    quants.assign(static_cast<std::size_t>(depth) + 1, _quant_image());

    const _image_t<float>& coarsest = *levels[static_cast<std::size_t>(depth)];
    quantise_direct(coarsest, scales[0], quants[0]);
    _image_t<float> R(coarsest.get_width(), coarsest.get_height());
    dequantise_direct(quants[0], scales[0], R);

    _task_controller_dummy dummy;
    // A null progress pointer falls back to a local controller.
    _task_controller& parent = progress ? *progress : dummy;
    for (int i = 1; i <= depth; ++i) {
        // Level i gets the share i - 1 of depth shares of the parent's progress.
        _task_controller_scaled step(parent, i - 1, depth);
        const _image_t<float>& source = *levels[static_cast<std::size_t>(depth - i)];
        step.set_progress(0.25f);
        // Only the finest level takes this branch. No later level needs its reconstruction, so
        // none is built for it.
        if (i == depth) {
            // The full-size prediction is used once: made row by row as it is
            // quantised rather than held whole.
            _task_controller_scaled quant_step(step, 0.25f, 0.75f);
            predict_and_quantise_residual(R, source, scales[static_cast<std::size_t>(i)],
                                          quants[static_cast<std::size_t>(i)], &quant_step);
        } else {
            _image_t<float> P(source.get_width(), source.get_height());
            predict(R, P);
            step.set_progress(0.5f);
            _task_controller_scaled quant_step(step, 0.5f, 0.75f);
            quantise_residual(source, P, scales[static_cast<std::size_t>(i)], quants[static_cast<std::size_t>(i)],
                              &quant_step);
            // P serves as both prediction and output. Each sample's prediction is read before the
            // same index is written.
            dequantise_residual(quants[static_cast<std::size_t>(i)], P, scales[static_cast<std::size_t>(i)], P);
            // After the swap, R holds this level's reconstruction for the next pass. The old
            // buffer now sits in P and is released at the end of the scope.
            std::swap(R, P);
        }
        step.set_progress(1.f);
    }
}

// out must be large enough for the finest level in quants. Progress moves by one share per level,
// so with depth 2 it reports 1/3, 2/3 and 1.
void reconstruct(const std::vector<_quant_image>& quants, const std::vector<float>& scales,
                 _image_t<float>& out, _task_controller* progress) {
    ZEL_ASSERT(!quants.empty());
    ZEL_ASSERT(scales.size() == quants.size());
    const std::size_t depth = quants.size() - 1;
    dequantise_direct(quants[0], scales[0], out);
    if (progress)
        progress->set_progress(1.f / static_cast<float>(depth + 1));
    for (std::size_t i = 1; i <= depth; ++i) {
        const _quant_image& q = quants[i];
        // The coarser level sits packed at the start of the output planes.
        const _image_t<float> coarse(quants[i - 1].get_width(), quants[i - 1].get_height(), out.plane(0),
                                     out.plane(1), out.plane(2));
        // P is separate from out because predict reads the coarse samples from out's planes.
        // predict must finish before dequantise_residual overwrites those planes with this level.
        _image_t<float> P(q.get_width(), q.get_height());
        predict(coarse, P);
        dequantise_residual(q, P, scales[i], out);
        if (progress)
            progress->set_progress(static_cast<float>(i + 1) / static_cast<float>(depth + 1));
    }
}

}  // namespace zel::iQor
