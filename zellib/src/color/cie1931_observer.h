// The observer table lives in the public colour headers; the library's own
// sources keep including it by this name.
#pragma once

#include "zel/color/cie1931_observer.h"
