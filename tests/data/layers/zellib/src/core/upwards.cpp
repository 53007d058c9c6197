// A core file that includes a transform header: the layer check refuses it.
#include <zel/errors.h>
#include <zel/transformation/tone.h>
