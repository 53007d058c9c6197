// The two format registries: the pools "input_driver" and "output_driver"
// with probing, lookup by name or alias and the input description tree.
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace zel::image {
class _generic_image_meta;
}

namespace zel::io {

class _input_file_itf;
class _output_file_itf;

class _input_factories : public common_driver::_common_driver {
public:
    std::string kind_name() const override;  // "input_driver"
    ~_input_factories() override;

    // The node "input" ("Input driver") with one subnode per registered
    // reader, in registration order.
    _config_node describe() const;

    // Tries every reader in registration order, each on the stream cleared
    // and rewound to position 0; the first that opens it wins. A reader that
    // throws any std::exception is passed over; anything else ends the probe.
    // When all refuse: _nvserror_runtime "Input file is of unknown format".
    std::unique_ptr<_input_file_itf> open_any(std::istream& in) const;

    // Opens the stream at its current position with the reader registered
    // under that name or alias (exact case); the reader's refusal passes
    // through. An unknown name raises "Illegal input format '<name>' specified".
    std::unique_ptr<_input_file_itf> open(const std::string& name, std::istream& in) const;
};

class _output_factories : public common_driver::_common_driver {
public:
    std::string kind_name() const override;  // "output_driver"
    ~_output_factories() override;

    // The output file of the writer registered under that name or alias.
    // An unknown name raises "Illegal output format specified: '<name>'".
    std::unique_ptr<_output_file_itf> create_output_file(const std::string& name,
                                                         const image::_generic_image_meta* meta,
                                                         bool original) const;
};

// The process-wide registries.
const _input_factories& input_factories();
const _output_factories& output_factories();

// The camera RAW reader lives in an area above io; it takes its row of the
// table through this slot, which the library start-up (zel::initialize)
// fills. While it is empty the row is left out.
using input_factory_maker = std::unique_ptr<common_driver::_common_subdriver> (*)();
void set_raw_input_factory(input_factory_maker maker);

// Registers the format drivers into both pools, in the order in which "auto"
// probing tries the readers. A second call fails at the first name with the
// pool's conflict error.
void register_io_drivers();
// The same registration, made when each pool is first used (what the
// application's library start-up asks for: a process that reads no file
// builds no reader). Once per process.
void register_io_drivers_on_first_use();

}  // namespace zel::io
