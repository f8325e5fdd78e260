/*
 * Turns 25 named terrain presets into pairs of functions: a set-up that draws random parameters
 * and an evaluator that maps a point to a height. A set-up stores its values in the process-wide
 * state behind PresetShared and copies them to the caller's block; evaluators read the shared
 * state, not the block. A preset's set-up therefore runs before its evaluator, and again once
 * another preset has reconfigured the same object. Shared objects are created on first need and
 * then rebound in place; if creation fails, evaluators still run on a fallback. BuildPresetList
 * clears this state and fills the list from the static table.
 */
#include "quarn/terrain/FractalPresets.h"

#include "fulcrum/core/Random.h"
#include "quarn/math/FloatMath.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/terrain/FractalSums.h"
#include "quarn/material/GradientKernels.h"
#include "quarn/material/NoiseCoordinate.h"

#include <cmath>
#include <cstring>
#include <new>

// Index
//   Block, shared objects and draws
//   Presets 0-9: plain fractals and multifractals
//   Presets 10-18: distorted and warped fractals
//   Presets 19-24: products, cellular and dune presets
//   The preset list

// ---- Block, shared objects and draws -------------------------------------------------------

void InitPresetParameters(SPresetParameters& block)
{
    // Value-initialization zeroes all fields, but 0 is a valid preset id and a valid basis slot,
    // so the three index fields need -1 to mean none.
    block = SPresetParameters{};
    block.presetId = -1;
    block.slot = -1;
    block.secondSlot = -1;
}

SPresetShared& PresetShared()
{
    // Built on the first call, so code that runs during static initialization can use it whatever
    // the order of the translation units.
    static SPresetShared shared;
    return shared;
}

