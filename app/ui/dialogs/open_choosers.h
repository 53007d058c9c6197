// The questions of the open command: the white-balance mode of a camera RAW
// file (and the file choosers beside it). Callers ask through these
// functions, which run the real modal dialogs unless a test has put its own
// answers in their place with `scoped_open_choosers`.
#pragma once

#include <functional>

struct open_choosers {
    // Answers the white-balance question like askWhiteBalanceMode: true with
    // the mode written, false (mode untouched) when it was cancelled.
    std::function<bool(int& mode)> white_balance_mode;
};

// The white-balance question (askWhiteBalanceMode unless replaced).
bool choose_white_balance_mode(int& mode);

// Puts the given answers in place of the real dialogs for its lifetime; the
// choosers it leaves empty keep asking as before. GUI thread only.
class scoped_open_choosers {
public:
    explicit scoped_open_choosers(open_choosers answers);
    ~scoped_open_choosers();
    scoped_open_choosers(const scoped_open_choosers&) = delete;
    scoped_open_choosers& operator=(const scoped_open_choosers&) = delete;

private:
    open_choosers previous_;
};
