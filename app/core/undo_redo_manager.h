// The document's history: the image states the user steps back and forth
// between, and beside them the operations that led from one state to the
// next (names and captions of the undo and redo menus). The store owns every
// state and operation in it. Only the current state is resident; every other
// state waits in its swap file with its metadata kept in memory.
//
// Used by one thread at a time (the GUI thread waits while a task runs); it
// holds no lock.
#pragma once

#include <QString>

#include <memory>

#include "core/bounded_history.h"
#include "core/historic_image.h"
#include "core/operation.h"

class _undo_redo_manager {
public:
    _undo_redo_manager();
    // Deletes every state (their swap files disappear) and operation.
    virtual ~_undo_redo_manager();

    _undo_redo_manager(const _undo_redo_manager&) = delete;
    _undo_redo_manager& operator=(const _undo_redo_manager&) = delete;

    // A new store, both capacities 256.
    static std::unique_ptr<_undo_redo_manager> create();

    // Takes the state over and makes it current: it is written to its swap
    // file (and stays resident), the previous current state is parked, the
    // redo states are deleted and the state joins the undo list. When the
    // undo list already holds 257 states its oldest state goes, together
    // with the oldest operation, so operation k stays the step from state k
    // to state k + 1. Pushing the current state again, or null, changes
    // nothing. When writing the swap file fails the state is deleted, the
    // history is unchanged and the error propagates.
    void push_image(_historic_image* state);
    void push_image(std::unique_ptr<_historic_image> state) { push_image(state.release()); }
    // Deletes the redo operations and appends a copy of the operation (the
    // list keeps at most 256: one fewer than the states).
    void push_operation(const _operation_ui& operation);

    // Step n states back (n is limited to the states that can be undone: the
    // opened image stays) or forward (limited to the redo list); n below 1 is
    // one step; with nothing to undo or redo nothing changes. The new current
    // state is made resident before the old one is parked. When restoring
    // fails (swap file unreadable, "Out of memory") both histories are as
    // before, the previous state is current and resident, and the error
    // propagates.
    void undo(int n);
    void redo(int n);

    // Deletes every state and operation and forgets the current state.
    void clear();

    bool can_undo() const { return images_.undo_list().size() > 1; }
    bool can_redo() const { return !images_.redo_list().empty(); }
    int undo_count() const { return int(images_.undo_list().size()); }
    int redo_count() const { return int(images_.redo_list().size()); }
    // The operations in the undo and redo lists.
    int undo_operation_count() const { return int(operations_.undo_list().size()); }
    int redo_operation_count() const { return int(operations_.redo_list().size()); }
    _historic_image* current_image() const { return current_; }

    // The translated type name of the newest undo / redo operation; empty
    // when there is none.
    QString undo_operation_name() const;
    QString redo_operation_name() const;
    // The caption of operation `index` of the undo list, counted from the
    // oldest; empty outside the list.
    QString operation_caption(int index) const;

    // The states of the undo list (oldest first) and of the redo list (newest
    // last), for inspection.
    const std::list<std::unique_ptr<_historic_image>>& undo_states() const { return images_.undo_list(); }
    const std::list<std::unique_ptr<_historic_image>>& redo_states() const { return images_.redo_list(); }

private:
    // Makes the newest state of the undo list current. On failure moves the
    // given counts back (operations, then states) in the opposite direction.
    void restore_current(bool undoing, int operations_moved, int states_moved);

    _historic_image* current_ = nullptr;
    _bounded_history<_historic_image> images_;
    _bounded_history<_operation_ui> operations_;
};
