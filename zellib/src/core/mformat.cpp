/*
 * Parses a message template into text pieces and numbered "{n}" slots, then fills the slots one
 * argument at a time. Each slot keeps its original placeholder text until supply replaces it, so
 * str() shows unsupplied placeholders verbatim. supply hands the next argument number to every
 * slot with that number, and str joins pieces and slot texts alternately.
 */
#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel::utils {

namespace {

[[noreturn]] void template_error(const std::string& detail) {
    raise_runtime_error_str(ZEL_HERE, "Template error: " + detail);
}

}  // namespace

template <typename Char>
basic_mformat<Char>::basic_mformat(const string_type& templ) {
    // In text, characters are copied; quote follows a lone apostrophe; quoted collects text up to
    // the closing apostrophe; digits reads an index after "{".
    enum class state { text, quote, quoted, digits };
    state st = state::text;
    string_type piece, current, quoted;
    std::string digits;

    auto close_placeholder = [&](Char c, std::size_t pos) {
        if (c != Char('}'))
            template_error("illegal argument index at " + std::to_string(pos));
        if (digits.empty())
            template_error("empty argument at " + std::to_string(pos));
        // The index saturates at 0xFFFFFFFF, so a long run of digits cannot overflow n; "{12}"
        // gives 12.
        unsigned long n = 0;
        for (char d : digits) {
            n = n * 10 + static_cast<unsigned long>(d - '0');
            if (n > 0xFFFFFFFFul) n = 0xFFFFFFFFul;  // saturate absurd indices
        }
        current.push_back(c);
        slot_numbers_.push_back(static_cast<unsigned>(n));
        slot_texts_.push_back(current);
        current.clear();
        st = state::text;
    };

    for (std::size_t pos = 0; pos < templ.size(); ++pos) {
        const Char c = templ[pos];
        switch (st) {
        case state::text:
            // "''" yields one apostrophe, and "'{0}'" yields the literal "{0}", so "Can''t" prints
            // "Can't".
            if (c == Char('\'')) {
                st = state::quote;
            } else if (c == Char('{')) {
                // Each "{" closes the current piece, which keeps pieces_ one element longer than
                // the slot lists once construction ends.
                pieces_.push_back(piece);
                piece.clear();
                current.assign(1, c);
                digits.clear();
                st = state::digits;
            } else {
                piece.push_back(c);
            }
            break;
        case state::quote:
            if (c == Char('\'')) {
                piece.push_back(c);
                st = state::text;
            } else {
                quoted.clear();
                quoted.push_back(c);
                st = state::quoted;
            }
            break;
        case state::quoted:
            if (c == Char('\'')) {
                piece += quoted;
                st = state::text;
            } else {
                quoted.push_back(c);
            }
            break;
        case state::digits:
            if (c >= Char('0') && c <= Char('9')) {
                current.push_back(c);
                digits.push_back(static_cast<char>(c));
            } else {
                close_placeholder(c, pos);
            }
            break;
        }
    }
    // At the end, an unclosed quote keeps its collected text, a lone trailing apostrophe stays
    // literal, and an unfinished "{" raises.
    switch (st) {
    case state::text: break;
    case state::quote: piece.push_back(Char('\'')); break;
    case state::quoted: piece += quoted; break;
    case state::digits: template_error("unfinished argument index");
    }
    pieces_.push_back(piece);
}

template <typename Char>
basic_mformat<Char>::basic_mformat(const basic_mformat& other)
    : pieces_(other.pieces_),
      slot_numbers_(other.slot_numbers_),
      slot_texts_(other.slot_texts_),
      next_argument_(other.next_argument_) {
    // Only the stream's format flags are copied, not its buffered text.
    stream_.flags(other.stream_.flags());
}

template <typename Char>
basic_mformat<Char>& basic_mformat<Char>::operator=(const basic_mformat& other) {
    if (this != &other) {
        pieces_ = other.pieces_;
        slot_numbers_ = other.slot_numbers_;
        slot_texts_ = other.slot_texts_;
        next_argument_ = other.next_argument_;
        stream_.str(string_type());
        stream_.clear();
        stream_.flags(other.stream_.flags());
    }
    return *this;
}

template <typename Char>
void basic_mformat<Char>::supply(const string_type& text) {
    // A negative next_argument_ fills no slot but still advances.
    stream_.str(string_type());
    stream_.clear();
    for (std::size_t i = 0; i < slot_numbers_.size(); ++i)
        if (next_argument_ >= 0 && slot_numbers_[i] == static_cast<unsigned>(next_argument_))
            slot_texts_[i] = text;
    ++next_argument_;
}

template <typename Char>
typename basic_mformat<Char>::string_type basic_mformat<Char>::str() const {
    // front() relies on every constructed object holding at least one piece.
    string_type out = pieces_.front();
    for (std::size_t i = 0; i < slot_texts_.size(); ++i) {
        out += slot_texts_[i];
        out += pieces_[i + 1];
    }
    return out;
}

template class basic_mformat<char>;
template class basic_mformat<wchar_t>;

}  // namespace zel::utils
