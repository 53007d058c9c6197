// The sQor compressor.
#include <zel/iQor/sqor_compressor.h>

#include <algorithm>
#include <limits>
#include <memory>

#include <zel/errors.h>
#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/plane_writer.h>
#include <zel/iQor/pyramid.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

namespace zel::iQor {

namespace {

template <typename V>
void put_le(std::string& out, V value) {
    auto u = static_cast<std::make_unsigned_t<V>>(value);
    for (std::size_t i = 0; i < sizeof(V); ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The miniature: per sample B (int32), e, f (int16), little-endian.
std::string miniature_bytes(const _quant_image& q) {
    std::string out;
    out.reserve(static_cast<std::size_t>(q.get_size()) * 8);
    for (std::int64_t i = 0; i < q.get_size(); ++i) {
        put_le<std::int32_t>(out, q.B()[i]);
        put_le<std::int16_t>(out, q.e()[i]);
        put_le<std::int16_t>(out, q.f()[i]);
    }
    return out;
}

}  // namespace

void _sqor_compressor::compress(image::_internal_image* pimage, float precision, _task_controller* progress) {
    if (pimage == nullptr)
        raise_assertion_failure(ZEL_HERE, "Assertion 'pimage != 0'");
    if (!pimage->is_valid())
        raise_runtime_error(ZEL_HERE, "Image could not be saved because some colors in the image are invalid");
    _task_controller_dummy dummy;
    _task_controller& ctl = progress ? *progress : dummy;

    const int width = pimage->get_width();
    const int height = pimage->get_height();
    const int depth = pyramid_depth(width, height);

    // Level images: the working image itself, then each 3:1 reduction.
    _task_controller_scaled level_progress(ctl, 0.f, 0.3f);
    const _qor_image_t full(*pimage);
    std::vector<std::unique_ptr<_image_t<float>>> owned;
    std::vector<const _image_t<float>*> levels = {&full};
    for (int k = 0; k < depth; ++k) {
        const auto [cw, ch] = coarser_size(levels.back()->get_width(), levels.back()->get_height());
        owned.push_back(std::make_unique<_image_t<float>>(cw, ch));
        reduce(*levels.back(), *owned.back());
        levels.push_back(owned.back().get());
        level_progress.set_progress(static_cast<float>(k + 1) / static_cast<float>(depth));
    }

    // The quantised pyramid.
    _task_controller_scaled pyramid_progress(ctl, 0.3f, 0.5f);
    std::vector<_quant_image> quants;
    build_pyramid(levels, quantiser_scales(precision, depth), quants, &pyramid_progress);
    levels.clear();
    owned.clear();

    header.width = width;
    header.height = height;
    header.precision = precision;
    background.Blin = pimage->get_B0();
    background.brightness_scale = 30.000002f;
    background.chroma_scale = 100.0f;
    background.miniature = miniature_bytes(quants[0]);
    background.i32MiniatureWidth = quants[0].get_width();
    background.i32MiniatureHeight = quants[0].get_height();
    background.codelen_B.clear();
    background.codelen_C.clear();
    tiles.clear();
    quants.erase(quants.begin());
    if (depth == 0) {
        ctl.set_progress(1.f);
        return;
    }

    // Plane ranges over the remaining levels.
    std::int32_t bmin = std::numeric_limits<std::int32_t>::max(), bmax = std::numeric_limits<std::int32_t>::min();
    std::int16_t emin = 32767, emax = -32768, fmin = 32767, fmax = -32768;
    std::int64_t total = 0;
    for (const _quant_image& q : quants) {
        const std::int64_t n = q.get_size();
        const auto [b0, b1] = std::minmax_element(q.B(), q.B() + n);
        const auto [e0, e1] = std::minmax_element(q.e(), q.e() + n);
        const auto [f0, f1] = std::minmax_element(q.f(), q.f() + n);
        bmin = std::min(bmin, *b0);
        bmax = std::max(bmax, *b1);
        emin = std::min(emin, *e0);
        emax = std::max(emax, *e1);
        fmin = std::min(fmin, *f0);
        fmax = std::max(fmax, *f1);
        total += n;
    }

    // Code lengths: one code for B, one shared by e and f.
    _task_controller_scaled table_progress(ctl, 0.5f, 0.75f);
    histogram<int> hB;
    histogram<short> hE, hF;
    for (std::size_t i = 0; i < quants.size(); ++i) {
        const _quant_image& q = quants[i];
        if (i == 0) {
            hB = histogram<int>(q.B(), q.get_size(), bmin, bmax);
            hE = histogram<short>(q.e(), q.get_size(), emin, emax);
            hF = histogram<short>(q.f(), q.get_size(), fmin, fmax);
        } else {
            hB.add(q.B(), q.get_size());
            hE.add(q.e(), q.get_size());
            hF.add(q.f(), q.get_size());
        }
        table_progress.set_progress(static_cast<float>(i + 1) / static_cast<float>(quants.size()));
    }
    hE.merge(hF);
    const codelength<int> codelenB(hB);
    const codelength<short> codelenC(hE);
    codelenB.write(background.codelen_B);
    codelenC.write(background.codelen_C);

    // Tiles, coarsest first.
    const bitcode<int> codesB(codelenB);
    const bitcode<short> codesC(codelenC);
    float from = 0.75f;
    for (const _quant_image& q : quants) {
        const float to = from + 0.25f * static_cast<float>(q.get_size()) / static_cast<float>(total);
        _task_controller_scaled tile_progress(ctl, from, std::min(to, 1.f));
        _compressed_tile tile;
        tile.width = q.get_width();
        tile.height = q.get_height();
        tile.bytes.reserve(static_cast<std::size_t>(q.get_size()));
        bitostream out(tile.bytes, true);
        _task_controller_scaled pB(tile_progress, 0, 3), pE(tile_progress, 1, 3), pF(tile_progress, 2, 3);
        write_plane(out, q.B(), codesB, codelenB, q.get_height(), q.get_width(), &pB);
        write_plane(out, q.e(), codesC, codelenC, q.get_height(), q.get_width(), &pE);
        write_plane(out, q.f(), codesC, codelenC, q.get_height(), q.get_width(), &pF);
        out.close();
        tiles.push_back(std::move(tile));
        from = to;
    }
    ctl.set_progress(1.f);
}

}  // namespace zel::iQor
