// Reads uncompressed BMP files (16, 24 or 32 bits per pixel, bottom-up) as texture pictures.
#pragma once

#include "plugins/terrainsaver/mesh/Picture.h"

#include <memory>

namespace yqk {

// The picture with rows in file order (the bottom row first), unpadded, 24-bit pixels turned to red,
// green, blue; none for a missing, compressed, short or otherwise unusable file.
std::unique_ptr<Picture> ReadBmpFile(const char* path);

}  // namespace yqk
