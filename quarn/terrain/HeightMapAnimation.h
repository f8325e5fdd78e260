#pragma once
// Height-map animation: the keys of a terrain's elevation channel hold whole grids in spool
// blocks, and the process-wide evaluator w3dCHFLerpEval makes the grid at a time between two
// keys, element by element, also when the keys' sides differ.

#include <cstdint>

#include "quarn/anim/KeySpoolMem.h"
#include "quarn/anim/TimelineBase.h"

// A key whose value is a grid (or colour map) in a spool block. Copies of a key share its
// block; a key lets go of its block when it is destroyed.
struct w3dCSpoolKey : w3dCKeyframeBase {
    w3dCSpoolKey() = default;
    explicit w3dCSpoolKey(double t) { time = t; }

    void ReleaseValue() { value.Release(); }
    // The key holds the live value's block (nothing is copied); 0.
    int32_t ShareValueOf(const w3dCKeySpoolMemInfo& live) { return value.Attach(live.Block()); }

    w3dCKeySpoolMemInfo value;
};

// The keys around the time: previous always, next null at or after the last key.
struct SSpoolEvalContext {
    const w3dCSpoolKey* previous = nullptr;
    const w3dCSpoolKey* next = nullptr;
    double t = 0.0;
};

// An evaluator of key-memory timelines: makes the value at the context's time into out.
class w3dCSpoolTimeEval {
public:
    virtual ~w3dCSpoolTimeEval() = default;
    virtual int32_t Evaluate(w3dCKeySpoolMemInfo& out, const SSpoolEvalContext& context) = 0;
    virtual uint32_t TypeWord() const = 0;
};

class w3dCHFLerpEval : public w3dCSpoolTimeEval {
public:
    static constexpr uint32_t kTypeWord = 3;

    // The evaluator of every terrain's elevation channel.
    static w3dCHFLerpEval& Instance();

    int32_t Self(w3dCHFLerpEval*& out)
    {
        out = this;
        return 0;
    }
    // The grid at the context's time into out: the previous key's grid shared (or copied when
    // the copy flag is set) after the last key, shared when both keys hold one block, else
    // the blend of the two sampled at the larger side. 0, 9 when a block cannot be held or a
    // key's side does not fit its block, or the allocation's error.
    int32_t Evaluate(w3dCKeySpoolMemInfo& out, const SSpoolEvalContext& context) override;

    uint32_t TypeWord() const override { return kTypeWord; }
    // Copy instead of share when only one key applies: set while a terrain with a texture
    // evaluates, since the texture may rewrite the grid.
    uint8_t copyFlag = 0;
};

// The evaluator of every terrain's colour-map channel. The value always ends in a block of its
// own: the previous key's pixels, blended towards the next key's colours in 256ths (alpha kept).
class w3dCIVLerpEval : public w3dCSpoolTimeEval {
public:
    static constexpr uint32_t kTypeWord = 4;

    static w3dCIVLerpEval& Instance();

    int32_t Self(w3dCIVLerpEval*& out)
    {
        out = this;
        return 0;
    }
    // 0 (nothing done) when the previous key has no block; 9 when a block cannot be made or
    // held, the value's block then left allocated.
    int32_t Evaluate(w3dCKeySpoolMemInfo& out, const SSpoolEvalContext& context) override;
    uint32_t TypeWord() const override { return kTypeWord; }
};
