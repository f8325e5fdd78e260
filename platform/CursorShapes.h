#pragma once
// The pointer's shape: one of the standard shapes, or one made from a module's cursor resource.
//
// A cursor resource holds, big-endian: width, height, hot-spot x and hot-spot y (16 bits each,
// width and height 1 to 256), then width x height pixels of 0xAARRGGBB, row by row from the top.

#include "platform/ModuleResources.h"

#include <cstdint>

namespace platform {

enum class StandardCursor { Arrow, Wait, IBeam };

void SetStandardCursor(StandardCursor shape);
// False, leaving the shape as it was, when the resource's bytes do not make a cursor.
bool SetResourceCursor(const SResource& resource);

// The shape now current: a resource's, or else a standard one.
struct SCursorShape {
    StandardCursor standard = StandardCursor::Arrow;
    const SResource* resource = nullptr;
};
SCursorShape CurrentCursorShape();
// How many shapes were made current so far.
uint32_t CursorShapeChanges();

} // namespace platform
