// Writer of an image's metadata alone, as the metadata XML; no pixels.
#include "io/meta/metaoutput.h"

#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>
#include <zel/io/io_itf.h>
#include <zel/utils/mformat.h>

#include <ostream>

namespace zel::io::meta_output {

namespace {

// A writer with no options and no state, which reads only the image's meta and never its pixels.
class _meta_output_file : public _output_file_itf {
public:
    std::string format_key() const override { return "meta"; }
    // Reports no progress; the conversion context and task controller go unused, and the XML goes
    // straight to the caller's stream.
    void write(const image::_generic_image& image, std::ostream* out, conversion_context, _task_controller*) override {
        image.get_meta().write_xml(*out);
    }
};

class _meta_output_factory : public common_driver::_common_subdriver, public _output_factory_itf {
public:
    // The "meta" node registers no options and no extension aliases.
    _config_node describe() const override {
        return _config_node("meta", zel::utils::translate("zel_io", "Image metadata dumper"), {});
    }
    // Neither the source meta nor the "original" flag changes the writer; each call makes a fresh
    // one.
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta*, bool) const override {
        return std::make_unique<_meta_output_file>();
    }
};

}  // namespace

// Each call returns a new factory.
std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_meta_output_factory>();
}

}  // namespace zel::io::meta_output
