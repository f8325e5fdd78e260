#pragma once
// Grab handles: the small squares the working view shows over the scene for the user to point
// at and drag. This file holds what every handle is (its serial number, square and flags) and
// the handles that view companions of objects own: the origin handle and the trajectory
// handles of keys and path vertices. A handle's square is in view pixels, all four edges
// inclusive.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"

class C3dObject;
class CGrabHandleTable;

class CGrabHandle : public CBaseObject {
public:
    CGrabHandle();
    ~CGrabHandle() override = default;

    uint32_t serial;
    CiRect rect;
    bool notDrawn = false;
    bool disabled = false;
    bool hollow = false;
};

class CFramedHandle : public CGrabHandle {};

// The handle of one editable point of an object.
class CVertexHandle : public CFramedHandle {
public:
    C3dObject* object = nullptr;  // not owned
    int32_t vertex = 0;
};

// The handle of an object's origin; the companion places its square when it draws the origin.
class COriginHandle : public CVertexHandle {
public:
    uint8_t behindCamera = 0;
    uint8_t visible = 0;
};

// A handle on an object's trajectory: a key of its position channel (kind 1) or a vertex of
// a path (kind 2).
class CTrajectoryHandle : public CVertexHandle {
public:
    enum : int32_t { kKey = 1, kPathVertex = 2 };
    CTrajectoryHandle(int32_t kind, int32_t index, C3dObject* object, CGrabHandleTable* owner = nullptr);

    CGrabHandleTable* owner = nullptr;
    int32_t kind;
    int32_t index;
    uint8_t visible = 0;
    uint8_t behindCamera = 0;
    uint8_t marker = 0;
    uint8_t pathVertex = 0;
};
