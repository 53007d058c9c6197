// Base64 (RFC 4648 alphabet, with padding, no line breaks) for binary data
// carried in metadata text.
#pragma once

#include <string>

namespace zel::utils {

std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

}  // namespace zel::utils
