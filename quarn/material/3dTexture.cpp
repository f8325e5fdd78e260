/*
 * Implements a texture whose look is held in one animatable description, on top of the base
 * texture's mapping, scale, offset and rotation. Evaluation also needs prepared_, which
 * PrepareEvaluation derives from the description, so it must run again after the description
 * changes. A sample sets up the context of the hit, evaluates at its coordinates and copies the
 * output into its answer. The ST path uses one shared context and data.output, the MT path a
 * context and an output per thread slot. The extra channel, comparison, cloning, single-component
 * previews and writing to a library build on the same description.
 */
#include "quarn/material/3dTexture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/Timeline.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/TextureDataEval.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "fulcrum/core/ResourceEnv.h"

C3dTexture::~C3dTexture()
{
    // The base destructor deletes loadLink, so only the link added by this class goes here.
    delete textureLink;
}

uint32_t C3dTexture::TypeCode() const { return FourCC("vltx"); }

void C3dTexture::DropLoadLink()
{
    delete textureLink;
    // The pointer is cleared because the destructor, or a second call, deletes it again.
    textureLink = nullptr;
    CBaseTexture::DropLoadLink();
}

int32_t C3dTexture::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (!C3dCompanionHost::CurrentAnimates() || Timelines().Count() == 0)
        return kNoErr;
    return C3dAnimBase::EvaluateAtTime(t, changed, channel);
}

int32_t C3dTexture::CreateChannelTimeline(uint32_t channel)
{
    if (channel != kDescriptionChannel)
        return CBaseTexture::CreateChannelTimeline(channel);
    // The base texture's version would add nothing for this channel beyond the same call, so the
    // animation base is called directly.
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    auto* t = NewOrNull_<w3dCTextureDataTimeline>();
    if (!t)
        return kErrOutOfMemory;
    t->SetChannelId(int32_t(kDescriptionChannel));
    t->BindValue(&data);
    t->SetEvaluator(w3dCTextureEval::Shared(), false);
    // The list owns the timeline only once SetTimeline has succeeded; an invalid or refused one is
    // still this method's to delete.
    const int32_t err = t->IsValid() ? Timelines().SetTimeline(int32_t(kDescriptionChannel), t) : kErrOutOfMemory;
    if (err)
        delete t;
    return err;
}

void C3dTexture::BindTimelines()
{
    CBaseTexture::BindTimelines();
    w3dCTimelineList& list = Timelines();
    // Index 4 exists only when the list holds at least 5 timelines. A null timeline or one of
    // another type fails the cast and is passed over.
    if (list.Count() > kChannels)
        if (auto* t = dynamic_cast<w3dCTextureDataTimeline*>(list.Timeline(int32_t(kDescriptionChannel))))
            t->BindValue(&data);
}

int32_t C3dTexture::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel != kDescriptionChannel)
        return CBaseTexture::GetChannelName(channel, text, size);
    static constexpr char kDescriptionName[] = "3dTxt_TxtData";
    if (!text || size == 0)
        return kErrBufferSize;
    text[0] = 0;
    // The size must include the terminator: the name has 13 characters, so 13 bytes fail and leave
    // an empty string, while 14 are enough.
    if (size < sizeof kDescriptionName)
        return kErrOutOfMemory;
    std::memcpy(text, kDescriptionName, sizeof kDescriptionName);
    return kNoErr;
}

bool C3dTexture::SData::operator==(const SData& other) const
{
    // Takes in the derived fields and the last output too, so two descriptions with the same
    // settings can differ here. IsEqual is the comparison that looks at the stored fields only.
    return std::memcmp(Bytes(), other.Bytes(), kDescriptionSize) == 0;
}

void C3dTexture::SetDefaults()
{
    CBaseTexture::SetDefaults();
    PrepareEvaluation(false);
}

int32_t C3dTexture::CopyValuesTo(C3dBase* other) const
{
    if (int32_t err = CBaseTexture::CopyValuesTo(other))
        return err;
    // The prepared state is not copied but derived again from the copied description. The load
    // link and the description's stored identities stay behind, as they belong to the source's
    // record.
    if (auto* texture = dynamic_cast<C3dTexture*>(other); texture && texture != this) {
        texture->dataWord = dataWord;
        texture->data = data;
        texture->PrepareEvaluation(false);
    }
    return kNoErr;
}

void C3dTexture::PrepareEvaluation(bool keepGradientFlags)
{
    // A texture is prepared before it is first evaluated: the noise tables it reads are set up
    // here at the latest.
    EnsureNoiseState();
    PrepareTextureDescription(data, keepGradientFlags, prepared_);
}

void C3dTexture::EvaluateMT(double x, double y, double z, int32_t thread)
{
    // A thread number outside the slots is ignored, which leaves the outputs as they were.
    if (thread >= 0 && uint32_t(thread) < kRenderThreadSlots)
        EvaluateTextureMT(data, prepared_, x, y, z, thread, outputMT_[thread]);
}

