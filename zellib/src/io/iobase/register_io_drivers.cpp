#include <zel/io/factories.h>

#include "io/dump/dumpinput.h"
#include "io/jpeg/jpeginput.h"
#include "io/jpeg/jpegoutput.h"
#include "io/meta/metaoutput.h"
#include "io/openexr/openexrinput.h"
#include "io/openexr/openexroutput.h"
#include "io/radiance/radianceinput.h"
#include "io/tiff/tiffinput.h"
#include "io/tiff/tiffoutput.h"

namespace zel::io {

namespace {
input_factory_maker raw_input_maker = nullptr;
}  // namespace

void set_raw_input_factory(input_factory_maker maker) { raw_input_maker = maker; }

// The registration order is the probing order of "auto": a file two readers
// would take goes to the earlier one (a Qor file is a TIFF container and must
// reach the Qor reader first; anything the RAW reader takes never reaches the
// TIFF reader). The rows, in order:
//   qor in, qor out, bmp in, bmp out, bin in, jpeg in, jpeg out, meta out,
//   exr in, exr out, pic in, raw in, tiff in, tiff out.
// Each format adds its factories at its own rows as it is built.
void register_io_drivers() {
    using common_driver::register_subdriver;
    register_subdriver("input_driver", dump_input::make_input_factory());
    register_subdriver("input_driver", jpeg_input::make_input_factory());
    register_subdriver("output_driver", jpeg_output::make_output_factory());
    register_subdriver("output_driver", meta_output::make_output_factory());
    register_subdriver("input_driver", openexr_input::make_input_factory());
    register_subdriver("output_driver", openexr_output::make_output_factory());
    register_subdriver("input_driver", radpic_input::make_input_factory());
    if (raw_input_maker) register_subdriver("input_driver", raw_input_maker());
    register_subdriver("input_driver", tiff32_input::make_input_factory());
    register_subdriver("output_driver", tiff32_output::make_output_factory());
}

}  // namespace zel::io
