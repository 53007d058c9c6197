// The image processor: applies one user operation to a document state and
// makes the next state, and saves a state's working image through the
// library's output drivers. It runs on the task thread; progress and
// cancellation go through the global progress reporter.
#pragma once

#include <memory>

#include <zel/config_params.h>

class _historic_image;
class _operation_ui;

class _image_processor {
public:
    _image_processor() = default;
    virtual ~_image_processor();

    // Runs the operation on a copy of the source state. On success `result`
    // receives the new state (owned by the caller); on failure or
    // cancellation it is left as it was and the source is untouched.
    //
    // Ordinary operations run their library steps by name through the
    // facade's transformation driver, tracing "OPEARTIONS {", each step's
    // name and parameters, and "}". The manual white balance (type 28)
    // develops the state's RAW source again with the white (e, f) of
    // ".srce"/".srcf" and the highlight recovery "highlight_recovery" of its
    // first step: the screen-size copy, or the full source when the state
    // asks for it ("use_original_raw_image") or has no copy.
    //
    // std::bad_alloc becomes zel::_nvserror "Out of memory"; every other
    // error (the driver's "Transformation not found", cancellation, the
    // assertion of a state without RAW source) propagates.
    void process(const _historic_image* source, std::unique_ptr<_historic_image>& result,
                 const _operation_ui& operation);

    // Writes the state's working image with the output driver: "file",
    // "format" ("none" writes nothing) and the format's options. The file
    // goes through a temporary file, so a failed save leaves the old one.
    // The reporter is not reset: the code that starts the job does that.
    void save(const _historic_image* state, zel::_config_params params);

    // The operation type of the manual white balance.
    static constexpr int kWhiteBalanceManual = 28;
};
