#pragma once
// CConvertAction: an undoable replacement of objects. Its delete part holds the objects taken
// out of the scene, its create part the objects put in their place. Undo removes the created
// objects and brings the deleted ones back; redo does the reverse. Both parts move the very
// objects between the document's database and private ones; nothing is copied.

#include <cstdint>
#include <memory>

#include "quarn/scene/CreateAction.h"

class C3dDocument;
class C3dObject;
class C3dObjectTable;
class CConvertAction;

// The children of the old object go under the new one as they stand (the new object lets its
// own go first); the last failing link's code, the others are still moved.
int32_t MoveChildren(C3dObject* newObject, C3dObject* oldObject);
// The new object takes the old one's place: with placementMode its world box (position, turn,
// shears and size, a flat axis becoming 0.01 wide), else its very frame; under the old one's
// parent, with its path parameter and member bit, the old one leaving the parent. The
// unlinking or adding error.
int32_t CopyPlacementForConversion(C3dObject* oldObject, C3dObject* newObject, bool placementMode);

// When an object becomes a light its material becomes a light's (light bit 4, light value
// 0.5), it is lit and filtered by its material (attribute bits 0x1100) and joins family 3;
// when a light becomes something else its material loses the light bit (value 0) and the
// object goes back to family 0. Lights to lights and bodies to bodies: nothing.
void AdjustConvertedLightMaterial(C3dObject* newObject, C3dObject* oldObject);

// Entry i of one table and of the other are the two forms of one object: each object of from
// that has a parent gives it to its partner (with its follows-path bit, its member bit and, for
// a path follower, its path-parameter timeline), and its children too. The first failure's code.
int32_t TransferConvertedLinks(const C3dObjectTable& from, const C3dObjectTable& to);

// The conversion's last step: the old object's children go to the new object, the old object
// leaves the scene into the pending action (the new one recorded as created there) or, without
// a pending action, is deleted from the document outright; the new object is left unselected
// with its world bounds stale. 1 for a missing or invalid old object or a step the action
// cannot record; MoveChildren's error.
int32_t ReplaceConvertedObject(CConvertAction* pending, C3dDocument* document, C3dObject* oldObject,
                               C3dObject* newObject);

class CConvertAction : public CUndoAction {
public:
    explicit CConvertAction(C3dBaseSys* documentDatabase);
    ~CConvertAction() override;
    CConvertAction(const CConvertAction&) = delete;
    CConvertAction& operator=(const CConvertAction&) = delete;

    // Valid only when both parts exist.
    virtual bool IsValid() const { return deletePart_ && createPart_ && valid_; }
    // Takes the object (and with withDescendants its children) out of its database into the
    // delete part. 9 when the part cannot record it or hold it.
    int32_t DeleteObject(C3dObject* object, bool withDescendants);
    // Records an object as created; false when the table cannot grow.
    bool AddCreated(C3dObject* object, bool withDescendants);
    int32_t Undo() override;
    int32_t Redo() override;

    CCreateAction* DeletePart() const { return deletePart_.get(); }
    CCreateAction* CreatePart() const { return createPart_.get(); }
    bool IsUndone() const { return undone_; }

protected:
    bool valid_ = true;

private:
    // The delete part is a creation run backwards: its undone state is "deleted".
    std::unique_ptr<CCreateAction> deletePart_;
    std::unique_ptr<CCreateAction> createPart_;
    bool undone_ = false;
};
