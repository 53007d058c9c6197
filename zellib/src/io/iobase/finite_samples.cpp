#include "io/iobase/finite_samples.h"

namespace zel::io::detail {

void make_read_samples_finite(float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = finite_read_sample(p[i]);
}

}  // namespace zel::io::detail
