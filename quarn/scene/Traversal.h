#pragma once
// Walks over the object hierarchy with a stack of accumulated matrices: the top takes the
// current object's coordinates to the walk's root space. A visitor collects something from each
// object; two visitors give the world bounds of all objects and the bounds of the selection.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/StackT.h"

class C3dBaseSpoolTable;
class C3dObject;

using CMatrixStack = CStackT<C34Matrix>;

class CTraversal : public CBaseObject {
public:
    // The stack belongs to the caller. With leavesOnly the walk does not enter children.
    CTraversal(CMatrixStack& stack, bool leavesOnly);
    ~CTraversal() override = default;

    virtual int32_t Visit(C3dObject*) { return 0; }
    // Every object of the table without a parent (the caller holds the table); the first
    // non-zero result ends the walk. 9 when the stack cannot take its first matrix.
    int32_t WalkTable(C3dBaseSpoolTable& table);
    int32_t VisitTree(C3dObject* object);

protected:
    CMatrixStack& stack_;
    uint8_t leavesOnly_;
};

class CWorldBoundsTraversal : public CTraversal {
public:
    CWorldBoundsTraversal(bool leavesOnly, CMatrixStack& stack) : CTraversal(stack, leavesOnly) {}
    int32_t Visit(C3dObject* object) override;

    SBoundingBox box{};
    uint8_t hasBounds = 0;
};

class CSelectedBoundsTraversal : public CTraversal {
public:
    enum : int32_t { kWorldAligned = 0, kFrameAligned = 1, kRelative = 2 };

    explicit CSelectedBoundsTraversal(CMatrixStack& stack) : CTraversal(stack, false) {}
    // Selected objects but cameras: one object gives its own box (world, frame or relative to
    // the reference object); two or more a world-aligned box.
    int32_t Visit(C3dObject* object) override;

    SBoundingBox box{};
    C34Matrix toWorld;  // takes box to world space
    uint8_t hasBounds = 0;
    int32_t mode = kWorldAligned;
    int32_t count = 0;
    C3dObject* reference = nullptr;
};
