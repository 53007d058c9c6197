// The adapter between the standard stream the reader is given and the
// OpenEXR library's own stream interface, plus the settings every OpenEXR
// call of ours shares (size limits, thread count). The writer's stream is in
// openexrchunks.cpp.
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

// The image size limits of the library for OpenEXR headers, and the
// library's thread count for OpenEXR's own workers.
void prepare_openexr();

}  // namespace zel::io::openexr
