// The classes of the 43 catalogue members. Each is stateless: an apply side
// (_transform_transform_itf, first base) and a self-description side
// (_common_subdriver, second base), directly or through a family base that
// holds what its members share. The definitions live one member per source
// file, next to the member's kernel.
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/transformation/transform_itf.h>

namespace zel::transformation {

// The two members every catalogue class defines.
#define ZEL_TRANSFORMATION_MEMBERS                                          \
    _config_node describe() const override;                                 \
    void apply(image::_internal_image* image, const _config_params& params, \
               _task_controller* controller) const override

// A catalogue member deriving from both interfaces directly.
#define ZEL_TRANSFORMATION_CLASS(cls)                                                            \
    class cls final : public _transform_transform_itf, public common_driver::_common_subdriver { \
    public:                                                                                      \
        ZEL_TRANSFORMATION_MEMBERS;                                                              \
    }

// A catalogue member of a family.
#define ZEL_TRANSFORMATION_FAMILY_MEMBER(cls, base) \
    class cls final : public base {                 \
    public:                                         \
        ZEL_TRANSFORMATION_MEMBERS;                 \
    }

// Family bases: both interfaces, plus the declarations of the parameters the
// family shares, which its members declare first, before their own.
class _local_contrast_base : public _transform_transform_itf,
                             public common_driver::_common_subdriver {
public:
    // radius, gamma, threshold
    static void declare_params(_config_node& node);
    // Reads radius, gamma and threshold and checks them in that order
    // (bad-argument error); false when gamma leaves the image as it is.
    static bool check(const _config_params& params);
};

class _shadow_highlight_base : public _transform_transform_itf,
                               public common_driver::_common_subdriver {
public:
    // radius, shadow, highlight, Binvariant, lcntr-adj
    static void declare_params(_config_node& node);
    // Reads the shared parameters and checks them (bad-argument error);
    // false when shadow and highlight are both exactly 1, in which case B0
    // and lcntr-adj are not checked.
    static bool check_params(const image::_internal_image& image, const _config_params& params);
};

class _shadow_highlight2_base : public _transform_transform_itf,
                                public common_driver::_common_subdriver {
public:
    // radius, shadow, highlight, shadow-threshold, highlight-threshold, lcntr-adj
    static void declare_params(_config_node& node);
    // As _shadow_highlight_base::check_params, with the two thresholds.
    static bool check_params(const image::_internal_image& image, const _config_params& params);
};

class _wand_contrast_base : public _transform_transform_itf,
                            public common_driver::_common_subdriver {
public:
    // contrast, Bmax
    static void declare_params(_config_node& node);
    // Reads contrast and Bmax and checks them in that order.
    static void check_params(const _config_params& params);
};

class _wand_highlights_base : public _transform_transform_itf,
                              public common_driver::_common_subdriver {
public:
    // Bavg
    static void declare_params(_config_node& node);
};

class _wand_shl_base : public _transform_transform_itf, public common_driver::_common_subdriver {
public:
    // contrast, Bmax
    static void declare_params(_config_node& node);
    // Reads contrast and Bmax and checks them in that order.
    static void check_params(const _config_params& params);
};

// Catalogue order.
ZEL_TRANSFORMATION_CLASS(_bleaching_absolute);
ZEL_TRANSFORMATION_CLASS(_bleaching_baverage);
ZEL_TRANSFORMATION_CLASS(_bleaching_relative);
ZEL_TRANSFORMATION_CLASS(_brightness);
ZEL_TRANSFORMATION_CLASS(_chroma);
ZEL_TRANSFORMATION_CLASS(_colorequalizer);
ZEL_TRANSFORMATION_CLASS(_hue);
ZEL_TRANSFORMATION_CLASS(_colorcorrection);
ZEL_TRANSFORMATION_CLASS(_contrast);
ZEL_TRANSFORMATION_CLASS(_crop);
ZEL_TRANSFORMATION_CLASS(_gamutclip);
ZEL_TRANSFORMATION_CLASS(_gamutmapping);
ZEL_TRANSFORMATION_CLASS(_keypoints);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_local_contrast, _local_contrast_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_local_contrast2, _local_contrast_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_local_contrast3, _local_contrast_base);
ZEL_TRANSFORMATION_CLASS(_nr_brightness);
ZEL_TRANSFORMATION_CLASS(_nr_chromatic);
ZEL_TRANSFORMATION_CLASS(_nr_dark);
ZEL_TRANSFORMATION_CLASS(_none);
ZEL_TRANSFORMATION_CLASS(_whitepipette);
ZEL_TRANSFORMATION_CLASS(_graypipette);
ZEL_TRANSFORMATION_CLASS(_blackpipette);
ZEL_TRANSFORMATION_CLASS(_resize);
ZEL_TRANSFORMATION_CLASS(_rotate_arbitrary);
ZEL_TRANSFORMATION_CLASS(_rotate_cw);
ZEL_TRANSFORMATION_CLASS(_rotate_ccw);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight, _shadow_highlight_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight2, _shadow_highlight_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight3, _shadow_highlight_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight21, _shadow_highlight2_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight22, _shadow_highlight2_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_shadow_highlight23, _shadow_highlight2_base);
ZEL_TRANSFORMATION_CLASS(_toning);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_contrast, _wand_contrast_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_contrast2, _wand_contrast_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_contrast3, _wand_contrast_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_highlights, _wand_highlights_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_shl, _wand_shl_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_shl2, _wand_shl_base);
ZEL_TRANSFORMATION_FAMILY_MEMBER(_wand_shl3, _wand_shl_base);
ZEL_TRANSFORMATION_CLASS(_wb_bradford);
ZEL_TRANSFORMATION_CLASS(_wb_locus);

}  // namespace zel::transformation
