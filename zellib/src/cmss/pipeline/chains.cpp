// Element chains of the built-in colour spaces: XYZ, sRGB (with or without
// its transfer curve) and linear RGB given by a matrix.
#include <zel/cmss/elements.h>

#include <zel/cmss/mdlut.h>
#include <zel/color/colorspace.h>

namespace zel::cmss {

const float XYZ_TO_DEF[9] = {0.20530617f, 0.71250737f, 0.46703076f, 1.8536675f, -1.2796593f,
                             -0.4428586f, -0.36545104f, 1.0119982f, -0.6104245f};
const float DEF_TO_XYZ[9] = {0.6711598f, 0.4955001f, 0.15401706f, 0.7061342f, 0.02476116f,
                             0.5222934f, 0.7688592f, -0.25559714f, -0.8645224f};

namespace {

_element_ptr xyz_to_def() { return make_matrix3_from_list(std::vector<float>(XYZ_TO_DEF, XYZ_TO_DEF + 9)); }
_element_ptr def_to_xyz() { return make_matrix3_from_list(std::vector<float>(DEF_TO_XYZ, DEF_TO_XYZ + 9)); }

void invert(_element_ptr& e) { dynamic_cast<_transformation_invertible_op_itf&>(*e).invert(); }

}  // namespace

_element_list chain_xyz(const color::_colorspace_XYZ& cs, int t, bool) {
    const int s = cs.get_state();
    _element_list out;
    if (s < t) {
        if (s < 2 && t >= 2) out.push_back(xyz_to_def());
    } else if (s >= 2 && t < 2) {
        out.push_back(def_to_xyz());
    }
    return out;
}

_element_list chain_rgb(const color::_colorspace_RGB& cs, int t, bool) {
    const int s = cs.get_state();
    _element_list out;
    if (s < t) {
        if (s < 2 && t > 1) {
            out.push_back(make_matrix3_from_values(cs.get_matrix()));
            out.push_back(xyz_to_def());
        }
    } else if (s >= 2 && t < 2) {
        out.push_back(def_to_xyz());
        out.push_back(make_matrix3_from_values(cs.get_matrix()));
        invert(out.back());
    }
    return out;
}

_element_list chain_srgb(const color::_colorspace_sRGB& cs, int t, bool use_render_rgb) {
    const int s = cs.get_state();
    curve_data curve;  // the identity for linear sRGB
    if (cs.has_gamma()) {
        curve.g = 2.4f;
        curve.a = 1 / 1.055f;
        curve.b = 0.055f / 1.055f;
        curve.e = 0;
        curve.c = 1 / 12.92f;
        curve.f = 0;
        curve.d = 0.04045f;
    }
    const std::vector<curve_data> curves(3, curve);
    const _xyz r{0.4124574f, 0.2126734f, 0.01933394f};
    const _xyz g{0.3575759f, 0.7151517f, 0.119192f};
    const _xyz b{0.1804373f, 0.0721749f, 0.9503028f};

    _element_list out;
    if (s < t) {
        if (s <= 0 && t > 0) out.push_back(make_mdcurves(curves));
        if (s < 2 && t > 1) {
            out.push_back(make_matrix3_from_columns(r, g, b));
            out.push_back(xyz_to_def());
        }
    } else {
        if (s > 1 && t < 2) {
            out.push_back(def_to_xyz());
            out.push_back(make_matrix3_from_columns(r, g, b));
            invert(out.back());
        }
        if (s > 0 && t <= 0) {
            if (use_render_rgb && cs.has_gamma()) out.push_back(make_render_rgb());
            out.push_back(make_mdcurves(curves));
            invert(out.back());
        }
    }
    return out;
}

}  // namespace zel::cmss