// Limits a height to [0, 1]: -0.2 becomes 0, 1.3 becomes 1. A NaN fails both comparisons and is
// returned unchanged.
float ClampUnit(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

namespace {

// Every object the set-ups configure gets this ratio except the distorted fractal of
// FracturedSetUp, which uses 2.0.
constexpr float kPresetLacunarity = 2.1f;

// Takes the next number from the generator state shared by the whole process. The number and order
// of calls in a set-up therefore decide which parameters a given state yields, and what later
// draws see.
float PresetDraw()
{
    return UnitFromDraw(CRandom::uint32_(CRandom::gs));
}

int32_t PresetSlotDraw()
{
    // The cast truncates, so a draw in [0, 1) gives a slot in 0..30: 0.5 gives 15.5 and thus slot
    // 15.
    return int32_t(31.0f * PresetDraw());
}

// Takes the owning pointer by reference so that it serves both A and B. If memory runs short the
// pointer stays empty and the next set-up tries again; an existing object keeps its address and
// only changes its parameters.
void PresetSetUpFractal(std::unique_ptr<CFractal>& object, int32_t slot, float octaves, float H)
{
    if (!object)
        object = TryCreateFractalObject<CFractal>(slot, octaves, H, kPresetLacunarity);
    else
        ReconfigureFractal(*object, slot, octaves, H, kPresetLacunarity);
}

// Configures M for sums that do not read the gain. A new M gets gain 0, while an existing one
// keeps the gain of the last set-up that passed one; of the sums used here only
// HybridMultifractal2D would notice.
void PresetSetUpM(float offset, int32_t slot, float octaves, float H)
{
    std::unique_ptr<CMultifractal>& m = PresetShared().M;
    if (!m)
        m = TryCreateFractalObject<CMultifractal>(slot, octaves, H, kPresetLacunarity, offset);
    else
        ReconfigureSharedMultifractal(*m, offset, slot, octaves, H, kPresetLacunarity);
}

// The form for HybridMultifractal2D, which reads the gain. It must write the gain on both paths,
// because an M left by another preset may hold a different one.
void PresetSetUpMWithGain(float offset, float gain, int32_t slot, float octaves, float H)
{
    std::unique_ptr<CMultifractal>& m = PresetShared().M;
    if (!m)
        m = TryCreateFractalObject<CMultifractal>(slot, octaves, H, kPresetLacunarity, offset, gain);
    else
        ReconfigureSharedMultifractal(*m, offset, gain, slot, octaves, H, kPresetLacunarity);
}

// The parameters of a distorted preset: a new D takes both sets, an existing one the main set
// for both inner fractals.
struct SDistortedPreset {
    float amount, scale;
    int32_t secondSlot;
    float secondOctaves, secondH;
    int32_t slot;
    float octaves, H;
    float lacunarity;
};

// Both paths take amount, scale and lacunarity from d, so the shared D follows the latest
// distorted preset in these.
void PresetSetUpD(const SDistortedPreset& d)
{
    std::unique_ptr<CDistortedFractal>& object = PresetShared().D;
    if (!object)
        object = TryCreateFractalObject<CDistortedFractal>(d.amount, d.scale, d.secondSlot, d.secondOctaves,
                                                           d.secondH, d.slot, d.octaves, d.H, d.lacunarity);
    else
        ReconfigureSharedDistortedFractal(*object, d.amount, d.scale, d.slot, d.octaves, d.H, d.lacunarity);
}

// Resets the whole block before filling it, so callers must write fields such as offset, amount or
// extra afterwards or lose them. The lacunarity reported is the constant, not a value read from
// the object.
void ReportFractal(SPresetParameters* block, int32_t slot, float octaves, float H)
{
    InitPresetParameters(*block);
    block->slot = slot;
    block->octaves = octaves;
    block->H = H;
    block->lacunarity = kPresetLacunarity;
}

void ReportDistorted(SPresetParameters* block, const SDistortedPreset& d)
{
    ReportFractal(block, d.slot, d.octaves, d.H);
    block->amount = d.amount;
    block->distortionScale = d.scale;
    block->secondSlot = d.secondSlot;
    block->secondOctaves = d.secondOctaves;
    block->secondH = d.secondH;
}

// Each component is read before the same component is written, so out may be p itself.
// PlanetXEvaluate relies on this to double its point in place.
inline void PresetScaledPoint(const float* p, float factor, float* out)
{
    out[0] = factor * p[0];
    out[1] = factor * p[1];
    out[2] = factor * p[2];
}

// fBm of A at factor·p; 0 while A is missing.
float PresetFbmA(const float* p, float factor)
{
    const CFractal* a = PresetShared().A.get();
    if (!a)
        return 0.0f;
    float q[3];
    PresetScaledPoint(p, factor, q);
    return FractalSum2D(q, *a);
}

// The sum is a template argument, so each evaluator names its multifractal sum at compile time
// while the check for a missing M and the scaling stay in one place. A missing M gives 0, to which
// the caller still applies its factor and bias.
template <float (*Sum)(const float*, const CMultifractal&)>
float PresetSumM(const float* p, float factor)
{
    const CMultifractal* m = PresetShared().M.get();
    if (!m)
        return 0.0f;
    float q[3];
    PresetScaledPoint(p, factor, q);
    return Sum(q, *m);
}

// Gives 0 while D is missing. An empty main fractal inside D also gives 0, through
// DistortedFractalEvaluate2D.
float PresetDistorted(const float* p, float factor)
{
    const CDistortedFractal* d = PresetShared().D.get();
    if (!d)
        return 0.0f;
    float q[3];
    PresetScaledPoint(p, factor, q);
    return DistortedFractalEvaluate2D(*d, q);
}

// (x + w fBm_B(f p), y + w fBm_B(f p + (10.5, 0, 0)), z).
void WarpedByB(const float* p, float factor, float w, float* q)
{
    const CFractal* b = PresetShared().B.get();
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
    // Without B the point has already been copied to q, so the caller goes on with an unwarped
    // point.
    if (!b)
        return;
    float s[3];
    PresetScaledPoint(p, factor, s);
    const float a1 = FractalSum2D(s, *b);
    // FractalSum2D works on its own copy, so s still holds the scaled point here. The shift
    // samples the same fractal elsewhere; without it x and y would get equal displacements and the
    // warp would only push along the diagonal.
    s[0] += 10.5f;
    const float a2 = FractalSum2D(s, *b);
    q[0] = p[0] + w * a1;
    q[1] = p[1] + w * a2;
}

// ---- Presets 0-9: plain fractals and multifractals ------------------------------------------

SPresetParameters* PerlinHillsSetUp(SPresetParameters* block)
{
    // This preset has no random parameters and no shared object, so it draws nothing and reports
    // an empty block.
    InitPresetParameters(*block);
    return block;
}

// Maps noise from [-1, 1] to [0, 1]: -1 gives 0, 0 gives 0.5 and 1 gives 1.
void PerlinHillsEvaluate(const float* p, float* height)
{
    float q[3];
    PresetScaledPoint(p, 3.0f, q);
    *height = ClampUnit((GradientNoise2D(q) + 1.0f) * 0.5f);
}

// Presets whose set-up is one H draw for A at a fixed slot and octave count.
template <int32_t Slot, int Octaves>
SPresetParameters* SetUpFractalA(SPresetParameters* block, float h)
{
    PresetSetUpFractal(PresetShared().A, Slot, float(Octaves), h);
    ReportFractal(block, Slot, float(Octaves), h);
    return block;
}

SPresetParameters* ClassicSetUp(SPresetParameters* block)
{
    // H lies between 0.3 and 1.7. A low H lets the high octaves keep more weight and gives rougher
    // ground.
    return SetUpFractalA<0, 9>(block, 1.4f * PresetDraw() + 0.3f);
}

// Centres the fBm on 0.5; sums beyond -2.5 and 2.5 are cut flat. A missing A gives 0.5.
void ClassicEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.2f * PresetFbmA(p, 2.0f) + 0.5f);
}

