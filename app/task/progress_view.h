// What the worker thread's runner needs of a progress dialog: a label, a bar
// that is busy or shows 0 to its maximum, a Cancel button that can be
// enabled, a modal run until the dialog is closed, and an information box.
// The GUI's dialog implements it; the headless view serves tests and the
// command line.
#pragma once

#include <QString>

#include <functional>

class _progress_view {
public:
    virtual ~_progress_view() = default;

    virtual void set_label_text(const QString& text) = 0;
    // Busy: a moving bar without values (range 0 to 0).
    virtual void set_busy(bool busy) = 0;
    virtual void set_cancel_enabled(bool enabled) = 0;
    virtual void set_canceled(bool canceled) = 0;
    virtual void reset() = 0;
    virtual int minimum() const = 0;
    virtual int maximum() const = 0;
    // The value shown; the runner limits it to the range first.
    virtual void set_value(int value) = 0;
    // Runs modally until close() is called from the view's thread.
    virtual void exec() = 0;
    virtual void close() = 0;
    // A modal information box.
    virtual void show_information(const QString& title, const QString& text) = 0;

    // Called when the user presses Cancel; installed by the runner.
    std::function<void()> on_cancel;
};
