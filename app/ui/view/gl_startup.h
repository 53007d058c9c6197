// OpenGL set-up of the process, before the QApplication exists: every OpenGL
// widget gets a compatibility-profile 2.1 context (the image view draws with
// the fixed-function pipeline), buffer swaps do not wait for vertical sync,
// and the contexts of all windows share their textures.
#pragma once

void setup_opengl_defaults();
