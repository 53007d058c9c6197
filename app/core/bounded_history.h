// One history of the undo store: an undo list (oldest first; its newest element
// is the current one) and a redo list (its newest element is the next to
// redo), both owning their elements. A push beyond the capacity drops the
// oldest element, so the undo list holds at most capacity + 1 elements.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

template <class T>
class _bounded_history {
public:
    explicit _bounded_history(int capacity = 256) : capacity_(capacity) {}

    // Appends to the undo list; first drops its oldest element when it already
    // holds more than the capacity. True when an element was dropped.
    bool bounded_push(std::unique_ptr<T> element) {
        bool dropped = false;
        if (undo_.size() > std::size_t(capacity_)) {
            undo_.pop_front();
            dropped = true;
        }
        undo_.push_back(std::move(element));
        return dropped;
    }

    // Drops the oldest element of the undo list, if any.
    void drop_oldest() {
        if (!undo_.empty()) undo_.pop_front();
    }

    // Moves up to n newest elements from the undo list to the end of the redo
    // list, or back; returns how many moved. No element is dropped: undo and
    // redo only shift elements between the lists, whose total never exceeds
    // what one list may hold.
    int move_to_redo(int n) { return move(undo_, redo_, n); }
    int move_to_undo(int n) { return move(redo_, undo_, n); }

    void clear_redo() { redo_.clear(); }
    void clear() {
        redo_.clear();
        undo_.clear();
    }

    const std::list<std::unique_ptr<T>>& undo_list() const { return undo_; }
    const std::list<std::unique_ptr<T>>& redo_list() const { return redo_; }
    T* newest_undo() const { return undo_.empty() ? nullptr : undo_.back().get(); }
    T* newest_redo() const { return redo_.empty() ? nullptr : redo_.back().get(); }
    int capacity() const { return capacity_; }

private:
    static int move(std::list<std::unique_ptr<T>>& from, std::list<std::unique_ptr<T>>& to, int n) {
        int moved = 0;
        for (; moved < n && !from.empty(); ++moved) to.splice(to.end(), from, std::prev(from.end()));
        return moved;
    }

    std::list<std::unique_ptr<T>> undo_;
    std::list<std::unique_ptr<T>> redo_;
    int capacity_;
};
