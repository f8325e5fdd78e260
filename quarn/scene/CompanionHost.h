#pragma once
// What the view companions of scene objects ask of the document that is current in the
// program: whether it records keys as objects change (animation mode), the clock's time,
// the evaluation flags, the document window's grab-handle manager and the family table.
// The scene document installs itself as the current host; without one, nothing is animated.

#include <cstdint>

class CGrabHandleManager;

// One entry of the 25-entry family table: the colour 0x00RRGGBB of objects of that family.
struct SFamilyEntry {
    char name[64];
    uint32_t colour;
};

struct SFamilyTable {
    static constexpr uint32_t kEntries = 25;
    SFamilyEntry entries[kEntries];
};

class C3dCompanionHost {
public:
    virtual ~C3dCompanionHost() = default;
    // The document's auto-key byte.
    virtual bool AnimationMode() const = 0;
    // The clock's current time, in key time.
    virtual double CurrentKeyTime() const = 0;
    // Bit 0: the sky, the sun and the materials are left out of evaluations.
    virtual uint32_t EvaluationFlags() const = 0;
    virtual CGrabHandleManager* HandleManager() = 0;
    virtual const SFamilyTable* FamilyTable() const = 0;

    // The current document's host, or null.
    static C3dCompanionHost* sCurrent;
    // True when there is a current document and it animates.
    static bool CurrentAnimates() { return sCurrent && sCurrent->AnimationMode(); }
};