namespace {

// The hit's context: slope, altitude (the v coordinate), orientation and the curvature value.
void ProceduralSetContext(STextureContext& c, const STextureSample& sample, const C3dVector& normal)
{
    // A normal pointing straight up or down (y = 1 or -1) gives slope 0, a horizontal one gives 1.
    c.a = 1.0 - std::fabs(normal.y);
    c.b = sample.coordinates[1];
    // Negative x gives 0 and x from 0.5 upwards gives 1; x = 0.25 gives 0.5.
    c.c = std::clamp(2.0 * normal.x, 0.0, 1.0);
    c.d = sample.extraInput;
}

// Evaluates at the sample's coordinates (folded coordinates made positive first, their
// gradient components turned back) and fills the sample's answer from output.
template <class Evaluate>
void ProceduralAnswer(STextureSample& sample, int32_t mode, const STextureOutput& output, const Evaluate& evaluate)
{
    const double* p = sample.coordinates;
    bool negative[3] = {false, false, false};
    if (sample.mirror || sample.tile) {
        double q[3];
        for (int k = 0; k < 3; ++k) {
            // The pattern is mirrored about 0: -0.3 is evaluated at 0.3. The derivative along that
            // axis then has the opposite sign, so the flag is kept for the gradient below.
            negative[k] = p[k] < 0.0;
            q[k] = std::fabs(p[k]);
        }
        evaluate(q[0], q[1], q[2]);
    } else {
        evaluate(p[0], p[1], p[2]);
    }
    // output refers to the storage that evaluate has just filled, so it may be read only after the
    // call. A byte of 255 becomes about 1.0.
    constexpr float kByteToUnit = 0.003921569f;
    sample.colour = C3dColor(float(output.colour.R_()) * kByteToUnit, float(output.colour.G_()) * kByteToUnit,
                             float(output.colour.B_()) * kByteToUnit);
    sample.value = output.value;
    if (sample.wantGradient) {
        double g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = negative[k] ? -output.gradient[k] : output.gradient[k];
        // In modes 0 and 1 the gradient is used as three axis components. In other modes its first
        // two components weight the tangents and the third is dropped: g = (2, 3, 5) with tangents
        // (1, 0, 0) and (0, 1, 0) gives (2, 3, 0).
        for (int k = 0; k < 3; ++k)
            sample.gradient[k] = mode == 0 || mode == 1 ? g[k] : g[0] * sample.tangentU[k] + g[1] * sample.tangentV[k];
    }
    sample.valid = 1;
}

}  // namespace

void C3dTexture::SampleST(STextureSample& sample, const C3dVector& auxiliary)
{
    ProceduralSetContext(gTextureContextST, sample, auxiliary);
    ProceduralAnswer(sample, mapping.mode, data.output, [this](double x, double y, double z) { EvaluateST(x, y, z); });
}

void C3dTexture::SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread)
{
    // A bad thread number leaves the whole sample untouched, so valid keeps what the caller put
    // there.
    if (thread < 0 || uint32_t(thread) >= kRenderThreadSlots)
        return;
    ProceduralSetContext(gTextureContextMT[thread], sample, auxiliary);
    ProceduralAnswer(sample, mapping.mode, outputMT_[thread],
                     [this, thread](double x, double y, double z) { EvaluateMT(x, y, z, thread); });
}