SPresetParameters* RoundHillsSetUp(SPresetParameters* block)
{
    return SetUpFractalA<0, 7>(block, 0.7f * PresetDraw() + 0.8f);
}

// Turbulence is a sum of absolute values and so needs no bias: the lowest ground is 0 and a sum of
// 2 or more reaches 1.
void RoundHillsEvaluate(const float* p, float* height)
{
    const CFractal* a = PresetShared().A.get();
    *height = ClampUnit(a ? 0.5f * TurbulenceSum2D(p, *a) : 0.0f);
}

SPresetParameters* SlickrockSetUp(SPresetParameters* block)
{
    return SetUpFractalA<0, 7>(block, PresetDraw() + 0.8f);
}

// The half-ridge sum can be negative, hence the bias of 0.4: -0.8 maps to 0 and 1.2 to 1. A
// missing A gives height 0 and not the bias.
void SlickrockEvaluate(const float* p, float* height)
{
    const CFractal* a = PresetShared().A.get();
    *height = ClampUnit(a ? 0.5f * HalfRidgeSum2D(p, *a) + 0.4f : 0.0f);
}

// For presets whose M has 7 octaves; the count is fixed here and has to match what the set-up
// passed to PresetSetUpM. The offset goes in after ReportFractal, which clears it.
SPresetParameters* ReportM(SPresetParameters* block, int32_t slot, float H, float offset)
{
    ReportFractal(block, slot, 7.0f, H);
    block->offset = offset;
    return block;
}

SPresetParameters* RidgesSetUp(SPresetParameters* block)
{
    // An offset near 1 (0.95 to 1.05) puts the ridge term offset - |noise| near 1 where the noise
    // crosses zero, so crests follow these crossings.
    const float offset = 0.1f * PresetDraw() + 0.95f;
    const float h = 0.4f * PresetDraw() + 0.1f;
    PresetSetUpM(offset, 0, 7.0f, h);
    return ReportM(block, 0, h, offset);
}

// The ridged sum has no negative terms, so there is no bias; a sum of 5 reaches height 1.
void RidgesEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.2f * PresetSumM<RidgedMultifractal2D>(p, 1.5f));
}

SPresetParameters* RollingHillsSetUp(SPresetParameters* block)
{
    // Offset 0.1 to 0.6 and H 0.6 to 1.6; the offset is drawn first.
    const float offset = 0.5f * PresetDraw() + 0.1f;
    const float h = PresetDraw() + 0.6f;
    PresetSetUpM(offset, 0, 7.0f, h);
    return ReportM(block, 0, h, offset);
}

// With M missing the sum is 0 and the height is the bias, 0.25.
void RollingHillsEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.2f * PresetSumM<CompoundMultifractal2D>(p, 3.0f) + 0.25f);
}

SPresetParameters* AlpineValleysSetUp(SPresetParameters* block)
{
    const float offset = 0.2f * PresetDraw() + 0.4f;
    // The gain (0.5 to 1) scales how strongly one octave's signal lets the next one through in
    // HybridMultifractal2D.
    const float gain = 0.5f * PresetDraw() + 0.5f;
    const float h = 0.4f * PresetDraw();
    PresetSetUpMWithGain(offset, gain, 0, 7.0f, h);
    ReportM(block, 0, h, offset);
    // ReportM has just reset the block, so the gain can only be stored after it.
    block->extra = gain;
    return block;
}

void AlpineValleysEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.12f * PresetSumM<HybridMultifractal2D>(p, 2.0f) + 0.2f);
}

SPresetParameters* ChaoticSetUp(SPresetParameters* block)
{
    const float offset = 0.1f * PresetDraw() + 0.5f;
    const float h = 0.5f * PresetDraw() + 0.7f;
    PresetSetUpM(offset, 0, 7.0f, h);
    return ReportM(block, 0, h, offset);
}

// The sum is a product of seven factors around the offset and so is small: with offset 0.5 and
// zero noise it is 0.5^7, about 0.0078. The factor 4 lifts this to 0.031, and the height becomes
// 0.231.
void ChaoticEvaluate(const float* p, float* height)
{
    *height = ClampUnit(4.0f * PresetSumM<SignedNoiseProduct2D>(p, 2.0f) + 0.2f);
}

SPresetParameters* PockedSetUp(SPresetParameters* block)
{
    return SetUpFractalA<13, 7>(block, PresetDraw() + 0.7f);
}

// The bias is already the maximum, so wherever the fBm is 0 or more the ground is a flat 1, and
// only negative sums cut into it: -1 gives 0.7.
void PockedEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.3f * PresetFbmA(p, 1.0f) + 1.0f);
}

SPresetParameters* CrystallineSetUp(SPresetParameters* block)
{
    return SetUpFractalA<19, 7>(block, 0.9f * PresetDraw() + 1.0f);
}

// An fBm of -1 or less gives 0, and the top is reached only at about 2.33.
void CrystallineEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.3f * PresetFbmA(p, 1.0f) + 0.3f);
}

// ---- Presets 10-18: distorted and warped fractals ------------------------------------------

// The (a, b) of the draws a·u + b that differ between the distorted presets; all draw amount,
// scale, second octaves, octaves, second H and H in this order.
struct SDistortedDraws {
    // Each pair is {a, b} and gives values from b to a + b: {0.8, 0} gives 0 to 0.8.
    float amount[2], secondH[2], H[2];
};

SPresetParameters* SetUpDistortedPreset(SPresetParameters* block, const SDistortedDraws& draws,
                                        int32_t secondSlot, int32_t slot)
{
    // Each draw stands in its own statement because the order fixes which random number goes to
    // which parameter. Octaves come before second H here; swapping two lines changes the terrain
    // for a given generator state.
    SDistortedPreset d;
    d.amount = draws.amount[0] * PresetDraw() + draws.amount[1];
    d.scale = 1.5f * PresetDraw() + 0.5f;
    d.secondOctaves = 4.0f * PresetDraw() + 1.0f;
    d.octaves = 3.0f * PresetDraw() + 4.0f;
    d.secondH = draws.secondH[0] * PresetDraw() + draws.secondH[1];
    d.H = draws.H[0] * PresetDraw() + draws.H[1];
    d.secondSlot = secondSlot;
    d.slot = slot;
    d.lacunarity = kPresetLacunarity;
    // The object is configured before the block is written; both read the same d, so the block
    // describes this set-up's draws.
    PresetSetUpD(d);
    ReportDistorted(block, d);
    return block;
}

SPresetParameters* LavaSetUp(SPresetParameters* block)
{
    // Amount 0 to 0.8, second H 0.5 to 2 and H 0.7 to 1.7. An amount near 0 leaves the main
    // fractal almost undistorted.
    return SetUpDistortedPreset(block, {{0.8f, 0.0f}, {1.5f, 0.5f}, {1.0f, 0.7f}}, 0, 3);
}

void LavaEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.4f * PresetDistorted(p, 1.0f) + 0.5f);
}

SPresetParameters* MetamorphismSetUp(SPresetParameters* block)
{
    return SetUpDistortedPreset(block, {{0.1f, 0.5f}, {0.3f, 0.9f}, {0.1f, 1.0f}}, 13, 13);
}

// The high bias of 0.8 cuts sums above 0.5 to a plateau at 1.
void MetamorphismEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.4f * PresetDistorted(p, 1.0f) + 0.8f);
}

SPresetParameters* MetamorphosedSetUp(SPresetParameters* block)
{
    return SetUpDistortedPreset(block, {{0.7f, 0.1f}, {0.4f, 0.9f}, {0.2f, 1.0f}}, 11, 11);
}

// With a bias of only 0.02, nearly all negative sums end as flat ground at 0.
void MetamorphosedEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.35f * PresetDistorted(p, 1.0f) + 0.02f);
}

