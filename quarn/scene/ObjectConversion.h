#pragma once
// Handing a replaced object's non-geometric state to the object that replaces it: tracking
// relations both ways, animation, name, material, flag words and family. Placement, the parent
// link and removing the old object stay with the caller.

#include <cstdint>

class C3dAnimBase;
class C3dObject;

struct SConversionServices {
    // Names the object by its type from the window's object names; null leaves the name.
    int32_t (*nameByType)(C3dObject* object) = nullptr;
    // A new material holding a copy of the given one, one reference taken by the caller's
    // SetMaterial; null without memory. Null: a new default material given the values through
    // CopyValuesTo.
    C3dAnimBase* (*copyMaterial)(const C3dAnimBase* material) = nullptr;
};
extern SConversionServices gConversionServices;

// 0, or the first failing step's code (steps already done stay done; the caller disposes of
// the new object).
int32_t ConvertObjectInto(C3dObject* oldObject, C3dObject* newObject);
