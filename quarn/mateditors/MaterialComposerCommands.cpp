// The Material Composer's commands on the working material as a whole: copy and paste (with the
// document window's shared material clipboard), reset to the standard material and randomize.

#include "quarn/mateditors/MaterialComposer.h"

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RenderMath.h"

// Edits working_ in place and then brings the controls and the preview into line with it, so both
// show the finished material. Copying is the exception: it only reads working_ and fills
// clipboard_, which a later paste reads back. Reset and randomize end with a
// KeyEditedMaterialChannel(-1) call, while paste does not. A nonzero code from a checked step is
// returned at once, and success is reported as kStatusHandled.
void RandomVector(C3dColor& colour)
{
    colour.r = float(RandomUnit());
    colour.g = float(RandomUnit());
    colour.b = float(RandomUnit());
}

void RandomizeMaterial(C3dMaterial& material, CRndSeed& seed)
{
    for (int32_t i = 0; i < 3; ++i) {
        RandomVector(material.ColorChannel(i).constantA);
        material.ValueChannel(kMatDiffuse + i).constantA = CRandom::real_(seed);
    }
    // One chance in 0.3 of 2^32 gives the highlight a colour of its own.
    if (CRandom::coin_(uint32_t(0.3 * 4294967296.0), seed))
        RandomVector(material.ColorChannel(kMatSpecExp).constantA);
    RandomVector(material.volumeColor);
    // The threshold truncates to 858993459. Each of the four channels below gets its own draw, so
    // several or none may change; an unchosen channel keeps its previous constant.
    const uint32_t fifth = uint32_t(0.2 * 4294967296.0);
    if (CRandom::coin_(fifth, seed))
        material.ValueChannel(kMatTrans).constantA = CRandom::real_(seed);
    if (CRandom::coin_(fifth, seed))
        material.ValueChannel(kMatBump).constantA = float(CRandom::lreals_(seed));
    if (CRandom::coin_(fifth, seed))
        material.ValueChannel(kMatDisplace).constantA = float(CRandom::lreals_(seed));
    if (CRandom::coin_(fifth, seed))
        material.ValueChannel(kMatReflect).constantA = CRandom::real_(seed);
}

int32_t CMaterialComposer::CopyOrPaste(bool copy, bool snapshotFirst)
{
    if (copy) {
        if (const int32_t err = clipboard_.CopyFrom(working_))
            return err;
        if (sDocumentHooks.keepSharedClipboard) {
            auto* shared = new (std::nothrow) C3dMaterial;
            if (!shared)
                return kErrOutOfMemory;
            // The hook gets a separate heap copy, not a pointer to clipboard_. Until the hook is
            // called the copy belongs to this function, hence the delete on failure.
            if (const int32_t err = shared->CopyFrom(clipboard_)) {
                delete shared;
                return err;
            }
            sDocumentHooks.keepSharedClipboard(shared);
        }
        return kStatusHandled;
    }
    // This must come before the copy below, which overwrites working_.
    if (snapshotFirst)
        TakeSnapshot();
    if (const int32_t err = working_.CopyFrom(clipboard_))
        return err;
    LoadControls();
    RestartComposerPreview();
    return kStatusHandled;
}

int32_t CMaterialComposer::ResetMaterial()
{
    working_.SetDefaults();
    RestartComposerPreview();
    LoadControls();
    // The standard material has no displacement texture: the displaced caches go.
    RefreshDisplacement(DisplaceMode(), true);
    if (const int32_t err = KeyEditedMaterialChannel(-1))
        return err;
    return kStatusHandled;
}

int32_t CMaterialComposer::RandomizeChannels()
{
    CRndSeed& seed = CRandom::gs;
    RandomizeMaterial(working_, seed);
    ClearTrays();
    // The low bit of a fresh draw decides whether a row gets a new mode, so about half are
    // skipped.
    for (int32_t row = 0; row < kRows; ++row) {
        if ((CRandom::uint32_(seed) & 1u) == 0)
            continue;
        static constexpr int32_t kModes[5] = {0, 0x10000000, 0x20000000, 0x40000000, int32_t(0x80000000u)};
        // Multiplying by 5 and keeping the high 32 bits scales the draw to an index from 0 to 4:
        // 0x80000000 gives 2, hence 0x20000000. The product needs 64 bits.
        const int32_t mode = kModes[uint32_t((uint64_t(CRandom::uint32_(seed)) * 5u) >> 32)];
        if (row <= 4)
            ShowColorRow(row, mode, false);
        else
            ShowValueRow(row, mode, false);
        if (const int32_t err = SetChannelMode(mode, row))
            return err;
    }
    working_.UpdateTexturedFlag();
    LoadControls();
    RestartComposerPreview();
    if (const int32_t err = KeyEditedMaterialChannel(-1))
        return err;
    return kStatusHandled;
}
