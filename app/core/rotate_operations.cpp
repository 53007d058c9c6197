/*
 * Builds the quarter-turn records: each constructor sets type 2 or 3 and resets the shared
 * progress reporter, and makeOperation passes the record to quarter_turn, which rewrites it in
 * place and returns a copy.
 */
#include "core/rotate_operations.h"

#include "task/progress_reporter.h"

namespace {

_operation_ui quarter_turn(_operation_ui& record, const char* caption, const char* transformation) {
    record.set_caption(QString::fromLatin1(caption));
    // Cleared first, so a repeated call still leaves exactly one step.
    record.clear_operations();
    record.append_operation(_operation_lib(transformation, zel::_config_params()));
    return _operation_ui(record);
}

}  // namespace

rotateCwOperation::rotateCwOperation() : _operation_ui(2) { _progress_reporter::get_instance()->reset(); }

rotateCwOperation::~rotateCwOperation() = default;

_operation_ui rotateCwOperation::makeOperation() { return quarter_turn(*this, "Rotate CW", "rotcw"); }

rotateCcwOperation::rotateCcwOperation() : _operation_ui(3) { _progress_reporter::get_instance()->reset(); }

rotateCcwOperation::~rotateCcwOperation() = default;

_operation_ui rotateCcwOperation::makeOperation() { return quarter_turn(*this, "Rotate CCW", "rotccw"); }
