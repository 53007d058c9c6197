// Transforms from ICC profiles: the conversion model is chosen from the tags
// the profile holds and the rendering intent, and its elements are joined to
// the connection-space handling (Lab or XYZ, adaptation between the D50
// connection space and the D65-based DEF space, absolute colorimetry, the
// black point of version 4 perceptual tables).
#include <zel/cmss/icc_transform.h>

#include <zel/cmss/elements.h>
#include <zel/cmss/icc_profile.h>
#include <zel/cmss/mdlut.h>
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/utils/matrix.h>
#include <zel/utils/mformat.h>

#include <cmath>
#include <map>
#include <string>

namespace zel::cmss {

// Out-of-line defaulted destructors of the two convertor interfaces.
_convertor_dev2def::~_convertor_dev2def() = default;
_convertor_def2dev::~_convertor_def2dev() = default;

namespace {

const char* const TRANSFORM_DOMAIN = "zel_cmss";

[[noreturn]] void refuse_transform(const char* message) {
    raise_runtime_error_str(ZEL_HERE, utils::translate(TRANSFORM_DOMAIN, message));
}

// The white of the DEF side; pcs_adaptation adapts from it to the profile's connection-space
// illuminant.
const _xyz& D65 = DEF_WHITE;
// Added and removed around the adaptation only when black_point_pair holds (version 4 or later
// with perceptual or saturation intent).
const _xyz V4_BLACK{0.003357f, 0.003479f, 0.002869f};
constexpr float TABLE8_TO_DEF = 0.99610895f;   // 0xFF00 / 0xFFFF
constexpr float TABLE8_TO_DEV = 1.0039063f;    // 257 / 256
constexpr float XYZ_TO_DEF_SCALE = 1.9999695f; // 0xFFFF / 0x8000
constexpr float XYZ_TO_DEV_SCALE = 0.50000763f;// 0x10001 / 0x20000
// Version 4 tables encode Lab with L* 100 at 1.0; the pipeline carries the
// version 2 encoding, where L* 100 is 0xFF00 / 0xFFFF. Both a* and b* scale
// by the same factor.
constexpr float LAB4_TO_LAB2 = 0.99610895f;
constexpr float LAB2_TO_LAB4 = 1.0039063f;

// A matrix read from or derived from a profile must be finite, and one that
// is inverted must not be singular.
void check_matrix(const std::vector<float>& m, bool inverted) {
    // Every value must be finite, so NaN or infinity from a damaged tag or from a division by zero
    // is refused.
    for (float v : m)
        if (!std::isfinite(v)) refuse_transform("Bad profile: singular or invalid matrix");
    // The singularity test is relative to size. The determinant, computed in double, must exceed
    // 1e-12 times the cube of the largest magnitude, so scaling a matrix by 1000 scales both sides
    // by 1e9 and leaves the verdict unchanged. The negated comparison also refuses a NaN
    // determinant. Rows (1,2,3), (2,4,6), (0,0,1) give 0 and are refused.
    if (inverted && m.size() == 9) {
        const double det = double(m[0]) * (double(m[4]) * m[8] - double(m[5]) * m[7]) -
                           double(m[1]) * (double(m[3]) * m[8] - double(m[5]) * m[6]) +
                           double(m[2]) * (double(m[3]) * m[7] - double(m[4]) * m[6]);
        double scale = 0;
        for (float v : m) scale = std::max(scale, std::fabs(double(v)));
        if (!(std::fabs(det) > 1e-12 * scale * scale * scale))
            refuse_transform("Bad profile: singular or invalid matrix");
    }
}

// dynamic_cast to a reference raises std::bad_cast when the element is not a 3 x 3 matrix element.
std::vector<float> coefficients(const _transformation_op_itf& e) {
    return dynamic_cast<const _elem_matrix3_itf&>(e).coefficients();
}

// Inverts in place and hands back the same element. An element that is not invertible raises
// std::bad_cast.
_element_ptr inverted(_element_ptr e) {
    dynamic_cast<_transformation_invertible_op_itf&>(*e).invert();
    return e;
}

_element_ptr inverted_curves(const std::vector<curve_data>& curves) { return inverted(make_mdcurves(curves)); }

// Moves the elements to the end of `to` in their order, keeping the stage order each convertor
// built.
void add(_element_list& to, _element_list from) {
    for (auto& e : from) to.push_back(std::move(e));
}

// --- matrix and curves -------------------------------------------------------

struct _trc_data {
    std::vector<curve_data> curves;  // red, green, blue
    _xyz r, g, b;

