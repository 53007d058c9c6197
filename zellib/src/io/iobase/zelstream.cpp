/*
 * File streams opened from wide-character paths, which are converted to UTF-8 for the system. Each
 * stream owns its file buffer and a character array of zelstream_buffer_size, which is handed to
 * the buffer before every open. open sets failbit when a file is already open or when the path
 * cannot be encoded. adopt swaps in a buffer opened elsewhere. The destructors release the buffer
 * and then detach it from the base stream.
 */
#include <zel/io/zelstream.h>
#include <zel/utils/charconv.h>

namespace zel::io {

namespace {

// The path as the bytes handed to the system; a text that cannot be encoded
// gives no path (the open then fails).
bool to_system_path(const std::wstring& path, std::string& out) {
    try {
        out = zel::utils::wstring_to_utf8(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

template <typename Char>
_basic_zelofstream<Char>::_basic_zelofstream()
    : std::basic_ostream<Char>(nullptr), buffer_(std::make_unique<filebuf_type>()) {
    // The base is built without a buffer because members are initialised after bases; init
    // attaches buffer_ once it exists.
    this->init(buffer_.get());
}

template <typename Char>
_basic_zelofstream<Char>::_basic_zelofstream(const std::wstring& path, std::ios::openmode mode)
    : _basic_zelofstream() {
    open(path, mode);
}

template <typename Char>
_basic_zelofstream<Char>::~_basic_zelofstream() {
    // The buffer closes its file; the stream must not use it afterwards.
    buffer_.reset();
    this->rdbuf(nullptr);
}

template <typename Char>
void _basic_zelofstream<Char>::open(const std::wstring& path, std::ios::openmode mode) {
    std::string name;
    // A second open on an open stream is refused rather than closing the first file.
    if (buffer_->is_open() || !to_system_path(path, name)) {
        this->setstate(std::ios::failbit);
        return;
    }
    // The array is allocated once and reused for later opens.
    if (!storage_) storage_ = std::make_unique<Char[]>(zelstream_buffer_size);
    buffer_->pubsetbuf(storage_.get(), static_cast<std::streamsize>(zelstream_buffer_size));
    // Output is always added to mode, so a mode of only binary still opens the file for writing.
    if (!buffer_->open(name, mode | std::ios::out))
        this->setstate(std::ios::failbit);
    else
        this->clear();
}

template <typename Char>
void _basic_zelofstream<Char>::close() {
    // A buffer with no open file also fails to close, so closing twice sets failbit.
    if (!buffer_->close()) this->setstate(std::ios::failbit);
}

template <typename Char>
bool _basic_zelofstream<Char>::is_open() const {
    return buffer_->is_open();
}

template <typename Char>
void _basic_zelofstream<Char>::adopt(std::unique_ptr<filebuf_type> buffer) {
    buffer_ = std::move(buffer);
    this->rdbuf(buffer_.get());  // also clears the state
    // A buffer that arrives without an open file leaves the stream failed, which callers can check
    // through is_open.
    if (!buffer_->is_open()) this->setstate(std::ios::failbit);
}

template <typename Char>
_basic_zelifstream<Char>::_basic_zelifstream()
    : std::basic_istream<Char>(nullptr), buffer_(std::make_unique<filebuf_type>()) {
    this->init(buffer_.get());
}

template <typename Char>
_basic_zelifstream<Char>::_basic_zelifstream(const std::wstring& path, std::ios::openmode mode)
    : _basic_zelifstream() {
    open(path, mode);
}

template <typename Char>
_basic_zelifstream<Char>::~_basic_zelifstream() {
    buffer_.reset();
    this->rdbuf(nullptr);
}

template <typename Char>
void _basic_zelifstream<Char>::open(const std::wstring& path, std::ios::openmode mode) {
    std::string name;
    if (buffer_->is_open() || !to_system_path(path, name)) {
        this->setstate(std::ios::failbit);
        return;
    }
    if (!storage_) storage_ = std::make_unique<Char[]>(zelstream_buffer_size);
    buffer_->pubsetbuf(storage_.get(), static_cast<std::streamsize>(zelstream_buffer_size));
    // Input is always added to mode, as output is for the output stream.
    if (!buffer_->open(name, mode | std::ios::in))
        this->setstate(std::ios::failbit);
    else
        this->clear();
}

template <typename Char>
void _basic_zelifstream<Char>::close() {
    if (!buffer_->close()) this->setstate(std::ios::failbit);
}

template <typename Char>
bool _basic_zelifstream<Char>::is_open() const {
    return buffer_->is_open();
}

// Only the char streams are instantiated, so other character types have no definitions to link
// against.
template class _basic_zelofstream<char>;
template class _basic_zelifstream<char>;

}  // namespace zel::io
