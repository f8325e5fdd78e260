#pragma once
// The light editor's working state beside its window: the lights under edit with the copies
// taken when each was added (for cancel and for the undo record), the six light dots, keyboard
// order over the value fields, the exclusion list's items and a few conversions between a light
// and the editor's values.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "quarn/math/3dVector.h"

class C3dClusterLight;
class C3dGradient;
class C3dLight;
class C3dObject;
class CLightAction;

class CLightRestoreTable {
public:
    struct SRestoreLightData {
        C3dObject* light = nullptr;  // the document's
        C3dObject* copy = nullptr;   // owned until handed to an undo action
        uint32_t word = 0;
    };

    CLightRestoreTable() = default;
    ~CLightRestoreTable() { Clear(false); }
    CLightRestoreTable(const CLightRestoreTable&) = delete;
    CLightRestoreTable& operator=(const CLightRestoreTable&) = delete;

    // Puts the light under edit with a copy of it as it is now; 9 (nothing added) when the copy
    // cannot be made.
    int32_t AddRestoreEntry(C3dObject* light);
    // Empties the table, deleting the copies unless keepCopies (they were handed on).
    void Clear(bool keepCopies);
    // Cancel: every light of a restorable type takes its copy's values and timelines back; its
    // main flag word keeps only the bits it had before and the copy had.
    void RestoreLights();
    // Gives the copies of the valid entries to the action and empties the table; the first
    // error of the action (the remaining copies are then deleted with the table).
    int32_t HandOverTo(CLightAction& action);
    // The light at a dot index: -1 the current light; another negative index 16; at or beyond
    // the end 25; a sun light null and 1; else the light and 0.
    int32_t LightAt(int32_t index, C3dObject* current, C3dObject*& light) const;

    uint32_t Count() const { return uint32_t(entries_.size()); }
    const SRestoreLightData& Entry(uint32_t i) const { return entries_[i]; }

private:
    std::vector<SRestoreLightData> entries_;
};

// The six light dots: each shows state 0 (empty), 1 (a light stored) or 2 (the current one).
class CLightDots {
public:
    static constexpr int32_t kDots = 6;
    enum EClick { kBeep, kNotify };

    // A click on dot index: with Option the first dot only beeps; another dot is emptied (and
    // forgotten when current). Without Option the dot becomes current (state 2) and the previous
    // current one goes back to 1. kNotify when the owner is to be told.
    EClick Click(int32_t index, bool option);
    // Puts the current dot, if any, back to state 1 and forgets it.
    void ClearCurrent();
    uint8_t State(int32_t index) const { return index >= 0 && index < kDots ? state_[index] : 0; }
    void SetState(int32_t index, uint8_t state)
    {
        if (index >= 0 && index < kDots)
            state_[index] = state;
    }
    int32_t Current() const { return current_; }

private:
    uint8_t state_[kDots] = {};
    int32_t current_ = -1;
};

// The next of the sixteen value slots after start (wrapping both ways, start itself last not
// tried) for which usable answers true; -1 when none.
template <class F> int32_t NextValueSlot(int32_t start, bool backwards, F usable)
{
    constexpr int32_t kSlots = 16;
    for (int32_t step = 1; step < kSlots; ++step) {
        const int32_t slot = ((start + (backwards ? -step : step)) % kSlots + kSlots) % kSlots;
        if (usable(slot))
            return slot;
    }
    return -1;
}

// Whether the object's name ("Background" for none) is in the light's exclusion list.
bool IsExcluded(const C3dLight& light, const C3dObject* object);

// One item of the exclusion combo.
struct SExcludeItem {
    std::string name;  // at most 16 characters
    int32_t command = 0;
    C3dObject* object = nullptr;
    bool ticked = false;
};
// The combo's items: the scene's top-level objects (lights and other families left out) with a
// name that holds no "Copy of", command 10 + their index, then "Background" with command 9.
std::vector<SExcludeItem> ExcludeComboItems(const CDynTable<C3dObject*>& objects, const C3dLight& light);

// The editor's softness value, 20 times the light's softness parameter (truncated): 1 and 0 for
// a sphere light (no softness), 0 with softness unchanged for a type without one.
int32_t GetSoftnessFromLight(const C3dObject& light, int32_t& softness);
// White at 0 and black at 1, both with mid-point 0.5; no alpha pivots.
int32_t ResetDistanceGradient(C3dGradient& gradient);
// Gives a cone, cylinder, cube or pyramid target a copy of the source's edge-softness timeline
// (channel 16; for cube and pyramid lights channel 17 as well); none when the source has none.
// Nothing when either is a sphere light.
int32_t CopyShapeTimelines(C3dLight& target, const C3dLight& source);
// A cluster light's direction: the normalised y axis of its frame, which it keeps.
C3dVector UpdateClusterDirection(C3dClusterLight& light);
