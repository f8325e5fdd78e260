/*
 * Resets a transform's parts except the rotation, which the caller must still set, and prints all
 * of them on one line.
 */
#include "quarn/math/TransformComponents.h"

void STransformComponents::Init()
{
    Position.Clear();
    Scale.Clear();
    ShearYX = 0.0;
    ShearZX = 0.0;
    ShearZY = 0.0;
}

std::ostream& operator<<(std::ostream& os, const STransformComponents& t)
{
    return os << "{pos " << t.Position.position << ", rot " << t.Rotation << ", scale " << t.Scale << ", shear "
              << t.ShearYX << ' ' << t.ShearZX << ' ' << t.ShearZY << '}';
}