SPresetParameters* FracturedSetUp(SPresetParameters* block)
{
    SDistortedPreset d;
    // The power of 1.5 favours small amounts: a draw of 0.25 becomes 0.125 and gives an amount of
    // 0.0725, where a linear draw would give 0.135.
    d.amount = 0.5f * PowF(PresetDraw(), 1.5f) + 0.01f;
    d.scale = 1.5f * PresetDraw() + 0.5f;
    d.secondOctaves = 2.0f * PresetDraw() + 2.0f;
    d.octaves = 5.0f * PresetDraw() + 2.0f;
    d.H = 0.7f * PresetDraw() + 0.8f;
    // No draw of its own, so this set-up takes five numbers where SetUpDistortedPreset takes six.
    d.secondH = d.H;
    d.secondSlot = 22;
    d.slot = 26;
    d.lacunarity = 2.0f;
    // Has to come before secondSlot is overwritten below, since a newly created D takes its
    // distortion basis from that field.
    PresetSetUpD(d);
    // The block reports slot 26 for both fractals and the usual lacunarity.
    d.secondSlot = 26;
    ReportDistorted(block, d);
    return block;
}

void FracturedEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.3f * PresetDistorted(p, 0.5f) + 0.7f);
}

SPresetParameters* DikesSetUp(SPresetParameters* block)
{
    const float a = 0.3f * PresetDraw() + 0.7f;
    const float b = 0.2f * PresetDraw() + 0.2f;
    const float c = 0.5f * PresetDraw() + 0.1f;
    std::unique_ptr<CMultiGrey_2>& g = PresetShared().G;
    if (!g) {
        // An allocation failure is swallowed and G stays empty; DikesEvaluate copes with that, and
        // the block is still filled.
        try {
            g = std::make_unique<CMultiGrey_2>(a, b, c);
        } catch (const std::bad_alloc&) {
        }
    } else {
        g->warpAmount = a;
        g->outputFactor = b;
        g->amplitudeFactor = c;
    }
    InitPresetParameters(*block);
    // The block has no fields of its own for these factors, so H carries the amplitude factor and
    // extra the output factor.
    block->amount = a;
    block->H = c;
    block->extra = b;
    return block;
}

void DikesEvaluate(const float* p, float* height)
{
    float sample[kPresetSampleFloats] = {};
    // The starting value is what remains when G is missing, and then the height is 3 * 0.1 = 0.3.
    sample[kPresetSampleHeight] = 0.1f;
    if (const CMultiGrey_2* g = PresetShared().G.get()) {
        float q[3];
        PresetScaledPoint(p, 3.0f, q);
        g->Evaluate(q, sample);
    }
    *height = ClampUnit(3.0f * sample[kPresetSampleHeight]);
}

// Reads the warp amount back from the shared state, so the set-up must store it before calling
// this. The main fractal is always reported as slot 0 with 7 octaves.
SPresetParameters* ReportWarped(SPresetParameters* block, float secondOctaves, float secondH, float h)
{
    ReportFractal(block, 0, 7.0f, h);
    block->amount = PresetShared().warpAmount;
    block->secondSlot = 0;
    block->secondOctaves = secondOctaves;
    block->secondH = secondH;
    return block;
}

SPresetParameters* WarpedSlickrockSetUp(SPresetParameters* block)
{
    const float h = PresetDraw() + 0.8f;
    const float secondH = 0.4f * PresetDraw() + 0.1f;
    // The displacement is this amount, 0.02 to 0.04, times the fBm of B. Presets 16 and 24 write
    // the same variable.
    PresetShared().warpAmount = 0.02f * PresetDraw() + 0.02f;
    PresetSetUpFractal(PresetShared().A, 0, 7.0f, h);
    PresetSetUpFractal(PresetShared().B, 0, 3.0f, secondH);
    return ReportWarped(block, 3.0f, secondH, h);
}

void WarpedSlickrockEvaluate(const float* p, float* height)
{
    float q[3];
    // B is sampled at four times the frequency of the point, so the warp varies over shorter
    // distances than the ground it bends.
    WarpedByB(p, 4.0f, PresetShared().warpAmount, q);
    const CFractal* a = PresetShared().A.get();
    *height = ClampUnit(a ? 0.6f * HalfRidgeSum2D(q, *a) + 0.4f : 0.0f);
}

