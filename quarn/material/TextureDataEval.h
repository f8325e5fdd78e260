#pragma once
// w3dCTextureEval: the evaluator of a procedural texture's description channel. Between two
// keys the description's numbers blend field group by field group: floats linearly, colours
// by a weighted RGB blend that keeps the earlier key's alpha, words (codes, modes, counts) from
// the earlier key. The prepared fields and the last result are left as the live value held them;
// preparing the texture rebuilds them from the blended fields.

#include <cstdint>

#include "quarn/anim/TimeEval.h"
#include "quarn/material/3dTexture.h"

class w3dCTextureEval : public w3dCTimeEvalT<w3dCKeyframeT<C3dTexture::SData>, C3dTexture::SData> {
public:
    using Key = w3dCKeyframeT<C3dTexture::SData>;

    w3dCTextureEval() { kind = kTextureKind; }

    // The one instance every description channel shares.
    static w3dCTextureEval* Shared();

    // The earlier key's description where there is no later key or the keys lie closer than
    // 0.0001; else the blend at the record's time. Always 0.
    int32_t Evaluate(C3dTexture::SData& out, const w3dCEvalDataT<Key>& data) override;
};

// Blends the description fields of p towards n at u into out (see w3dCTextureEval).
void BlendTextureDescription(const STextureDescription& p, const STextureDescription& n, double u,
                             STextureDescription& out);
