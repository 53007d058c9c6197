#include <zel/io/factories.h>

#include "io/bmp/bmpinput.h"
#include "io/bmp/bmpoutput.h"
#include "io/dump/dumpinput.h"
#include "io/jpeg/jpeginput.h"
#include "io/jpeg/jpegoutput.h"
#include "io/meta/metaoutput.h"
#include "io/openexr/openexrinput.h"
#include "io/openexr/openexroutput.h"
#include "io/radiance/radianceinput.h"
#include "io/tiff/tiffinput.h"
#include "io/tiff/tiffoutput.h"

#include <zel/io/qor/qor_input.h>
#include <zel/io/qor/qor_output.h>

namespace zel::io {

namespace {

input_factory_maker raw_input_maker = nullptr;

// The registration order is the probing order of "auto": a file two readers
// would take goes to the earlier one (a Qor file is a TIFF container and must
// reach the Qor reader first; anything the RAW reader takes never reaches the
// TIFF reader). The rows, in order:
//   qor in, qor out, bmp in, bmp out, bin in, jpeg in, jpeg out, meta out,
//   exr in, exr out, pic in, raw in, tiff in, tiff out.
// Each format adds its factories at its own rows as it is built. The readers
// and the writers go into pools of their own, so each pool is filled by its
// own function, in the rows' order.
void fill_input_pool(common_driver::_subdriver_pool& pool) {
    pool.add(qor_input::make_input_factory());
    pool.add(bmp_input::make_input_factory());
    pool.add(dump_input::make_input_factory());
    pool.add(jpeg_input::make_input_factory());
    pool.add(openexr_input::make_input_factory());
    pool.add(radpic_input::make_input_factory());
    if (raw_input_maker) pool.add(raw_input_maker());
    pool.add(tiff32_input::make_input_factory());
}

void fill_output_pool(common_driver::_subdriver_pool& pool) {
    pool.add(qor_output::make_output_factory());
    pool.add(bmp_output::make_output_factory());
    pool.add(jpeg_output::make_output_factory());
    pool.add(meta_output::make_output_factory());
    pool.add(openexr_output::make_output_factory());
    pool.add(tiff32_output::make_output_factory());
}

}  // namespace

void set_raw_input_factory(input_factory_maker maker) { raw_input_maker = maker; }

void register_io_drivers() {
    fill_input_pool(common_driver::get_subdriver_pool("input_driver"));
    fill_output_pool(common_driver::get_subdriver_pool("output_driver"));
}

void register_io_drivers_on_first_use() {
    common_driver::register_on_first_use("input_driver", fill_input_pool);
    common_driver::register_on_first_use("output_driver", fill_output_pool);
}

}  // namespace zel::io
