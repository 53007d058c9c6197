/*
 * Translates messages through one process-wide translator installed by set_translator. With none
 * installed, or when it throws a std::exception, the message comes back unchanged. An empty domain
 * is looked up as "global".
 */
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <atomic>
#include <exception>

namespace zel::utils {

namespace {
// Atomic, so a translator can be installed while other threads translate.
std::atomic<_translator_itf*> g_translator{nullptr};
}

void set_translator(_translator_itf* translator) { g_translator.store(translator); }

std::string translate_impl(const std::string& domain, const std::string& message) {
    const std::string dom = domain.empty() ? std::string("global") : domain;
    _translator_itf* t = g_translator.load();
    if (!t) return message;
    try {
        std::string out;
        t->translate(out, dom, message);
        return out;
    } catch (const std::exception&) {
        return message;
    }
}

std::string translate_cstr(const char* domain, const char* message) {
    // Null C strings are treated as empty.
    return translate_impl(domain ? domain : "", message ? message : "");
}

std::string translate(const std::string& domain, const char* message) {
    return translate_impl(domain, message ? message : "");
}

std::string translate_str(const std::string& domain, const std::string& message) {
    return translate_impl(domain, message);
}

// Translates and converts the UTF-8 result to a wide string.
std::wstring translate_w(const std::string& domain, const char* message) {
    return utf8_to_wstring(translate(domain, message));
}

}  // namespace zel::utils
