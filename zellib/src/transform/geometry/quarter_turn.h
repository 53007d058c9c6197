// The plane move shared by both quarter turns.
#pragma once

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Turns the three planes by a quarter turn (clockwise or not) into new
// planes of the swapped size, brightness, e and f in that order under the
// progress ranges 0 .. 0.33, 0.33 .. 0.66 and 0.66 .. 0.99, each plane
// stepping once per source row; the image takes the new planes at the end
// and progress 1 is reported. Values are moved unchanged.
void quarter_turn(image::_internal_image* image, _task_controller* controller, bool clockwise);

}  // namespace zel::transformation