SPresetParameters* WarpedRidgesSetUp(SPresetParameters* block)
{
    const float offset = 0.1f * PresetDraw() + 0.95f;
    const float h = 0.4f * PresetDraw() + 0.1f;
    const float secondH = 0.4f * PresetDraw() + 0.1f;
    PresetShared().warpAmount = 0.02f * PresetDraw() + 0.01f;
    PresetSetUpM(offset, 0, 7.0f, h);
    PresetSetUpFractal(PresetShared().B, 0, 4.0f, secondH);
    ReportWarped(block, 4.0f, secondH, h);
    // ReportWarped resets the block and knows nothing of the offset, so it is added last.
    block->offset = offset;
    return block;
}

void WarpedRidgesEvaluate(const float* p, float* height)
{
    float q[3];
    // The warp is applied to the unscaled point; PresetSumM then multiplies by 1.5, which enlarges
    // the displacement by the same factor.
    WarpedByB(p, 4.0f, PresetShared().warpAmount, q);
    *height = ClampUnit(0.2f * PresetSumM<RidgedMultifractal2D>(q, 1.5f));
}

SPresetParameters* ZorchSetUp(SPresetParameters* block)
{
    const float h = 1.4f * PresetDraw() + 0.3f;
    // Drawn after H. The slot is random here, so the block is the caller's record of which basis
    // was chosen.
    const int32_t slot = PresetSlotDraw();
    PresetSetUpFractal(PresetShared().A, slot, 7.0f, h);
    ReportFractal(block, slot, 7.0f, h);
    return block;
}

void ZorchEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.2f * PresetFbmA(p, 1.0f) + 0.5f);
}

SPresetParameters* WarpedZorchSetUp(SPresetParameters* block)
{
    SDistortedPreset d;
    d.amount = 0.7f * PresetDraw() + 0.1f;
    d.scale = 1.5f * PresetDraw() + 0.5f;
    // The main slot is drawn before the distortion slot, and both before the octaves; the order is
    // part of the result.
    d.slot = PresetSlotDraw();
    d.secondSlot = PresetSlotDraw();
    d.secondOctaves = 4.0f * PresetDraw() + 1.0f;
    d.octaves = 3.0f * PresetDraw() + 4.0f;
    d.secondH = 0.4f * PresetDraw() + 0.9f;
    d.H = 0.2f * PresetDraw() + 1.0f;
    d.lacunarity = kPresetLacunarity;
    PresetSetUpD(d);
    ReportDistorted(block, d);
    return block;
}

void WarpedZorchEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.2f * PresetDistorted(p, 1.0f) + 0.5f);
}

// ---- Presets 19-24: products, cellular and dune presets ------------------------------------

SPresetParameters* MordorSetUp(SPresetParameters* block)
{
    const float offset = 0.15f * PresetDraw() + 1.1f;
    const float h = 0.8f * PresetDraw() + 0.5f;
    PresetSetUpM(offset, 13, 7.0f, h);
    return ReportM(block, 13, h, offset);
}

// The offset is above 1, so the product grows with the octaves: at offset 1.1 and zero basis it is
// 1.1^7, about 1.95, and the height 0.585.
void MordorEvaluate(const float* p, float* height)
{
    *height = ClampUnit(0.3f * PresetSumM<MultifractalProduct2D>(p, 1.0f));
}

SPresetParameters* ShatteredHillsSetUp(SPresetParameters* block)
{
    const float offset = 0.15f * PresetDraw() + 0.62f;
    const float h = 0.5f * PresetDraw() + 0.8f;
    const float inverse = 1.0f / offset;
    // k = 1 / offset^2 cancels two of the seven offset factors in the product, which evens out
    // heights between draws. For offset 0.7 and zero basis the product 0.082 times k gives 0.168,
    // and the height is 0.176.
    PresetShared().shatteredFactor = inverse * inverse;
    PresetSetUpM(offset, 19, 7.0f, h);
    ReportM(block, 19, h, offset);
    block->extra = PresetShared().shatteredFactor;
    return block;
}

void ShatteredHillsEvaluate(const float* p, float* height)
{
    // This factor and M come from the same set-up and belong together; k computed for one offset
    // does not fit an M configured with another.
    const float k = PresetShared().shatteredFactor;
    *height = ClampUnit(0.75f * k * PresetSumM<MultifractalProduct2D>(p, 1.0f) + 0.05f);
}

