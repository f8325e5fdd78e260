#pragma once
// CManipulation: the base of the short-lived transform operators (moves, snaps, alignments,
// turns, scales, jitters, resets) that the editing layer applies, once per mouse step or button
// step, to every object of a prepared table. Each entry holds the object's state at the start
// of the gesture, so that a step is computed from the start and the total change. Nothing is
// recorded for undo here: the caller captures the objects in a matrix action first.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

class C3dObject;

// One object's state when the edit began.
struct SOrigObjInfo {
    C34Matrix startMatrix;   // the main matrix of its transform block
    C3dVector origin;        // the translation row of its origin matrix
    C3dVector halfExtent;    // half its box extent times its world scale
    C3dObject* object = nullptr;  // not owned
};

class CManipulation : public CBaseObject {
public:
    CManipulation() = default;
    // Destroys the table when it owns it.
    ~CManipulation() override;
    CManipulation(const CManipulation&) = delete;
    CManipulation& operator=(const CManipulation&) = delete;

    // The table becomes the manipulation's to destroy; 0.
    virtual int32_t SetOwnsTable(int32_t, int32_t);
    // Applies to every entry present when the pass starts, skipping locked objects (and cameras
    // with skipCameras). Each changed object gets its material's and its own preview marked
    // stale, a fresh change serial and a change notice. 6 without a table; the first non-zero
    // result of ApplyToObject ends the pass and is returned (that object is not notified).
    virtual int32_t ApplyToAll(bool skipCameras);
    // Changes one object; 0 on success.
    virtual int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) = 0;
    // The entry at the current index only, without notice (the caller sends it): 6 without a
    // table or when the index lies outside it, 0 for a locked object.
    virtual int32_t ApplyToCurrent();

    int32_t currentIndex = 0;
    bool ownsTable = false;
    CDynTable<SOrigObjInfo>* table = nullptr;
};
