// The catalogue of named transformations.
#pragma once

namespace zel::transformation {

// Creates the 43 transformations and registers them, in catalogue order, in
// the pool "transformation_driver". Called once by library start-up; a second
// call fails at the first name with the pool's conflict error.
void register_transformations();

}  // namespace zel::transformation
