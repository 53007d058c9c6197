// Reader of working-image dumps: the working-image stream form, as images
// are dumped for diagnosis. The driver checks only the marker; the stream
// reader checks everything behind it.
#include "io/dump/dumpinput.h"

#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/io/io_itf.h>
#include <zel/utils/mformat.h>

#include <cstring>
#include <istream>

namespace zel::io::dump_input {

namespace {

// Only a reference to the stream is kept, so the stream must outlive this object. Each create_*
// call rewinds first, so the image and the metadata can both be read from one stream in either
// order.
class _input_dump_file : public _input_file_itf {
public:
    explicit _input_dump_file(std::istream& in) : in_(in) {}
    std::string format_key() const override { return "bin"; }

    std::unique_ptr<image::_generic_image> create_image(_task_controller&) override {
        // open() has already consumed the marker, and the stream reader expects to see it again
        // from offset 0.
        rewind();
        return image::read_internal_image(in_);
    }
    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        rewind();
        return image::read_internal_meta(in_);
    }

private:
    void rewind() {
        // The flags are cleared first, because seekg does nothing on a stream whose failbit is
        // set, for example after a previous read hit the end.
        in_.clear();
        in_.seekg(0);
    }
    std::istream& in_;
};

class _input_dump_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        return _config_node("bin", zel::utils::translate("zel_io", "Input driver for internal image dump"), {});
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        // A short read sets failbit, which the check below catches before the zero-filled buffer
        // is compared.
        char marker[4] = {};
        in.read(marker, 4);
        // Only the exact four bytes "0123" or "3210" are accepted; anything else, or a stream
        // under four bytes, raises.
        if (in.fail() || in.bad() || (std::memcmp(marker, "0123", 4) != 0 && std::memcmp(marker, "3210", 4) != 0))
            raise_runtime_error(ZEL_HERE, "Not image dump file");
        return std::make_unique<_input_dump_file>(in);
    }
    bool recognises(std::istream& in) const override {
        const std::string marker = read_signature(in, 4);
        return marker == "0123" || marker == "3210";
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_dump_factory>();
}

}  // namespace zel::io::dump_input
