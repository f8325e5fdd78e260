#pragma once
// The library's built-in picture readers (BMP, PNG, JPEG), found by the file's first bytes.
// Every size in a file is checked against the bytes that hold the picture; a picture beyond the
// library's limit (imagegate/api/PictureLimits.h) is refused.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>

#include "imagegate/api/PictureLimits.h"

class CImage;
class CSpoolSys;

constexpr uint32_t kMaxPictureSide = uint32_t(kImMaxPictureSide);

struct SPictureRead {
    std::unique_ptr<CImage> image;
    uint32_t bits = 8; // bits per channel of the file
};

// Reads a picture from its file's bytes into a new image of the spool system: 0, 2 for bytes
// no reader knows or a damaged or oversized picture, 9 when the image cannot be made.
int32_t ReadPictureBytes(const uint8_t* bytes, size_t size, CSpoolSys* spool, SPictureRead& out);

// Reads the picture file at path through the format registry's reader of its extension, and
// where that has none (or finds no picture of its format there) as ReadPictureBytes does; -43
// when it cannot be opened, -36 when it cannot be read through.
int32_t ReadPictureFile(const char* path, CSpoolSys* spool, SPictureRead& out);
