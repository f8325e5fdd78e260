#pragma once
// The animation of a path's shape: channel 7 of a path holds whole vertex tables as keys. A key
// and the path's live table share one table after recording or evaluating at a key, so nothing
// is copied until the path edits a shared table (it then makes the table its own). Between two
// keys the evaluator blends the tables vertex by vertex over the shorter table's length.

#include <cstdint>
#include <vector>

#include "quarn/anim/KeyVectorTimeline.h"
#include "quarn/anim/SpoolTableInfo.h"
#include "quarn/geometry/3dPath.h"

using w3dCPathVertexKey = w3dCKeySpoolTableT<CPathVertexHolder>;

// The evaluator of path vertex keys; one shared instance.
class w3dCPathVtxEval : public w3dCTimeEvalBase {
public:
    w3dCPathVtxEval() { kind = kPathVertexKind; }
    static w3dCPathVtxEval* Shared();

    // Sets the live table from the previous key's table (prev, at time prevTime) and the next
    // key's (next, or null after the last key) at time t: 0 when done or nothing to do, 1 when
    // the previous table holds fewer than two vertices (the live table kept), 9 when memory
    // fails.
    int32_t Evaluate(CPathVertexHolder& live, const w3dCPathVertexKey& prev, const w3dCPathVertexKey* next,
                     double t) const;
};

// A vertex between a and b at u: position, the six location values and both handles
// blended linearly; out's flag word stays as it was.
void BlendPathVertex(const CPathVertex& a, const CPathVertex& b, double u, CPathVertex& out);

class w3dCPathVertexTimeline : public w3dCKeyVectorTimeline<w3dCPathVertexKey> {
public:
    w3dCPathVertexTimeline() = default;
    ~w3dCPathVertexTimeline() override = default;

    void BindValue(CPathVertexHolder* live) { bound_ = live; }
    CPathVertexHolder* BoundValue() const { return bound_; }
    void SetEvaluator(const w3dCPathVtxEval* evaluator) { evaluator_ = evaluator; }
    const w3dCPathVtxEval* Evaluator() const { return evaluator_; }

    int32_t Evaluate(const double* t, int32_t* evaluated) override;
    int32_t RecordValue(const double* t, bool* created) override { return RecordValueAtKeyTime(t, created); }
    // The key at t (made when missing) shares the live table.
    int32_t RecordValueAtKeyTime(const double* t, bool* created) override;
    int32_t NewEmptyLike(w3dCTimelineBase** out) const override;
    // The copy's keys share this timeline's tables.
    int32_t CopyTo(w3dCTimelineBase** out) const override;
    bool IsValueKeyedAt(const double* t) override;
    bool KeyValuesEqual(const w3dCPathVertexKey& a, const w3dCPathVertexKey& b) const override
    {
        return a.value.TablesEqual(b.value);
    }
    // One count more on every key's table, and one less again (never deleting); keys without
    // a table are passed over.
    int32_t FirstValuePass() override;
    int32_t SecondValuePass() override;

private:
    CPathVertexHolder* bound_ = nullptr;
    const w3dCPathVtxEval* evaluator_ = nullptr;
};
