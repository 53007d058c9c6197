#include <zel/io/factories.h>

namespace zel::io {

// The registration order is the probing order of "auto": a file two readers
// would take goes to the earlier one (a Qor file is a TIFF container and must
// reach the Qor reader first; anything the RAW reader takes never reaches the
// TIFF reader). The rows, in order:
//   qor in, qor out, bmp in, bmp out, bin in, jpeg in, jpeg out, meta out,
//   exr in, exr out, pic in, raw in, tiff in, tiff out.
// Each format adds its factories at its own rows as it is built.
void register_io_drivers() {
}

}  // namespace zel::io
