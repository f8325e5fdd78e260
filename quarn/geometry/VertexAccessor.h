#pragma once
// Access to one editable vertex of an object for the view handles. A C3dVertexID names the vertex
// as the object's vertex slot reads it (kind 1: key i of the position channel; kind 2: vertex i
// of a path). A C3dVertexAccessor asks the object for the vertex when it is made and holds its
// value's address until the access ends, which it does at the latest when it is destroyed.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/3dVector.h"

class C3dObject;

class C3dVertexID : public CBaseObject {
public:
    C3dVertexID() = default;
    C3dVertexID(int32_t kindValue, int32_t indexValue) : kind(kindValue), index(indexValue) {}
    ~C3dVertexID() override = default;

    int32_t kind = 0;
    int32_t index = 0;
};

class C3dVertexAccessor : public CBaseObject {
public:
    // Asks the object's vertex slot for the vertex; a refused access leaves the accessor unusable.
    C3dVertexAccessor(C3dObject* object, uint8_t mode, const C3dVertexID& id);
    ~C3dVertexAccessor() override;
    C3dVertexAccessor(const C3dVertexAccessor&) = delete;
    C3dVertexAccessor& operator=(const C3dVertexAccessor&) = delete;

    // The object filled the accessor and gave a vertex address.
    bool IsValid() const { return object_ && state_ == 1 && value_; }
    // Ends a held access through the object (a non-zero mode marks the vertex changed) and
    // answers the object's result; 0 when nothing is held.
    int32_t EndAccess();

    uint8_t State() const { return state_; }
    uint8_t Mode() const { return mode_; }
    C3dObject* Object() const { return object_; }
    const C3dVertexID& ID() const { return id_; }
    C3dVector* Value() const { return value_; }

private:
    uint8_t state_ = 0;
    uint8_t mode_ = 0;
    C3dObject* object_ = nullptr;
    C3dVertexID id_;
    C3dVector* value_ = nullptr;
};
