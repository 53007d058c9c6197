// libjpeg's destination manager over a standard output stream, written in
// 4096-byte blocks. The stream's state is not looked at here: the save
// routine checks it when it commits the file.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>

#include <jpeglib.h>

namespace zel::io::jpeg {

struct jpeg_destination {
    jpeg_destination_mgr pub;  // first: libjpeg sees only this part
    std::ostream* stream;
    JOCTET buffer[4096];
};

// A destination over the stream (not owned), to be installed on cinfo->dest.
std::unique_ptr<jpeg_destination> make_jpeg_destination(std::ostream& out);

}  // namespace zel::io::jpeg
