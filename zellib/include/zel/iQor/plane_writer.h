// Writing one plane of quantised samples as Huffman codes.
#pragma once

#include <cstdint>

#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>

namespace zel {
class _task_controller;
}

namespace zel::iQor {

// Writes rows x cols samples (packed, row by row) as their codes; a plane
// whose table holds a single symbol is written as one 0 bit per sample.
// One progress step per row goes to `progress` (may be null).
template <typename T>
void write_plane(bitostream& out, const T* samples, const bitcode<T>& codes,
                 const codelength<T>& lengths, int rows, int cols, _task_controller* progress);

}  // namespace zel::iQor
