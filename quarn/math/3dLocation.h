#pragma once
// The value of position-like channels and of path vertices: a position with the
// Kochanek-Bartels settings of its key or vertex and a twist.

#include <cstdint>
#include <ostream>

#include "quarn/math/3dVector.h"

class C3dLocation {
public:
    C3dVector position;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    float fourth = -1.0f;  // used by the location interpolation; -1 by default
    float twist = 0.0f;
    uint32_t sixth = 0;

    // All zero but the fourth value, -1.
    C3dLocation& Clear() { return *this = C3dLocation(); }
    // The position, with every further field at its default.
    C3dLocation& FromPosition(const C3dVector& p)
    {
        Clear();
        position = p;
        return *this;
    }
    // The position and the interpolation settings of source; twist and the sixth value become
    // 0. Keys and the live values of location channels copy each other this way.
    C3dLocation& CopyPosition(const C3dLocation& source)
    {
        position = source.position;
        tension = source.tension;
        continuity = source.continuity;
        bias = source.bias;
        fourth = source.fourth;
        twist = 0.0f;
        sixth = 0;
        return *this;
    }
    // The position and all six further fields.
    C3dLocation& Copy(const C3dLocation& source) { return *this = source; }
};

std::ostream& operator<<(std::ostream& os, const C3dLocation& l);
