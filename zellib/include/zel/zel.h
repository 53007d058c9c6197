// The whole public API of the image library.
#pragma once

// core
#include <zel/errors.h>
#include <zel/utils/base64.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>
