#pragma once
// Actions whose undo and redo are one exchange, a replay of recorded values, or nothing:
// CMatrixAction swaps recorded placements with the current ones (and moves the document in
// time), CBoolAttributesAction swaps the boolean-mode bits, CAttributesAction re-applies the
// attribute editor's values from before or after a change, CNOPAction does nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/WorldKeys.h"
#include "quarn/edit/AttrValues.h"

class C3dObject;

// A matrix action keeps one full record per object while it is filled. When the ring takes it,
// it packs: every object whose only change was the one translation step that all of them made
// (bit for bit both ways, and nothing that re-evaluates or re-aims it) keeps no record of its
// own, only its place in a shared object table; the rest keep their full records. Successive
// moves of one selection share that table, so a move of many objects costs a few bytes.
class CMatrixAction : public CUndoableAction {
public:
    struct SavedInfo {
        double cameraAngles[3] = {0, 0, 0};  // pitch, yaw, roll of a camera; else zeros
        C34Matrix originMatrix;
        C34Matrix mainMatrix;
        C3dObject* object = nullptr;
        float pathParameter = 0.0f;
        uint8_t reserved = 0;
        uint32_t changedChannels = 0;
        uint8_t hasPositionKeys = 0;
        CDynTable<C3dVector>* positionKeys = nullptr;  // owned
    };
    using CObjectTable = std::vector<C3dObject*>;

    explicit CMatrixAction(C3dDocument* document);
    ~CMatrixAction() override;

    // Records the object (and, with withChildren, its unselected children). 1 for a null or
    // invalid object, or once the action is posted; 9 without memory, else 0. An object moved
    // with its trajectory keeps every position key's value as well.
    virtual int32_t AddObject(C3dObject* object, bool withChildren);
    // Copies each object's changed-channel mask into its record; 0. Called when the edit ends,
    // before posting.
    int32_t CaptureChangedChannels();
    int32_t Undo() override { return Exchange_(); }
    int32_t Redo() override { return Exchange_(); }
    // Packs the records (above); an action that cannot pack, or finds nothing to share, keeps
    // its full records and works as before.
    void Posted(const CUndoManager& ring) override;

    // The objects recorded, in recording order.
    uint32_t Count() const;
    C3dObject* ObjectAt(uint32_t i) const;
    // The full records: every object's before posting, afterwards only those of the objects
    // that could not share the step.
    uint32_t FullRecordCount() const { return saved_.Used(); }
    const SavedInfo& Record(uint32_t i) const { return *saved_[i]; }
    // The shared object table of a packed action, else null.
    const CObjectTable* SharedObjects() const { return objects_.get(); }

    // Swaps the first min(key count, saved count) position values; keys added since the recording
    // keep their values. Returns the number swapped.
    static uint32_t SwapPositionKeys(C3dObject* object, CDynTable<C3dVector>& saved);

private:
    int32_t Exchange_();
    void ExchangeRecord_(SavedInfo& info);
    void MoveByStep_(C3dObject* object);
    // Whether the record's object is now where its record's placement plus the step puts it,
    // with nothing else changed, and back again exactly.
    bool SharesStep_(const SavedInfo& info, const double step[3]) const;
    void Pack_(const CUndoManager& ring);

    CDynTable<SavedInfo> saved_{CDynParms(0, 32)};
    // Packed form: every object in order, and the index of each full record's object.
    std::shared_ptr<const CObjectTable> objects_;
    std::vector<uint32_t> fullRecordIndex_;
    double step_[3] = {0, 0, 0};       // the translation the shared objects made
    uint32_t stepChannels_ = 0;         // their common changed-channel mask
    bool stepApplied_ = true;           // the shared objects stand at their moved placement
};

class CBoolAttributesAction : public CUndoableAction {
public:
    static constexpr uint32_t kModeBits = 0x38;  // 0x8 positive, 0x10 negative, 0x20 intersecting

    explicit CBoolAttributesAction(C3dDocument* document) : CUndoableAction(document) {}
    ~CBoolAttributesAction() override { valid = 0; }

    // 1 for a null or invalid object, 9 when the table cannot grow, else 0.
    virtual int32_t AddObject(C3dObject* object);
    // Each call exchanges the recorded and the present mode bits.
    int32_t Undo() override { return Exchange_(); }
    int32_t Redo() override { return Exchange_(); }

    uint32_t Count() const { return uint32_t(modes_.size()); }

private:
    int32_t Exchange_();

    std::vector<std::pair<C3dObject*, uint32_t>> modes_;
};

class CNOPAction : public CUndoableAction {
public:
    explicit CNOPAction(C3dDocument* document) : CUndoableAction(document) {}
    int32_t Undo() override { return 0; }
    int32_t Redo() override { return 0; }
};

// What an attributes action needs of the object-attribute editor.
class IObjectAttributesEditor {
public:
    virtual ~IObjectAttributesEditor() = default;
    virtual uint32_t ChangeMask() const = 0;
    virtual void SetChangeMask(uint32_t mask) = 0;
    virtual int32_t ApplyGeometryPlacement(C3dObject* object, const SAttrValues& values) = 0;
    virtual int32_t ApplyToObject(const CWorldKeyTable* placements, const SAttrValues& values, C3dObject* object,
                                  bool animationMode) = 0;
};

class CAttributesAction : public CUndoableAction {
public:
    static constexpr uint32_t kCoordinateModeWorld = 0x200;
    static constexpr uint32_t kCoordinateModeLocal = 0x400;

    // Fills a placement table with the object's placements at its key times.
    using CCaptureProc = int32_t (*)(C3dObject* object, CWorldKeyTable& table);

    struct ActionRecord {
        C3dObject* object = nullptr;
        SAttrValues before;
        SAttrValues after;
        uint8_t hasAfter = 0;
        CWorldKeyTable placements;
    };

    CAttributesAction(C3dDocument* document, IObjectAttributesEditor* editor, CCaptureProc capture = CaptureWorldKeys);
    ~CAttributesAction() override;

    // Appends a record with the before values and the object's placements; the capture's result.
    int32_t RegisterObject(C3dObject* object, const SAttrValues& before);
    // 6 when the index is out of range.
    int32_t SetAfterValues(uint32_t index, const SAttrValues& after);
    const CWorldKeyTable* FindPlacements(const C3dObject* object) const;
    // Re-applies the before values, or the after values once the action is undone (a redo); a
    // record without after values stops a redo with 6. The document stays at its time.
    int32_t Undo() override;
    int32_t Redo() override;

    uint32_t Count() const { return uint32_t(records_.size()); }
    uint8_t reserved = 0;
    uint32_t changeMask = 0;

private:
    int32_t Replay_();

    IObjectAttributesEditor* editor_;
    CCaptureProc capture_;
    std::vector<ActionRecord> records_;
};
