/*
 * Collects independent helpers for rotations, object trees, sizes, sorting and small tables. They
 * share no state, and apart from DeleteObjectTree, which unlinks and destroys objects, they only
 * compute values or fill what the caller passes in. The two tree functions call themselves for
 * nested groups, so their depth follows the nesting of the scene.
 */
#include "quarn/scene/SceneHelpers.h"

#include <cmath>

#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kSceneHelpersPi = 3.14159265358979323846;

template <class T>
int32_t CompareValues(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// Builds the needed matrix entries from a quaternion that must have unit length, then reads the
// angles off them. A quaternion with z and w both about 0.7071 gives m01 = -1 and m00 = 0, hence
// angles.z = -pi/2 and the other two 0.
void GetRotationAngles(const w3dCQuatL& q, C3dVector& angles)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double m00 = 1 - 2 * y * y - 2 * z * z, m01 = 2 * x * y - 2 * z * w, m02 = 2 * x * z + 2 * y * w;
    const double m10 = 2 * x * y + 2 * z * w, m11 = 1 - 2 * x * x - 2 * z * z, m12 = 2 * y * z - 2 * x * w;
    const double m22 = 1 - 2 * x * x - 2 * y * y;
    // Here the y angle is a quarter turn, and the x and z turns share one axis. The entries used
    // by the other branches are all near 0, so atan2 would return noise; the whole turn goes into
    // x and z is set to 0.
    if (std::fabs(std::fabs(m02) - 1.0) <= 1e-10) {
        angles.x = std::atan2(m10, m11);
        angles.y = m02 < 0 ? kSceneHelpersPi / 2 : -kSceneHelpersPi / 2;
        angles.z = 0.0;
    } else if (q.flip) {
        // The same matrix has a second set of angles, with y beyond a quarter turn. For s = 0.2 y
        // becomes pi - 0.2: its sine is unchanged but its cosine is negative, which is why both
        // arguments of each atan2 are negated.
        const double s = std::asin(-m02);
        angles.x = std::atan2(-m12, -m22);
        angles.z = std::atan2(-m01, -m00);
        angles.y = (s > 0 ? kSceneHelpersPi : -kSceneHelpersPi) - s;
    } else {
        angles.y = std::asin(-m02);
        angles.x = std::atan2(m12, m22);
        angles.z = std::atan2(m01, m00);
    }
}

C3dObject* FirstLeafObject(const C3dObject* group)
{
    if (!group)
        return nullptr;
    const uint32_t n = group->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* member = group->GetChild(i);
        if (!member || C3dObject::TestAttributeFlag(member, C3dObject::kHidden))
            continue;
        if (member->TypeCode() != FourCC("grou"))
            return member;
        // A subgroup without a usable leaf does not end the search; the next member is tried. A
        // hidden group was skipped above with everything below it.
        if (C3dObject* leaf = FirstLeafObject(member))
            return leaf;
    }
    return nullptr;
}

void DeleteObjectTree(C3dObject*& object)
{
    if (!object)
        return;
    // The last member first: the table closes up behind each removal.
    while (const uint32_t n = object->CountChildren(false)) {
        // The recursive call takes the member out of this object, so the count falls with each
        // pass and the loop ends.
        C3dObject* member = object->GetChild(n - 1);
        if (!member) {
            // A null member could never be deleted and would keep the count above 0 forever, so
            // the remaining links are cut instead.
            object->UnlinkChildren(false);
            break;
        }
        DeleteObjectTree(member);
    }
    if (C3dObject* parent = object->Parent())
        parent->RemoveChild(object, true);
    delete object;
    object = nullptr;
}

// Scales a size of a by d to fit into b by c with its proportions kept, rounding to nearest. 400
// by 200 into 100 by 100 gives u = 100 and v = (100 * 200 + 200) / 400 = 50. The sums are formed
// in 32 bits and must stay below 2^32.
void FitSize(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t& u, uint32_t& v)
{
    if (a == 0 || b == 0) {
        u = 0;
        v = c;
    } else if (a == b && c == d) {
        u = b;
        v = c;
    } else if (float(d) / float(a) > float(c) / float(b)) {
        // This branch is entered only when d / a exceeds a ratio of at least 0, so d is not 0 in
        // the division.
        v = c;
        u = (a * c + d / 2) / d;
    } else {
        u = b;
        v = (b * d + a / 2) / a;
    }
    if (u == 0)
        u = 1;
    if (v == 0)
        v = 1;
}

int32_t CompareByYXZ(const void* a, const void* b)
{
    const float* p = static_cast<const float*>(a);
    const float* q = static_cast<const float*>(b);
    for (int32_t k : {1, 0, 2})
        if (const int32_t c = CompareValues(p[k], q[k]))
            return c;
    return 0;
}

int32_t CompareFiveKeys(const void* a, const void* b)
{
    const float* p = static_cast<const float*>(a);
    const float* q = static_cast<const float*>(b);
    for (int32_t k : {3, 0, 1, 2, 4})
        if (const int32_t c = CompareValues(p[k], q[k]))
            return c;
    return 0;
}

// fmax passes over a NaN component as long as another one is a number.
float MaxComponent(const C3dColor& colour)
{
    return std::fmax(colour.r, std::fmax(colour.g, colour.b));
}

void InitVectorQuad(SVectorQuad& quad, const C3dVector& a, const C3dVector& b, const C3dVector& c)
{
    quad.v[0] = a;
    quad.v[1] = b;
    quad.v[2] = c;
    quad.v[3] = C3dVector(0.0, 0.0, 0.0);
}

// A negative start is cut off at 0 but the end stays start + n: start -2 with n 5 sets entries 0
// to 2 and returns 3.
int32_t FillIntRange(int32_t* table, int32_t count, int32_t start, int32_t n, int32_t value)
{
    int32_t i = start < 0 ? 0 : start;
    for (; i < start + n && i < count; ++i)
        table[i] = value;
    return i;
}
