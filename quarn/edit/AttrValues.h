#pragma once
// The values of the object attributes editor: CTEVector, a placement vector whose axes can each
// be unknown (the edited objects differ there), and SAttrValues, everything the editor edits of
// one object or of the merged selection. An attributes action keeps two records per object.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

class C3dObject;

class CTEVector : public CBaseObject {
public:
    CTEVector() = default;
    explicit CTEVector(const C3dVector& v) : x(v.x), y(v.y), z(v.z) {}
    void Set(double ax, double ay, double az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
    uint8_t& Valid(int axis) { return axis == 0 ? xValid : axis == 1 ? yValid : zValid; }
    uint8_t Valid(int axis) const { return axis == 0 ? xValid : axis == 1 ? yValid : zValid; }
    C3dVector Vector() const { return C3dVector(x, y, z); }
    void SetAllValid(bool valid) { xValid = yValid = zValid = valid ? 1 : 0; }

    double x = 0.0, y = 0.0, z = 0.0;
    uint8_t xValid = 1, yValid = 1, zValid = 1;
};

struct SAttrValues {
    // Tri-state values; multi-valued fields use -1 for mixed.
    enum : int32_t { kOff = 0, kOn = 1, kMixed = 2 };
    // As long as an object's name: a shorter copy would cut the names it writes back.
    static constexpr uint32_t kNameSize = 256;
    static constexpr uint32_t kWebLinkSize = 256;

    C3dObject* object = nullptr;
    char name[kNameSize] = {};
    uint8_t nameValid = 0;
    C3dObject* referenceObject = nullptr;
    uint8_t coordinateMode = 1;
    // Coordinate mode 1, in display units (scene units x 10.24) and degrees.
    CTEVector origin, offset, rotation, size;
    CTEVector frameShear;
    float triangleTolerance = 0.0f;
    // Coordinate mode 2.
    CTEVector geometryRotation, geometrySize;
    CTEVector geometryShear, geometryScale;
    int32_t booleanMode = 0;  // 0 neutral, 1 positive, 2 negative, 3 intersect
    int32_t hidden = 0, locked = 0, showAsBox = 0, showOrigin = 0;
    uint8_t cannotHide = 0;
    uint8_t isGroup = 0;
    uint8_t transfer = 0;
    C3dObject* parent = nullptr;
    uint8_t parentValid = 0;
    // Inverted link limits: 1 when the object inherits offset, rotation, size and distance.
    int32_t inheritOffset = 1, inheritRotation = 1, inheritSize = 1, inheritDistance = 1;
    int32_t constrainToPath = 0;
    double pathPosition = 0.0;
    int32_t pathPositionValid = 0;
    uint8_t parentPathClosed = 0;
    char webLink[kWebLinkSize] = {};
    uint8_t webLinkValid = 0;
    C3dObject* trackTarget = nullptr;
    uint8_t trackValid = 0;
    int32_t orientAxis = 2;  // 0 x, 1 y, 2 z; -1 mixed
    uint8_t orientNegative = 0;
    int32_t trajectoryDisplay = 0;  // 0 hidden, 1 when selected, 2 always
    int32_t align = 0;              // 0 none, 1 to trajectory, 2 with twist, 3 auto bank
    int32_t loopMode = 0;           // 0 one, 1 repeat, 2 pendulum, 3 circular
    int32_t showHandles = 1, showTangents = 0, showAsRibbon = 0;
    C34Matrix savedFrameProduct, savedTransform, savedGeometryToFrame;
};
