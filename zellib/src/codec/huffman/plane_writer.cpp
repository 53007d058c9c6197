// Writing a plane of quantised samples as Huffman codes.
#include <zel/iQor/plane_writer.h>

#include <zel/task_controller.h>

namespace zel::iQor {

// Writes rows × cols samples, read row-major from samples, as their codes. After each row it
// reports (r + 1) / rows to progress when one is given, so 4 rows report 0.25, 0.5, 0.75 and 1.
template <typename T>
void write_plane(bitostream& out, const T* samples, const bitcode<T>& codes,
                 const codelength<T>& lengths, int rows, int cols, _task_controller* progress) {
    // Checked once for the whole plane, since every row takes the same branch.
    const bool single = lengths.single_symbol();
    for (int r = 0; r < rows; ++r) {
        const T* row = samples + static_cast<std::int64_t>(r) * cols;
        if (single) {
            // The code of length 0 goes out as one 0 bit per sample.
            for (int c = 0; c < cols; ++c)
                out.put(0, 1);
        } else {
            // Each column's code comes from codes.find on that sample's value.
            out.put_run(cols, [&](std::int64_t c) { return codes.find(row[c]); });
        }
        if (progress)
            progress->set_progress(static_cast<float>(r + 1) / static_cast<float>(rows));
    }
}

template void write_plane<int>(bitostream&, const int*, const bitcode<int>&, const codelength<int>&, int,
                               int, _task_controller*);
template void write_plane<short>(bitostream&, const short*, const bitcode<short>&,
                                 const codelength<short>&, int, int, _task_controller*);

}  // namespace zel::iQor