SPresetParameters* CauliflowerHillsSetUp(SPresetParameters* block)
{
    PresetDraw();  // drawn and not used
    const float offset = 0.01f;
    const float h = 0.2f * PresetDraw() + 1.6f;
    PresetSetUpM(offset, 5, 7.0f, h);
    return ReportM(block, 5, h, offset);
}

void CauliflowerHillsEvaluate(const float* p, float* height)
{
    *height = ClampUnit(2.5e7f * PresetSumM<InvertedMultifractalProduct2D>(p, 0.25f));
}

SPresetParameters* MudcracksSetUp(SPresetParameters* block)
{
    // Draws nothing: B always gets the same parameters, which are reported as the main fractal
    // because the preset has no other.
    PresetSetUpFractal(PresetShared().B, 0, 4.0f, 0.3f);
    ReportFractal(block, 0, 4.0f, 0.3f);
    return block;
}

// 0 in the cracks, 0.3 (D1 + 0.5) elsewhere; not clamped.
void MudcracksEvaluate(const float* p, float* height)
{
    float q[3];
    WarpedByB(p, 20.0f, 0.002f, q);
    const float cell[3] = {5.0f * q[0], 5.0f * q[1], 0.0f};
    float d[2];
    CellularPairSearch2D(cell, d);
    // The two entries are squared distances, so roots are taken before comparing them.
    const float f1 = std::sqrt(d[0]), f2 = std::sqrt(d[1]);
    *height = (f2 - f1) / (d[0] + 1.0f) < 0.05f ? 0.0f : 0.3f * (d[0] + 0.5f);
}

SPresetParameters* PlanetXSetUp(SPresetParameters* block)
{
    SPresetShared& shared = PresetShared();
    float total = 0.0f;
    // Each coefficient is a sum of three draws, which clusters around 1.5 more than a single draw
    // over the same range. The total is kept to normalize them.
    for (float& c : shared.planetCoefficients) {
        c = PresetDraw();
        c += PresetDraw();
        c += PresetDraw();
        total += c;
    }
    // Dividing by the total makes the normalized coefficients add up to 1, so the overall height
    // does not depend on how large the four draws happened to be.
    const float norm = 1.0f / total;
    const float e = 0.5f * PresetDraw() + 0.7f;
    shared.planetWeights[0] = norm;
    // Weight i is norm * 2^(-i e): with e = 1 the octaves get norm, norm/2, norm/4 and so on. The
    // count of 7 must match the loop in PlanetXEvaluate.
    for (int i = 1; i < 7; ++i)
        shared.planetWeights[i] = norm * PowF(2.0f, -float(i) * e);
    InitPresetParameters(*block);
    block->H = e;
    return block;
}

void PlanetXEvaluate(const float* p, float* height)
{
    const SPresetShared& shared = PresetShared();
    const float* c = shared.planetCoefficients;
    float q[3];
    PresetScaledPoint(p, 2.0f, q);
    float sum = 0.0f;
    // Seven octaves, each at twice the frequency of the one before and starting at 2p. The
    // coefficients stay the same in every octave; only the weight changes.
    for (int i = 0; i < 7; ++i) {
        float d[4];
        CellularDistances2D(q, 4, d);
        sum += shared.planetWeights[i] * (c[0] * d[0] + c[1] * d[1] + c[2] * d[2] + c[3] * d[3]);
        PresetScaledPoint(q, 2.0f, q);
    }
    *height = ClampUnit(0.7f * sum - 0.25f);
}

SPresetParameters* RoundDunesSetUp(SPresetParameters* block)
{
    // Reuses the warp amount of the warped presets with a far larger range, 0.1 to 2, so their
    // set-ups and this one overwrite each other's value.
    PresetShared().warpAmount = 1.9f * PresetDraw() + 0.1f;
    InitPresetParameters(*block);
    block->amount = PresetShared().warpAmount;
    return block;
}

void RoundDunesEvaluate(const float* p, float* height)
{
    const float w = PresetShared().warpAmount;
    float q[3], d[3];
    PresetScaledPoint(p, 2.0f, q);
    PlanarNoiseVector2D(q, d);
    // The noise is read at a point moved by a noise vector; only its first two components count.
    const float dune = 2.0f * CRandom::noise_(q[0] + w * d[0] + 0.5f, q[1] + w * d[1] + 0.5f) - 1.0f;
    *height = ClampUnit((dune + 1.0f) * 0.5f);
}

