#include "quarn/terrain/HeightMapAnimation.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/terrain/HFNavigator.h"

namespace {

// The grid side of a key's block, or 0 when the block cannot hold side^2 elements.
int32_t LerpKeySide_(const w3dCKeySpoolMemInfo& value)
{
    const CSpoolMem* block = value.Block();
    const int32_t side = value.GridSide();
    if (!block || side <= 0 || side > 32767)
        return 0;
    return uint64_t(side) * uint64_t(side) * 2 <= block->Size() ? side : 0;
}

// Holds a block for a scope.
class CLerpHold_ {
public:
    explicit CLerpHold_(CSpoolMem* block) : block_(block), held_(block && block->Hold()) {}
    ~CLerpHold_()
    {
        if (held_)
            block_->Release(changed_, false);
    }
    CLerpHold_(const CLerpHold_&) = delete;
    CLerpHold_& operator=(const CLerpHold_&) = delete;
    bool IsHeld() const { return held_; }
    void MarkChanged() { changed_ = true; }

private:
    CSpoolMem* block_;
    bool held_;
    bool changed_ = false;
};

// A block of its own in out (a new one while out shares the key's), then the key's bytes.
int32_t CopyKeyBlock_(w3dCKeySpoolMemInfo& out, const w3dCKeySpoolMemInfo& key)
{
    const uint32_t bytes = key.Block()->Size();
    if (int32_t err = out.AllocateBlock(bytes))
        return err;
    CLerpHold_ from(key.Block());
    CLerpHold_ to(out.Block());
    if (!from.IsHeld() || !to.IsHeld())
        return kErrOutOfMemory;
    to.MarkChanged();
    std::memcpy(out.Block()->Get(), key.Block()->Get(), bytes);
    return kNoErr;
}

}  // namespace

w3dCHFLerpEval& w3dCHFLerpEval::Instance()
{
    static w3dCHFLerpEval evaluator;
    return evaluator;
}

int32_t w3dCHFLerpEval::Evaluate(w3dCKeySpoolMemInfo& out, const SSpoolEvalContext& context)
{
    const w3dCSpoolKey* p = context.previous;
    const w3dCSpoolKey* q = context.next;
    if (!p || !p->value.HasBlock())
        return kErrInvalidParameter;
    if (!q) {
        if (!copyFlag) {
            out = p->value;
            return kNoErr;
        }
        if (int32_t err = CopyKeyBlock_(out, p->value))
            return err;
        out.SetGridSide(p->value.GridSide());
        return kNoErr;
    }
    if (p->value.Block() == q->value.Block()) {
        out = p->value;
        return kNoErr;
    }
    if (!q->value.HasBlock())
        return kErrInvalidParameter;

    const int32_t sp = LerpKeySide_(p->value);
    const int32_t sn = LerpKeySide_(q->value);
    const uint32_t size = std::max(p->value.Block()->Size(), q->value.Block()->Size());
    if (int32_t err = out.AllocateBlock(size))
        return err;
    if (!sp || !sn)
        return kErrOutOfMemory;
    const int32_t so = std::max(sp, sn);
    out.SetGridSide(so);

    CLerpHold_ holdP(p->value.Block());
    CLerpHold_ holdN(q->value.Block());
    CLerpHold_ holdO(out.Block());
    if (!holdP.IsHeld() || !holdN.IsHeld() || !holdO.IsHeld())
        return kErrOutOfMemory;
    holdO.MarkChanged();

    CHFMemBlock blockP(reinterpret_cast<uint16_t*>(p->value.Block()->Get()), sp);
    CHFMemBlock blockN(reinterpret_cast<uint16_t*>(q->value.Block()->Get()), sn);
    CHFMemBlock blockO(reinterpret_cast<uint16_t*>(out.Block()->Get()), so);
    CHFNavigator navP(&blockP, sp);
    CHFNavigator navN(&blockN, sn);
    CHFNavigator navO(&blockO, so);
    if (!navP.IsValid() || !navN.IsValid() || !navO.IsValid())
        return kErrOutOfMemory;

    // Two keys at one time have no span: the earlier key's grid applies. Times outside the
    // span are held at its ends.
    const double span = q->time - p->time;
    double u = span > 0.0 ? (context.t - p->time) / span : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    const int64_t f = int64_t(u * 65536.0);
    const uint32_t dp = (uint32_t(sp) * 256) / uint32_t(so);
    const uint32_t dn = (uint32_t(sn) * 256) / uint32_t(so);
    for (int32_t r = 0; r < so; ++r) {
        const uint16_t* rowP = navP.Row(int32_t((uint32_t(r) * dp) >> 8));
        const uint16_t* rowN = navN.Row(int32_t((uint32_t(r) * dn) >> 8));
        uint16_t* rowO = const_cast<uint16_t*>(navO.Row(r));
        for (int32_t c = 0; c < so; ++c) {
            const int64_t a = rowP[(uint32_t(c) * dp) >> 8];
            const int64_t b = rowN[(uint32_t(c) * dn) >> 8];
            // Floor division keeps the blend exact for falling values too.
            const int64_t d = (b - a) * f;
            rowO[c] = uint16_t(a + (d >> 16));
        }
    }
    return kNoErr;
}

w3dCIVLerpEval& w3dCIVLerpEval::Instance()
{
    static w3dCIVLerpEval evaluator;
    return evaluator;
}

int32_t w3dCIVLerpEval::Evaluate(w3dCKeySpoolMemInfo& out, const SSpoolEvalContext& context)
{
    const w3dCSpoolKey* p = context.previous;
    if (!p || !p->value.HasBlock())
        return kNoErr;
    if (int32_t err = CopyKeyBlock_(out, p->value))
        return err;
    const uint32_t bytes = p->value.Block()->Size();
    const w3dCSpoolKey* q = context.next;
    if (!q || !q->value.HasBlock())
        return kNoErr;
    CLerpHold_ toward(q->value.Block());
    CLerpHold_ to(out.Block());
    if (!toward.IsHeld() || !to.IsHeld())
        return kErrOutOfMemory;
    to.MarkChanged();
    // Two keys at one time have no span: the earlier key's colours apply. Times outside the span
    // are held at its ends.
    const double span = q->time - p->time;
    const double u = std::clamp(span > 0.0 ? (context.t - p->time) / span : 0.0, 0.0, 1.0);
    const uint32_t w = uint32_t(u * 256.0);
    // A next key with fewer pixels blends only the pixels both have.
    const uint32_t count = std::min(bytes, q->value.Block()->Size()) / 4;
    auto* pixels = reinterpret_cast<CImVector*>(out.Block()->Get());
    const auto* target = reinterpret_cast<const CImVector*>(q->value.Block()->Get());
    for (uint32_t i = 0; i < count; ++i)
        pixels[i].BlendRGB(w, &target[i]);
    return kNoErr;
}
