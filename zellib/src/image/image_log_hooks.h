// Connects the logger to the image model: image sizes in log lines and dumps
// of working images in the working-image stream form.
#pragma once

namespace zel::image {

// Installs the logger's image hooks. Called by library start-up before the
// logger starts.
void install_image_log_hooks();

}  // namespace zel::image