// ---- The preset list -------------------------------------------------------------------------

struct SPresetEntryDef {
    const char* name;
    PresetEvaluator evaluate;
    PresetSetUp setUp;
};

// The row number is the preset id, so inserting or moving a row renumbers presets. The table needs
// exactly kPresetCount rows: a shorter list would leave null names that BuildPresetList hands to
// strlen.
const SPresetEntryDef kPresetDefs[kPresetCount] = {
    {"PerlinHills_2", PerlinHillsEvaluate, PerlinHillsSetUp},
    {"Classic_2", ClassicEvaluate, ClassicSetUp},
    {"RoundHills_2", RoundHillsEvaluate, RoundHillsSetUp},
    {"Slickrock_2", SlickrockEvaluate, SlickrockSetUp},
    {"Ridges_2", RidgesEvaluate, RidgesSetUp},
    {"RollingHills_2", RollingHillsEvaluate, RollingHillsSetUp},
    {"AlpineValleys_2", AlpineValleysEvaluate, AlpineValleysSetUp},
    {"Chaotic_2", ChaoticEvaluate, ChaoticSetUp},
    {"Pocked_2", PockedEvaluate, PockedSetUp},
    {"Crystalline_2", CrystallineEvaluate, CrystallineSetUp},
    {"Lava_2", LavaEvaluate, LavaSetUp},
    {"Metamorphism_2", MetamorphismEvaluate, MetamorphismSetUp},
    {"Metamorphosed_2", MetamorphosedEvaluate, MetamorphosedSetUp},
    {"Fractured_2", FracturedEvaluate, FracturedSetUp},
    {"Dikes_2", DikesEvaluate, DikesSetUp},
    {"WarpedSlickrock_2", WarpedSlickrockEvaluate, WarpedSlickrockSetUp},
    {"WarpedRidges_2", WarpedRidgesEvaluate, WarpedRidgesSetUp},
    {"Zorch_2", ZorchEvaluate, ZorchSetUp},
    {"WarpedZorch_2", WarpedZorchEvaluate, WarpedZorchSetUp},
    {"Mordor_2", MordorEvaluate, MordorSetUp},
    {"ShatteredHills_2", ShatteredHillsEvaluate, ShatteredHillsSetUp},
    {"CauliflowerHills_2", CauliflowerHillsEvaluate, CauliflowerHillsSetUp},
    {"Mudcracks_2", MudcracksEvaluate, MudcracksSetUp},
    {"PlanetX_2", PlanetXEvaluate, PlanetXSetUp},
    {"RoundDunes_2", RoundDunesEvaluate, RoundDunesSetUp},
};

// Frees the five objects but leaves the plain numbers, such as the warp amount and the planet
// weights, at their last values. Evaluators then use their fallbacks until a set-up runs.
void ClearPresetShared()
{
    SPresetShared& shared = PresetShared();
    shared.A.reset();
    shared.B.reset();
    shared.D.reset();
    shared.M.reset();
    shared.G.reset();
}

} // namespace

void BuildPresetList(SPresetList& list)
{
    // Old records go first, so a slot whose allocation fails below ends up empty and does not keep
    // a stale preset.
    for (auto& slot : list.slots)
        slot.reset();
    ClearPresetShared();
    for (int32_t id = 0; id < kPresetCount; ++id) {
        const SPresetEntryDef& def = kPresetDefs[id];
        // The try block is inside the loop, so a failure costs one preset and the rest are still
        // built. Users of the list must expect empty slots.
        try {
            auto preset = std::make_unique<SFractalPreset>();
            preset->id = id;
            preset->evaluate = def.evaluate;
            const size_t length = std::strlen(def.name);
            // One extra character for the terminating zero, which the copy below includes. Each
            // record owns its name.
            preset->name.reset(new char[length + 1]);
            std::memcpy(preset->name.get(), def.name, length + 1);
            preset->setUp = def.setUp;
            // Stored only when complete: if the name allocation throws, the half-built record is
            // freed and the slot stays empty.
            list.slots[id] = std::move(preset);
        } catch (const std::bad_alloc&) {
        }
    }
}

// Resetting empty pointers does nothing, so this may be called twice or on a list that was only
// partly built.
void DestroyPresetList(SPresetList& list)
{
    for (auto& slot : list.slots)
        slot.reset();
    ClearPresetShared();
}
