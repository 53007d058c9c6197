// The library's message formatter: a template with numbered placeholders
// ("{0}", "{1}") filled argument by argument with operator%.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace zel::utils {

template <typename Char>
class basic_mformat {
public:
    using string_type = std::basic_string<Char>;

    explicit basic_mformat(const string_type& templ);
    explicit basic_mformat(const Char* templ) : basic_mformat(string_type(templ)) {}

    basic_mformat(const basic_mformat& other);
    basic_mformat& operator=(const basic_mformat& other);

    // A copy of this formatter with the next argument supplied.
    template <typename T>
    basic_mformat operator%(const T& value) const {
        basic_mformat copy(*this);
        if constexpr (std::is_enum_v<T>)
            copy.stream_ << static_cast<long long>(value);
        else
            copy.stream_ << value;
        copy.supply(copy.stream_.str());
        return copy;
    }

    // The formatted text.
    string_type str() const;
    operator string_type() const { return str(); }

private:
    void supply(const string_type& text);

    std::vector<string_type> pieces_;
    std::vector<unsigned> slot_numbers_;
    std::vector<string_type> slot_texts_;
    int next_argument_ = 0;
    std::basic_ostringstream<Char> stream_;
};

using mformat = basic_mformat<char>;
using wmformat = basic_mformat<wchar_t>;

template <typename Char>
std::basic_ostream<Char>& operator<<(std::basic_ostream<Char>& os, const basic_mformat<Char>& f) {
    return os << f.str();
}

extern template class basic_mformat<char>;
extern template class basic_mformat<wchar_t>;

// Translation of library messages. Nothing installs a translator by default,
// so every message comes back unchanged.
class _translator_itf {
public:
    virtual ~_translator_itf() = default;
    virtual void translate(std::string& out, const std::string& domain,
                           const std::string& message) = 0;
};

// Installs the process-wide translator (nullptr removes it); not owned.
void set_translator(_translator_itf* translator);

std::string translate_cstr(const char* domain, const char* message);
std::string translate_impl(const std::string& domain, const std::string& message);
std::string translate(const std::string& domain, const char* message);
std::string translate_str(const std::string& domain, const std::string& message);
std::wstring translate_w(const std::string& domain, const char* message);

}  // namespace zel::utils
