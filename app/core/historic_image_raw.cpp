#include <zel/errors.h>

#include "core/historic_image.h"

// Camera RAW development needs the library's RAW development services; until
// they are linked, RAW files are refused with a clear error.
void _historic_image::load_raw(const QString&, int) {
    zel::raise_not_implemented(ZEL_HERE, "Camera RAW development is not available");
}
