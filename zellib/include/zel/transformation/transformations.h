// The catalogue of named transformations.
#pragma once

namespace zel::transformation {

// Creates the 43 transformations and registers them, in catalogue order, in
// the pool "transformation_driver". A second call fails at the first name
// with the pool's conflict error.
void register_transformations();
// The same registration, made when the pool is first used (what the
// application's library start-up asks for: a process that runs no
// transformation builds none). Once per process.
void register_transformations_on_first_use();

}  // namespace zel::transformation
