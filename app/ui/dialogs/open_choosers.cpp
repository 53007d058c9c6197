#include "ui/dialogs/open_choosers.h"

#include "ui/dialogs/select_wb_type.h"

namespace {

open_choosers& replaced() {
    static open_choosers choosers;
    return choosers;
}

}  // namespace

bool choose_white_balance_mode(int& mode) {
    if (const auto& answer = replaced().white_balance_mode) return answer(mode);
    return askWhiteBalanceMode(mode);
}

scoped_open_choosers::scoped_open_choosers(open_choosers answers) : previous_(replaced()) {
    if (answers.white_balance_mode) replaced().white_balance_mode = std::move(answers.white_balance_mode);
}

scoped_open_choosers::~scoped_open_choosers() { replaced() = std::move(previous_); }