CBaseTexture* C3dTexture::Clone() const
{
    auto* copy = NewOrNull_<C3dTexture>();
    if (!copy)
        return nullptr;
    CopyValuesTo(copy);
    // A non-zero answer means the timelines could not be copied; the half-made copy is deleted
    // rather than returned without its animation.
    if (CopyTimelinesTo(copy)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool C3dTexture::IsEqual(const CBaseTexture* other) const
{
    if (other == this)
        return true;
    if (!CBaseTexture::IsEqual(other))
        return false;
    const auto* texture = dynamic_cast<const C3dTexture*>(other);
    if (!texture)
        return false;
    // The stored fields: the header, each component's output kinds, noises, filter and colour
    // block, and the reserved words. The rest is derived from them or is the last result.
    constexpr size_t kComponentsAt = offsetof(STextureDescription, components);
    constexpr size_t kReservedAt = offsetof(STextureDescription, reserved);
    constexpr size_t kNoiseAt = offsetof(STextureComponent, noise);
    constexpr size_t kTransformsAt = offsetof(STextureComponent, noiseTransform);
    const uint8_t* a = data.Bytes();
    const uint8_t* b = texture->data.Bytes();
    // The second range runs from the reserved words to 4 bytes before the end, which leaves out
    // the last word. Bytes are compared, so 0.0 and -0.0 count as different.
    if (std::memcmp(a, b, kComponentsAt) != 0 ||
        std::memcmp(a + kReservedAt, b + kReservedAt, kDescriptionSize - 4 - kReservedAt) != 0)
        return false;
    for (int32_t i = 0; i < 3; ++i) {
        const STextureComponent& x = data.components[i];
        const STextureComponent& y = texture->data.components[i];
        const auto* xb = reinterpret_cast<const uint8_t*>(&x);
        const auto* yb = reinterpret_cast<const uint8_t*>(&y);
        // The byte range stops where the noise transforms begin, since those are derived;
        // outputKinds is compared by itself.
        if (x.outputKinds != y.outputKinds || std::memcmp(xb + kNoiseAt, yb + kNoiseAt, kTransformsAt - kNoiseAt) != 0)
            return false;
    }
    return true;
}

namespace {

// Runs one component alone: turns the point by that component's matrix, lets evaluate compute the
// value without a gradient, and makes a colour from it. The component number counts from 1; one
// outside 1 to 3 leaves out as it was.
void ProceduralComponentAlone(C3dTexture& texture, int32_t component, double x, double y, double z,
                              STextureScratch& scratch, const STextureContext& context, STextureOutput& out,
                              const auto& evaluate)
{
    if (component < 1 || component > 3)
        return;
    const int32_t i = component - 1;
    const STextureComponentInputs& inputs = texture.Prepared().inputs.components[i];
    const double p[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        scratch.points[i][r] = inputs.noise.matrix[r][0] * p[0] + inputs.noise.matrix[r][1] * p[1] +
                               inputs.noise.matrix[r][2] * p[2];
    // For components 2 and 3 the point also goes into slot 0, so both that slot and the
    // component's own hold it before evaluate runs.
    if (i != 0)
        std::copy(scratch.points[i], scratch.points[i] + 3, scratch.points[0]);
    // The gradient is switched off in a copy, because the prepared inputs are shared with full
    // evaluations that may want it.
    STextureComponentInputs alone = inputs;
    alone.wantGradient = 0;
    STextureComponentResult result;
    evaluate(i, alone, result);
    out.value = result.value;
    const STextureComponent& c = texture.data.components[i];
    if (c.outputKinds & kTextureOutputColour) {
        out.colour = ComponentColor(c.colour, result.value, c.colour.colors[0], context, scratch.points[i]);
        // In colour space 64 the computed colour is in HLS and has to be converted; in other
        // spaces it is used as it comes.
        if (c.colour.space == 64)
            out.colour = ColourHLSToRGB(out.colour);
    } else if (c.outputKinds & kTextureOutputValue) {
        // A value of 0.5 gives grey 127 and 1.0 gives 254; larger values stop at 255 and negative
        // ones at 0, so the conversion to a byte stays in range.
        const double v = result.value * 254.0;
        const auto grey = uint8_t(v > 0.0 ? std::min(v, 255.0) : 0.0);  // NaN gives 0
        out.colour = CImVector(grey, grey, grey);
    } else {
        out.colour = CImVector(0x7F7F7Fu);
    }
}

}  // namespace

void EvaluateComponentST(C3dTexture& texture, int32_t component, double x, double y, double z)
{
    ProceduralComponentAlone(texture, component, x, y, z, gTextureScratchST, gTextureContextST, texture.data.output,
                             [](int32_t i, const STextureComponentInputs& c, STextureComponentResult& r) {
                                 EvaluateComponentST(i, c, r);
                             });
}

void EvaluateComponentMT(C3dTexture& texture, int32_t component, double x, double y, double z, int32_t thread)
{
    if (thread < 0 || uint32_t(thread) >= kRenderThreadSlots)
        return;
    ProceduralComponentAlone(texture, component, x, y, z, gTextureScratchMT[thread], gTextureContextMT[thread],
                             texture.OutputMT(thread),
                             [thread](int32_t i, const STextureComponentInputs& c, STextureComponentResult& r) {
                                 EvaluateComponentMT(thread, c, r, i);
                             });
}

int32_t FindFreeDescriptionId(const C3dTexture& texture, C3dEntityStore& store, int32_t& id)
{
    id = 0;
    const w3dCTimelineBase* timeline = texture.Timelines().Timeline(int32_t(C3dTexture::kDescriptionChannel));
    if (!timeline || timeline->KeyCount() == 0)
        return kNoErr;
    CResRef ref("3dTxt_TxtData", texture.descriptionTimelineId);
    // Tries identities upwards from the texture's own: if 5 and 6 are taken, the answer is 7. The
    // identity is only looked up, not reserved, so it stays free only until some entry is written
    // under it.
    for (;;) {
        bool taken = true;
        if (int32_t err = store.LookUpResEntry(ref, taken))
            return err;
        if (!taken)
            break;
        // The addition is done unsigned because stepping past the largest signed value would
        // otherwise be undefined.
        ref.SetIdentity(int32_t(uint32_t(ref.Identity()) + 1u));
    }
    id = ref.Identity();
    return kNoErr;
}

int32_t C3dTexture::WriteToLibrary(CResourceEnv* env, C3dTexture* texture, CSpoolSys* scratch)
{
    if (!env || !env->IsValid() || !texture)
        return kErrOutOfMemory;
    CResourceEntityStore store(env, scratch);
    // The entries are written while the gradient flags are kept. The second preparation runs
    // whether or not the write succeeded, so the texture can be evaluated normally again; the
    // write's answer is saved before it.
    texture->PrepareEvaluation(true);
    const int32_t written = texture->AddResEntries(store);
    texture->PrepareEvaluation(false);
    return written;
}
