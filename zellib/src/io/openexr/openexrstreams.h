// Adapters between the standard streams the drivers are given and the
// OpenEXR library's own stream interfaces, plus the settings every OpenEXR
// call of ours shares (size limits, thread count).
#pragma once
#include <OpenEXR/ImfIO.h>

#include <iosfwd>

namespace zel::io::openexr {

// Reads from a borrowed stream; a failed read or seek throws Iex::EioExc.
class _stdistream : public Imf::IStream {
public:
    explicit _stdistream(std::istream& in);
    bool read(char c[], int n) override;
    uint64_t tellg() override;
    void seekg(uint64_t pos) override;
    void clear() override;

private:
    std::istream& in_;
};

// Writes to a borrowed stream; a failed write or seek throws Iex::IoExc so
// that a full disk fails the save.
class _imf_ostream : public Imf::OStream {
public:
    explicit _imf_ostream(std::ostream& out);
    void write(const char c[], int n) override;
    uint64_t tellp() override;
    void seekp(uint64_t pos) override;

private:
    std::ostream& out_;
};

// The image size limits of the library for OpenEXR headers, and the
// library's thread count for OpenEXR's own workers.
void prepare_openexr();

}  // namespace zel::io::openexr
