// A transform file that includes a core header: allowed.
#include <zel/channel.h>
