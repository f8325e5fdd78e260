#pragma once
// w3dCSpoolKeyTimeline: the timeline of a terrain's key-memory channels (the elevation grid and
// the colour map). Each key's value is a whole block; the timeline's value is the terrain's
// block holder. With an evaluator (w3dCHFLerpEval for the elevation grid, w3dCIVLerpEval for
// the colour map) the value between two keys is made by it; without one the earlier key's block
// is shared until the next key.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/anim/KeyVectorTimeline.h"
#include "quarn/terrain/HeightMapAnimation.h"

class w3dCSpoolKeyTimeline : public w3dCKeyVectorTimeline<w3dCSpoolKey, std::unique_ptr<w3dCSpoolKey>> {
public:
    w3dCSpoolKeyTimeline() = default;
    ~w3dCSpoolKeyTimeline() override = default;

    void BindValue(w3dCKeySpoolMemInfo* value) { bound_ = value; }
    w3dCKeySpoolMemInfo* BoundValue() const { return bound_; }
    void SetEvaluator(w3dCSpoolTimeEval* evaluator) { evaluator_ = evaluator; }
    w3dCSpoolTimeEval* Evaluator() const { return evaluator_; }

    int32_t Evaluate(const double* t, int32_t* evaluated) override;
    int32_t RecordValue(const double* t, bool* created) override { return RecordValueAtKeyTime(t, created); }
    // Copies the bound block into the key at t, or into a new key there.
    int32_t RecordValueAtKeyTime(const double* t, bool* created) override;
    int32_t NewEmptyLike(w3dCTimelineBase** out) const override;
    // The copy's keys share the blocks of these.
    int32_t CopyTo(w3dCTimelineBase** out) const override;
    bool IsValueKeyedAt(const double* t) override;
    // Values are equal when their blocks hold the same bytes.
    bool KeyValuesEqual(const w3dCSpoolKey& a, const w3dCSpoolKey& b) const override
    {
        return a.value.ValuesEqual(b.value);
    }
    // One count more on every key's block, and one less again (never deleting).
    int32_t FirstValuePass() override;
    int32_t SecondValuePass() override;

    // Takes the keys (each placed by its time after keys of equal time); 9 when memory runs out,
    // with keys left unchanged.
    int32_t AdoptKeys(std::vector<std::unique_ptr<w3dCSpoolKey>>& keys);
    std::vector<const w3dCSpoolKey*> Keys() const;

private:
    w3dCKeySpoolMemInfo* bound_ = nullptr;
    w3dCSpoolTimeEval* evaluator_ = nullptr;
};

struct STimelineResWriter;

// The timeline of the context as a stored key-memory timeline (wordSize 2 for grids, 4 for
// colour maps), its ease block after the keys; stored as the context's entry. 14 when the
// context's timeline is of another kind, 9 when memory runs out, the store's error unchanged.
int32_t WriteSpoolKeyTimeline(STimelineResWriter& context, uint32_t wordSize);
// Appends the keys of the context's entry to its timeline and takes the stored mode and ease
// curve. 6 when there is no entry, 2 for a damaged record, 9 when memory runs out, 14 when the
// context's timeline is of another kind. Nothing changes on failure.
int32_t ReadSpoolKeyTimeline(STimelineResWriter& context, uint32_t wordSize);