    // The primaries as columns, laid out row by row: device (1, 0, 0) maps to r, and (1, 1, 1)
    // maps to r + g + b. This is the matrix check_matrix tests before the backward model inverts
    // it.
    std::vector<float> matrix() const { return {r.X, g.X, b.X, r.Y, g.Y, b.Y, r.Z, g.Z, b.Z}; }
};

// Matrix/TRC model towards DEF. The device-to-linear stage applies the three curves (skipped when
// all are identity), and the linear-to-PCS stage applies the primaries matrix.
class _TRC_convertor_dev2def final : public _convertor_dev2def {
public:
    explicit _TRC_convertor_dev2def(_trc_data d) : d_(std::move(d)) {}
    _element_list device_to_linear() const override {
        _element_list out;
        if (!all_identity(d_.curves)) out.push_back(make_mdcurves(d_.curves));
        return out;
    }
    _element_list linear_to_pcs() const override {
        _element_list out;
        out.push_back(make_matrix3_from_columns(d_.r, d_.g, d_.b));
        return out;
    }

private:
    _trc_data d_;
};

// The same model backwards, mirrored: the inverted matrix runs at the PCS stage, then the inverted
// curves run towards the device. This model allows the render-RGB element.
class _TRC_convertor_def2dev final : public _convertor_def2dev {
public:
    explicit _TRC_convertor_def2dev(_trc_data d) : d_(std::move(d)) {}
    _element_list linear_to_device() const override {
        _element_list out;
        if (!all_identity(d_.curves)) out.push_back(inverted_curves(d_.curves));
        return out;
    }
    _element_list pcs_to_linear() const override {
        _element_list out;
        out.push_back(inverted(make_matrix3_from_columns(d_.r, d_.g, d_.b)));
        return out;
    }
    bool allows_render_rgb() const override { return true; }

private:
    _trc_data d_;
};

// --- monochrome curve --------------------------------------------------------

class _mono_TRC_convertor_dev2def final : public _convertor_dev2def {
public:
    // white is the PCS illuminant passed by build_convertor; it is used only for an XYZ connection
    // space.
    _mono_TRC_convertor_dev2def(curve_data c, _xyz white, int pcs) : c_(std::move(c)), white_(white), pcs_(pcs) {}
    _element_list device_to_linear() const override {
        _element_list out;
        if (!c_.is_identity()) out.push_back(make_mdcurves({c_}));
        return out;
    }
    _element_list linear_to_pcs() const override {
        _element_list out;
        // An XYZ connection space spreads the grey along the white; a Lab one goes through L*.
        if (pcs_ == ICC_CS_XYZ) {
            out.push_back(make_gray2xyz(white_));
        } else {
            // The curve gives L* / 100; the pipeline carries L* / 100.390625.
            out.push_back(make_scale3(LAB4_TO_LAB2));
            out.push_back(make_gray2lab());
        }
        return out;
    }

private:
    curve_data c_;
    _xyz white_;
    int pcs_;
};

class _mono_TRC_convertor_def2dev final : public _convertor_def2dev {
public:
    _mono_TRC_convertor_def2dev(curve_data c, _xyz white, int pcs) : c_(std::move(c)), white_(white), pcs_(pcs) {}
    _element_list linear_to_device() const override {
        _element_list out;
        if (!c_.is_identity()) out.push_back(inverted_curves({c_}));
        return out;
    }
    _element_list pcs_to_linear() const override {
        _element_list out;
        if (pcs_ == ICC_CS_XYZ) {
            out.push_back(make_xyz2gray(white_));
        } else {
            // Reverse order of the other direction: grey comes out of Lab first, then the version
            // 2 to version 4 scale, so the inverted curve again sees L* / 100.
            out.push_back(make_lab2gray());
            out.push_back(make_scale3(LAB2_TO_LAB4));
        }
        return out;
    }
    bool allows_render_rgb() const override { return false; }

private:
    curve_data c_;
    _xyz white_;
    int pcs_;
};

// --- lookup tables -----------------------------------------------------------

// A copy of the table tag of either kind.
struct _lut_data {
    // copy_table sets exactly one of the two: mft for "mft1"/"mft2" data, ab otherwise.
    std::unique_ptr<_type_mdlut2> mft;
    std::unique_ptr<_type_lutAB> ab;
};

// A colour lookup table without values stands for "no table" and is left out of the chain.
bool has_values(const clut_data& c) { return !c.values.empty(); }

// Table model towards DEF. The whole table runs at the linear-to-PCS stage and device_to_linear is
// empty, so a chain that stops at state 1 holds only the subtractive step, if any.
class _LUT_convertor_dev2def final : public _convertor_dev2def {
public:
    _LUT_convertor_dev2def(int pcs, _lut_data lut) : pcs_(pcs), lut_(std::move(lut)) {}
    _element_list device_to_linear() const override { return {}; }
    _element_list linear_to_pcs() const override {
        _element_list out;
        if (lut_.mft) {
            const _type_mdlut2& t = *lut_.mft;
            out.push_back(make_matrix3_from_list(t.matrix));
            out.push_back(make_mdcurves(t.input_curves));
            out.push_back(make_mdlut(t.clut));
            out.push_back(make_mdcurves(t.output_curves));
            if (t.signature() == "mft1") out.push_back(make_scale3(TABLE8_TO_DEF));
        } else {
            const _type_lutAB& t = *lut_.ab;
            // The "mAB " parts run as A curves, table, M curves, matrix with offsets, B curves;
            // each absent part is skipped.
            if (!t.a_curves.empty()) out.push_back(make_mdcurves(t.a_curves));
            if (has_values(t.clut)) out.push_back(make_mdlut(t.clut));
            if (!t.m_curves.empty()) out.push_back(make_mdcurves(t.m_curves));
            if (!t.matrix.empty()) {
                out.push_back(make_matrix3_from_list(t.matrix));
                out.push_back(make_shift3(t.offsets));
            }
            if (!t.b_curves.empty()) out.push_back(make_mdcurves(t.b_curves));
            // Only the "mAB " path gets the version 4 to version 2 Lab scale; the mft path adds
            // none.
            if (pcs_ == ICC_CS_LAB) out.push_back(make_scale3(LAB4_TO_LAB2));
        }
        // For an XYZ connection space both table kinds end with XYZ_TO_DEF_SCALE.
        if (pcs_ == ICC_CS_XYZ) out.push_back(make_scale3(XYZ_TO_DEF_SCALE));
        return out;
    }

private:
    int pcs_;
    _lut_data lut_;
};

class _LUT_convertor_def2dev final : public _convertor_def2dev {
public:
    // matrix_only_ marks a table without colour lookup values (for "mBA ", also exactly three
    // identity B curves). Its matrix and offsets then move to pcs_to_linear, and render RGB is
    // allowed.
    _LUT_convertor_def2dev(int pcs, _lut_data lut) : pcs_(pcs), lut_(std::move(lut)) {
        if (lut_.mft)
            matrix_only_ = !has_values(lut_.mft->clut);
        else
            matrix_only_ = lut_.ab->b_curves.size() == 3 && all_identity(lut_.ab->b_curves) &&
                           !has_values(lut_.ab->clut);
    }
    _element_list pcs_to_linear() const override {
        _element_list out;
        // Undoes XYZ_TO_DEF_SCALE before the table sees the values.
        if (pcs_ == ICC_CS_XYZ) out.push_back(make_scale3(XYZ_TO_DEV_SCALE));
        if (lut_.mft) {
            // An mft table's matrix always runs at the PCS stage, ahead of its curves in
            // linear_to_device.
            out.push_back(make_matrix3_from_list(lut_.mft->matrix));
        } else {
            if (pcs_ == ICC_CS_LAB) out.push_back(make_scale3(LAB2_TO_LAB4));
            if (matrix_only_) {
                if (!lut_.ab->matrix.empty()) out.push_back(make_matrix3_from_list(lut_.ab->matrix));
                if (!lut_.ab->offsets.empty()) out.push_back(make_shift3(lut_.ab->offsets));
            }
        }
        return out;
    }
    _element_list linear_to_device() const override {
        _element_list out;
        if (lut_.mft) {
            const _type_mdlut2& t = *lut_.mft;
            // The 8-bit scale mirrors the other direction: it meets the
            // connection-space values before the input curves.
            if (t.signature() == "mft1") out.push_back(make_scale3(TABLE8_TO_DEV));
            if (!all_identity(t.input_curves)) out.push_back(make_mdcurves(t.input_curves));
            out.push_back(make_mdlut(t.clut));
            if (!all_identity(t.output_curves)) out.push_back(make_mdcurves(t.output_curves));
        } else {
            const _type_lutAB& t = *lut_.ab;
            // "mBA " order is B curves, matrix with offsets, M curves, table, A curves. With
            // matrix_only_ set, the first two already ran in pcs_to_linear.
            if (!matrix_only_) {
                if (!all_identity(t.b_curves)) out.push_back(make_mdcurves(t.b_curves));
                if (!t.matrix.empty()) {
                    out.push_back(make_matrix3_from_list(t.matrix));
                    out.push_back(make_shift3(t.offsets));
                }
            }
            if (!all_identity(t.m_curves)) out.push_back(make_mdcurves(t.m_curves));
            if (has_values(t.clut)) out.push_back(make_mdlut(t.clut));
            if (!all_identity(t.a_curves)) out.push_back(make_mdcurves(t.a_curves));
        }
        return out;
    }
    bool allows_render_rgb() const override { return matrix_only_; }

private:
    int pcs_;
    _lut_data lut_;
    bool matrix_only_ = false;
};

// --- model choice ------------------------------------------------------------

enum { MODEL_TABLE = 0, MODEL_PERCEPTUAL = 1, MODEL_MATRIX = 2, MODEL_MONO = 3, MODEL_NONE = 4 };

// The model number -> the tags it needs, for one direction and intent.
class _conversion_models {
public:
    // Intent 0 selects table "0", 2 selects "2", and 1 or 3 select "1". An intent outside 0..3 has
    // no MODEL_TABLE entry, so the choice starts at the perceptual table.
    _conversion_models(bool dev2def, int intent) {
        const std::string prefix = dev2def ? "A2B" : "B2A";
        if (intent >= 0 && intent <= 3)
            models_[MODEL_TABLE] = {prefix + (intent == 0 ? "0" : intent == 2 ? "2" : "1")};
        models_[MODEL_PERCEPTUAL] = {prefix + "0"};
        models_[MODEL_MATRIX] = {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"};
        models_[MODEL_MONO] = {"kTRC"};
    }
    // std::map visits the models in key order. The first model whose tags are all present and none
    // decoded as an error object wins. Example: towards DEF with intent 2, when only "A2B0" and
    // the matrix tags exist, MODEL_PERCEPTUAL is chosen.
    int choose(const _icc_profile& p) const {
        for (const auto& [model, tags] : models_) {
            bool ok = true;
            for (const std::string& tag : tags) {
                const auto it = p.tags.find(tag);
                if (it == p.tags.end() || dynamic_cast<const _tagdata_error_itf*>(it->second.get())) {
                    ok = false;
                    break;
                }
            }
            if (ok) return model;
        }
        return MODEL_NONE;
    }
    // at raises std::out_of_range for a model without a tag list; this is called only for the two
    // table models.
    const std::string& table_tag(int model) const { return models_.at(model).front(); }

private:
    std::map<int, std::vector<std::string>> models_;
};

// build_convertor sets only the convertor of the requested direction; pcs may differ from the
// profile's.
struct _built {
    int model = MODEL_NONE;
    int pcs = 0;
    std::unique_ptr<_convertor_dev2def> dev2def;
    std::unique_ptr<_convertor_def2dev> def2dev;
};

// The convertor gets its own copy of the tag, independent of the profile object. Matrix and
// offsets are checked only for finite values, not for singularity.
_lut_data copy_table(const _icc_profile& p, const std::string& tag) {
    _lut_data lut;
    if (p.has_tag<_type_mdlut2>(tag)) {
        lut.mft = std::make_unique<_type_mdlut2>(p.get_tag<_type_mdlut2>(tag));
        check_matrix(lut.mft->matrix, false);
    } else {
        lut.ab = std::make_unique<_type_lutAB>(p.get_tag<_type_lutAB>(tag));
        check_matrix(lut.ab->matrix, false);
        check_matrix(lut.ab->offsets, false);
    }
    return lut;
}

_built build_convertor(const _icc_profile& p, bool dev2def, int intent) {
    const _conversion_models models(dev2def, intent);
    _built b;
    b.model = models.choose(p);
    b.pcs = p.pcs;
    // The matrix/TRC model produces XYZ from its primaries, so a Lab header PCS is handled as XYZ
    // for that model.
    if (b.pcs == ICC_CS_LAB && b.model == MODEL_MATRIX) b.pcs = ICC_CS_XYZ;

    switch (b.model) {
    case MODEL_TABLE:
    case MODEL_PERCEPTUAL: {
        _lut_data lut = copy_table(p, models.table_tag(b.model));
        if (dev2def)
            b.dev2def = std::make_unique<_LUT_convertor_dev2def>(b.pcs, std::move(lut));
        else
            b.def2dev = std::make_unique<_LUT_convertor_def2dev>(b.pcs, std::move(lut));
        break;
    }
    case MODEL_MATRIX: {
        if (p.channels != 3) refuse_transform("Incorrect use of Matrix/TRC model");
        _trc_data d;
        d.curves = {p.get_curve("rTRC"), p.get_curve("gTRC"), p.get_curve("bTRC")};
        d.r = p.get_xyz("rXYZ");
        d.g = p.get_xyz("gXYZ");
        d.b = p.get_xyz("bXYZ");
        // Checked as inverted because the backward convertor inverts this matrix.
        check_matrix(d.matrix(), true);
        if (dev2def)
            b.dev2def = std::make_unique<_TRC_convertor_dev2def>(std::move(d));
        else
            b.def2dev = std::make_unique<_TRC_convertor_def2dev>(std::move(d));
        break;
    }
    case MODEL_MONO: {
        if (p.channels != 1) refuse_transform("Incorrect use of monochrome TRC model");
        const curve_data& c = p.get_curve("kTRC");
        if (dev2def)
            b.dev2def = std::make_unique<_mono_TRC_convertor_dev2def>(c, p.pcs_illuminant, b.pcs);
        else
            b.def2dev = std::make_unique<_mono_TRC_convertor_def2dev>(c, p.pcs_illuminant, b.pcs);
        break;
    }
    default:
        // refuse_transform never returns, so a _built without a convertor is never returned.
        refuse_transform("Can't find suitable conversion tags");
    }
    return b;
}

// For subtractive data make_subtractive is placed on the device side in both directions: first
// towards DEF, last towards the device.
bool subtractive(const _icc_profile& p) {
    return p.data_colorspace == ICC_CS_CMYK || p.data_colorspace == ICC_CS_CMY;
}

bool black_point_pair(const _icc_profile& p, int intent) {
    return p.version >= 4 && (intent == ICC_INTENT_PERCEPTUAL || intent == ICC_INTENT_SATURATION);
}

std::vector<float> xyz_vector(const _xyz& v) { return {v.X, v.Y, v.Z}; }

// The adaptation from the connection space to the DEF side's XYZ: for
// absolute colorimetry the profile's own adaptation from its media white,
// otherwise Bradford from D65 to D50, each made exact at its whites.
_element_ptr pcs_adaptation(const _icc_profile& p, int intent) {
    // Maps DEF-side XYZ to connection-space XYZ. The dev2def chain inverts it, so the result is
    // checked as invertible.
    _element_ptr m;
    if (intent == ICC_INTENT_ABSOLUTE_COLORIMETRIC) {
        check_matrix(p.chad, true);
        // Absolute colorimetry: the profile's adaptation, made exact so the media white lands on
        // the PCS illuminant.
        m = make_adapted_matrix(p.chad, p.pcs_illuminant, p.media_white);
    } else {
        m = make_adapted_matrix(coefficients(*make_bradford(D65, p.pcs_illuminant)), p.pcs_illuminant, D65);
    }
    check_matrix(coefficients(*m), true);
    return m;
}

}  // namespace

// Scales each row i of m by d_i = wd_i / (m ws)_i, so the result maps ws exactly to wd. Example: m
// identity, ws (0.5, 1, 2), wd (1, 1, 1) gives d = (2, 1, 0.5), and ws maps to (1, 1, 1). A zero
// component of m ws gives an infinite factor, which check_matrix refuses in pcs_adaptation.
_element_ptr make_adapted_matrix(const std::vector<float>& m, const _xyz& wd, const _xyz& ws) {
    ZEL_ASSERT(m.size() == 9);
    const float mw[3] = {m[0] * ws.X + m[1] * ws.Y + m[2] * ws.Z, m[3] * ws.X + m[4] * ws.Y + m[5] * ws.Z,
                         m[6] * ws.X + m[7] * ws.Y + m[8] * ws.Z};
    const float d[3] = {wd.X / mw[0], wd.Y / mw[1], wd.Z / mw[2]};
    std::vector<float> r(9);
    for (int i = 0; i < 9; ++i) r[i] = d[i / 3] * m[i];
    return make_matrix3_from_list(r);
}

// Each call parses the profile again and builds the convertor before anything else, so a profile
// without a usable model is refused even when no stage is added. Example: s 0 and t 2 add both
// blocks, s 1 and t 2 only the second. The last parameter is unused.
_element_list create_transform_icc_dev2def(int intent, const color::_colorspace_ICC& cs, int t, bool) {
    const int s = cs.get_state();
    const _icc_profile p(cs.get_profile());
    const _built b = build_convertor(p, true, intent);
    _element_list out;
    if (s < 1 && 1 <= t) {
        if (subtractive(p)) out.push_back(make_subtractive(unsigned(p.channels)));
        add(out, b.dev2def->device_to_linear());
    }
    if (s < 2 && 2 <= t) {
        add(out, b.dev2def->linear_to_pcs());
        // Lab is clamped, turned into XYZ relative to the illuminant, then multiplied by the
        // illuminant, giving the same form the XYZ branch has.
        if (b.pcs == ICC_CS_LAB) {
            out.push_back(make_clamplab());
            out.push_back(make_lab2relxyz());
            out.push_back(make_scale3_from_vector(xyz_vector(p.pcs_illuminant)));
        } else {
            out.push_back(make_clampxyz(p.media_white));
        }
        // Scale, then shift: y = x / (1 - b) - b. create_transform_icc_def2dev undoes it with a
        // shift, then a scale: x = (y + b)(1 - b).
        if (black_point_pair(p, intent)) {
            out.push_back(make_scale3_from_vector(
                {1 / (1 - V4_BLACK.X), 1 / (1 - V4_BLACK.Y), 1 / (1 - V4_BLACK.Z)}));
            out.push_back(make_shift3({-V4_BLACK.X, -V4_BLACK.Y, -V4_BLACK.Z}));
        }
        // Back from connection-space XYZ to DEF-side XYZ, then into DEF.
        out.push_back(inverted(pcs_adaptation(p, intent)));
        out.push_back(make_matrix3_from_list(std::vector<float>(XYZ_TO_DEF, XYZ_TO_DEF + 9)));
    }
    return out;
}

_element_list create_transform_icc_def2dev(int intent, const color::_colorspace_ICC& cs, int t,
                                           bool use_render_rgb) {
    // Mirror of dev2def. Stage 2 to 1 runs DEF, XYZ, adaptation, black point, clamp, Lab encoding,
    // then the convertor's pcs_to_linear; stage 1 to 0 runs linear_to_device and the subtractive
    // step. Example: s 2 and t 0 add both blocks, s 2 and t 1 only the first.
    const int s = cs.get_state();
    const _icc_profile p(cs.get_profile());
    const _built b = build_convertor(p, false, intent);
    _element_list out;
    if (s > 1 && 1 >= t) {
        out.push_back(make_matrix3_from_list(std::vector<float>(DEF_TO_XYZ, DEF_TO_XYZ + 9)));
        out.push_back(pcs_adaptation(p, intent));
        if (black_point_pair(p, intent)) {
            out.push_back(make_shift3(xyz_vector(V4_BLACK)));
            out.push_back(make_scale3_from_vector({1 - V4_BLACK.X, 1 - V4_BLACK.Y, 1 - V4_BLACK.Z}));
        }
        out.push_back(make_clampxyz(p.media_white));
        if (b.pcs == ICC_CS_LAB) {
            out.push_back(make_clampxyz(p.media_white));
            // Dividing by the illuminant undoes the multiplication made in the other direction
            // before relxyz2lab.
            out.push_back(make_scale3_from_vector(
                {1 / p.pcs_illuminant.X, 1 / p.pcs_illuminant.Y, 1 / p.pcs_illuminant.Z}));
            out.push_back(make_relxyz2lab());
        }
        add(out, b.def2dev->pcs_to_linear());
    }
    if (s > 0 && 0 >= t) {
        // Render RGB is added only when the caller asks for it, the profile was fully read, its
        // data are RGB and the convertor allows it (matrix/TRC, or a matrix-only table).
        if (use_render_rgb && p.complete && p.data_colorspace == ICC_CS_RGB && b.def2dev->allows_render_rgb())
            out.push_back(make_render_rgb());
        add(out, b.def2dev->linear_to_device());
        if (subtractive(p)) out.push_back(make_subtractive(unsigned(p.channels)));
    }
    return out;
}

_element_list chain_icc(int intent, const color::_colorspace_ICC& cs, int target_state, bool use_render_rgb) {
    // Equal states take the def2dev path, where both blocks stay empty (for example s = t = 1),
    // yet the profile is still parsed and a model must still be found.
    if (cs.get_state() < target_state)
        return create_transform_icc_dev2def(intent, cs, target_state, use_render_rgb);
    return create_transform_icc_def2dev(intent, cs, target_state, use_render_rgb);
}

}  // namespace zel::cmss
