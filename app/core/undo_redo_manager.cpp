#include "core/undo_redo_manager.h"

#include <zel/errors.h>

#include <algorithm>
#include <new>

// The operation list keeps one element fewer than the state list: 256.
_undo_redo_manager::_undo_redo_manager() : images_(256), operations_(255) {}

_undo_redo_manager::~_undo_redo_manager() { clear(); }

std::unique_ptr<_undo_redo_manager> _undo_redo_manager::create() { return std::make_unique<_undo_redo_manager>(); }

void _undo_redo_manager::push_image(_historic_image* raw) {
    if (!raw || raw == current_) return;
    std::unique_ptr<_historic_image> state(raw);
    try {
        // Written first: when the file cannot be written the history and the
        // current state stay as they were.
        state->swap_out();
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
    if (current_) current_->release_memory();
    current_ = state.get();
    images_.clear_redo();
    // The operation that led from the dropped state to its successor goes
    // with it.
    if (images_.bounded_push(std::move(state))) operations_.drop_oldest();
}

void _undo_redo_manager::push_operation(const _operation_ui& operation) {
    auto copy = std::make_unique<_operation_ui>(operation);
    operations_.clear_redo();
    operations_.bounded_push(std::move(copy));
}

void _undo_redo_manager::undo(int n) {
    const int possible = undo_count() - 1;
    if (possible < 1) return;
    n = std::clamp(n, 1, possible);
    const int ops = operations_.move_to_redo(n);
    const int states = images_.move_to_redo(n);
    restore_current(true, ops, states);
}

void _undo_redo_manager::redo(int n) {
    const int possible = redo_count();
    if (possible < 1) return;
    n = std::clamp(n, 1, possible);
    const int ops = operations_.move_to_undo(n);
    const int states = images_.move_to_undo(n);
    restore_current(false, ops, states);
}

void _undo_redo_manager::restore_current(bool undoing, int operations_moved, int states_moved) {
    _historic_image* next = images_.newest_undo();
    if (next == current_) return;
    try {
        // The next state is read in before the current one is parked, so a
        // failure leaves the current state resident and untouched.
        if (next && !next->is_resident()) next->swap_in();
    } catch (...) {
        if (undoing) {
            operations_.move_to_undo(operations_moved);
            images_.move_to_undo(states_moved);
        } else {
            operations_.move_to_redo(operations_moved);
            images_.move_to_redo(states_moved);
        }
        if (current_ && !current_->is_resident()) {
            // Not reached while the current state stays resident; kept so the
            // document never ends without a working image if it was parked.
            try {
                current_->swap_in();
            } catch (...) {
            }
        }
        try {
            throw;
        } catch (const std::bad_alloc&) {
            throw zel::_nvserror("Out of memory", "", "", 0);
        }
    }
    if (current_) current_->release_memory();
    current_ = next;
}

void _undo_redo_manager::clear() {
    current_ = nullptr;
    operations_.clear();
    images_.clear();
}

QString _undo_redo_manager::undo_operation_name() const {
    const _operation_ui* op = operations_.newest_undo();
    return op ? op->translated_type_name() : QString();
}

QString _undo_redo_manager::redo_operation_name() const {
    const _operation_ui* op = operations_.newest_redo();
    return op ? op->translated_type_name() : QString();
}

QString _undo_redo_manager::operation_caption(int index) const {
    const auto& list = operations_.undo_list();
    if (index < 0 || index >= int(list.size())) return QString();
    auto it = list.begin();
    std::advance(it, index);
    return (*it)->get_caption();
}
