/*
 * Registries of input and output drivers, each a process-wide singleton built on first use. An
 * input file is opened either by a driver's name or by probing every input factory, in pool order,
 * on the rewound stream. Output files are created by driver name only. Pool entries of another
 * factory type are skipped while probing, and by name they are reported as an illegal format.
 */
#include <zel/errors.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/utils/mformat.h>

#include <istream>

namespace zel::io {

using zel::utils::mformat;
using zel::utils::translate;

std::string _input_factories::kind_name() const { return "input_driver"; }
_input_factories::~_input_factories() = default;

_config_node _input_factories::describe() const {
    _config_node node("input", translate("zel_io", "Input driver"));
    for (const auto& entry : get_pool()) node.add_subnode(entry.subdriver->describe());
    return node;
}

// Returns the first successful open. If no driver opens the stream and none claims its signature,
// raises the unknown-format error.
std::unique_ptr<_input_file_itf> _input_factories::open_any(std::istream& in) const {
    for (const auto& entry : get_pool()) {
        const auto* factory = dynamic_cast<const _input_factory_itf*>(entry.subdriver.get());
        if (!factory) continue;
        // Cleared first because an earlier driver may have left failbit or eofbit set, and seekg
        // does nothing on a failed stream.
        in.clear();
        in.seekg(0, std::ios::beg);
        try {
            return factory->open(in);
        } catch (const std::exception&) {
            // Not this driver's format (or it could not tell): try the next,
            // unless the stream carries this format's signature, in which case
            // the driver's refusal is the answer.
            bool recognised = false;
            // An exception from recognises counts as not recognised, so probing goes on.
            try {
                in.clear();
                in.seekg(0, std::ios::beg);
                recognised = factory->recognises(in);
            } catch (const std::exception&) {
                recognised = false;
            }
            // Rethrows the exception from open, since the inner handler has finished; no later
            // driver is tried.
            if (recognised) throw;
        }
    }
    raise_runtime_error_str(ZEL_HERE, translate("zel_io", "Input file is of unknown format"));
}

std::unique_ptr<_input_file_itf> _input_factories::open(const std::string& name, std::istream& in) const {
    // A name that finds no entry, or finds one that is not an input factory, raises the same
    // error.
    const auto* factory = dynamic_cast<const _input_factory_itf*>(get_pool().find(name));
    if (!factory)
        raise_runtime_error_fmt(ZEL_HERE,
                                mformat(translate("zel_io", "Illegal input format ''{0}'' specified")) % name);
    return factory->open(in);
}

std::string _output_factories::kind_name() const { return "output_driver"; }
_output_factories::~_output_factories() = default;

std::unique_ptr<_output_file_itf> _output_factories::create_output_file(
    const std::string& name, const image::_generic_image_meta* meta, bool original) const {
    const auto* factory = dynamic_cast<const _output_factory_itf*>(get_pool().find(name));
    if (!factory)
        raise_runtime_error_fmt(
            ZEL_HERE, mformat(translate("zel_io", "Illegal output format specified: ''{0}''")) % name);
    return factory->create(meta, original);
}

const _input_factories& input_factories() {
    // Built once, on the first call; C++11 makes that initialisation thread-safe.
    static const _input_factories instance;
    return instance;
}

const _output_factories& output_factories() {
    static const _output_factories instance;
    return instance;
}

}  // namespace zel::io
