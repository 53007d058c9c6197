/*
 * Reads a whole file into a string. It refuses anything but a regular file no larger than
 * filed_string_limit, and raises a translated can't-read error naming the path on any failure.
 */
#include <zel/errors.h>
#include <zel/io/zelstream.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <sys/stat.h>

namespace zel::io {

namespace {

// A path that does not convert to UTF-8 is shown as "?", so the read error is still the one
// raised.
[[noreturn]] void raise_cant_read(const std::wstring& path) {
    std::string name;
    try {
        name = zel::utils::wstring_to_utf8(path);
    } catch (const std::exception&) {
        name = "?";
    }
    raise_runtime_error_fmt(
        ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "Can''t read file ''{0}''")) % name);
}

}  // namespace

std::string filed_string(const std::wstring& path) {
    _zelifstream in(path, std::ios::in | std::ios::binary);
    if (!in.good()) raise_cant_read(path);

    // Only regular files of bounded size: a profile option naming a device or
    // a huge file must not stall or exhaust the process.
    struct stat st {};
    // Checked after opening, by path; the size from stat also sizes the reserve below.
    if (::stat(zel::utils::wstring_to_utf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > filed_string_limit)
        raise_cant_read(path);

    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char block[1024];
    for (;;) {
        in.read(block, sizeof block);
        const std::streamsize got = in.gcount();
        // gcount is 0 once nothing is left; the final short read sets eof and fail, which end the
        // loop.
        if (got <= 0) break;
        // The limit is checked again while reading, since the file may have grown after stat.
        if (content.size() + static_cast<std::size_t>(got) > filed_string_limit) raise_cant_read(path);
        content.append(block, static_cast<std::size_t>(got));
    }
    // Only bad() counts as an error here, because the final read always leaves eofbit and failbit
    // set.
    if (in.bad()) raise_cant_read(path);
    return content;
}

}  // namespace zel::io
