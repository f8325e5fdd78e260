/*
 * Turns brush settings into a cached set of pixel offsets and draws them around a centre as small
 * crosses. The setters write a setting both to the brush and to its shape, then enumerate the
 * offsets again; a brush marked stale gets the same treatment in BrushSamplePoints, which adds the
 * centre and the seeded scatter. The rest serves the painting around it: a numbered group for the
 * painted objects, the painted count, the stroke's undo toggle and shortened menu names.
 */
#include "quarn/edit/PainterBrush.h"

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"

namespace {

// Callback for the shape's Enumerate, with the offset vector as user datum. A failed allocation
// becomes an error code here, so the exception does not pass through the enumeration.
int32_t PainterBrushAppend(int32_t x, int32_t y, void* userDatum)
{
    auto* offsets = static_cast<std::vector<C2iVector>*>(userDatum);
    try {
        offsets->push_back(C2iVector(x, y));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// A value of the sequence as a fraction in [0, 1).
double PainterBrushFraction(uint32_t v) { return double(v & 0x7FFFFFu) / double(1u << 23); }

uint8_t PainterBrushChannel(float v)
{
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5, so 128. Values outside 0 to 1 are
    // clamped first.
    return v <= 0.0f ? 0 : v >= 1.0f ? 255 : uint8_t(v * 255.0f + 0.5f);
}

constexpr size_t kPainterBrushMenuLength = 16;
// 13 characters and the three dots make up the 16 allowed.
constexpr size_t kPainterBrushMenuKept = 13;

} // namespace

// The pointer goes into baseOffsets, so it must not be kept across a setter or anything else that
// regenerates the samples. An index out of range gives null.
const C2iVector* BrushSampleAt(const SPainterBrush& brush, int32_t i)
{
    return i >= 0 && size_t(i) < brush.baseOffsets.size() ? &brush.baseOffsets[size_t(i)] : nullptr;
}

int32_t RegenerateBrushSamples(SPainterBrush& brush)
{
    brush.baseOffsets.clear();
    return brush.shape.Enumerate(&PainterBrushAppend, &brush.baseOffsets);
}

int32_t SetBrushSize(SPainterBrush& brush, int32_t size)
{
    brush.size = size;
    // Integer division: sizes 6 and 7 both give radius 3.
    brush.shape.radius = size / 2;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDensity(SPainterBrush& brush, int32_t density)
{
    brush.density = density;
    brush.shape.count = density;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDivergence(SPainterBrush& brush, float degrees)
{
    brush.divergence = degrees;
    brush.shape.divergence = degrees;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDistribution(SPainterBrush& brush, float distribution)
{
    brush.distribution = distribution;
    brush.shape.amplitude = distribution;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDistributionType(SPainterBrush& brush, int32_t type)
{
    brush.distributionType = type;
    brush.shape.wobbleMode = type;
    return RegenerateBrushSamples(brush);
}

SPaintSample& ClearPaintSample(SPaintSample& record) { return record = SPaintSample(); }

void BrushSamplePoints(SPainterBrush& brush, uint32_t seed, std::vector<C2iVector>& out)
{
    // Settings written straight into the brush reach the shape only here, so whoever changes them
    // without a setter has to set stale.
    if (brush.stale) {
        brush.shape.radius = BrushRadius(brush);
        brush.shape.count = brush.density;
        brush.shape.divergence = brush.divergence;
        brush.shape.amplitude = brush.distribution;
        brush.shape.wobbleMode = brush.distributionType;
        RegenerateBrushSamples(brush);
        brush.stale = 0;
    }
    out.resize(brush.baseOffsets.size());
    // The sequence starts again from the seed on each call, so equal settings and seed give the
    // same points.
    CRndSeed sequence(seed);
    const double spread = double(brush.randomness) * double(BrushRadius(brush));
    for (size_t i = 0; i < brush.baseOffsets.size(); ++i) {
        C2iVector p(brush.centre.x + brush.baseOffsets[i].x, brush.centre.y + brush.baseOffsets[i].y);
        if (brush.randomness != 0.0f) {
            // Two numbers are drawn per sample, the first for y and the second for x; changing the
            // order or number of draws changes the pattern a seed gives.
            const double u1 = PainterBrushFraction(CRandom::uint32_(sequence));
            const double u2 = PainterBrushFraction(CRandom::uint32_(sequence));
            // Randomness 0.5 with radius 20 gives a spread of 10, and u2 of 0.75 then moves x by
            // 5. The cast drops the fraction towards zero.
            p.x += int32_t(spread * (2.0 * u2 - 1.0));
            p.y += int32_t(spread * (2.0 * u1 - 1.0));
        }
        out[i] = p;
    }
}

int32_t DrawBrushSamples(SPainterBrush& brush, const C2iVector& centre, const float colour[3], CImage* image)
{
    // Must be stored before BrushSamplePoints, which reads the centre from the brush.
    brush.centre = centre;
    for (int k = 0; k < 3; ++k)
        brush.colour[k] = colour[k];
    if (!image)
        return kErrOutOfMemory;
    BrushSamplePoints(brush, uint32_t(brush.seed), brush.drawn);
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    const CImVector ink(255, PainterBrushChannel(colour[0]), PainterBrushChannel(colour[1]),
                        PainterBrushChannel(colour[2]));
    for (const C2iVector& p : brush.drawn) {
        // Scatter and centre can put samples outside the image; these are skipped before a row is
        // fetched.
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
            continue;
        CImVector* row = nav.AtAbs(0, p.y);
        row[p.x] = ink;
        // The side arms are drawn as a pair or not at all: in an image 100 wide, a sample at x 0
        // or 99 gets neither. The vertical arms follow the same rule.
        if (p.x - 1 >= 0 && p.x + 1 < w)
            row[p.x - 1] = row[p.x + 1] = ink;
        if (p.y - 1 >= 0 && p.y + 1 < h) {
            nav.AtAbs(0, p.y - 1)[p.x] = ink;
            nav.AtAbs(0, p.y + 1)[p.x] = ink;
        }
    }
    return kNoErr;
}

int32_t CreatePaintGroup(C3dDocument& document, C3dGroup*& out)
{
    // Stays null on failure, so a caller never sees a half-prepared group.
    out = nullptr;
    C3dObject* made = nullptr;
    if (CreateGroup(made, nullptr) != kNoErr || !made)
        return kErrOutOfMemory;
    auto* group = static_cast<C3dGroup*>(made);
    group->SetFamily(0);
    group->SetMembersComplete(true);
    group->SetLoading(false);
    C3dBaseSpoolTable groups;
    // The number is derived from the groups already in the database; without a database, or when
    // collecting fails, this step is skipped and the call still succeeds.
    if (C3dBaseSys* database = document.Database();
        database && database->CollectByType(FourCC("3dob"), FourCC("grou"), groups, false) == kNoErr)
        group->SetGroupNumber(NextGroupNumber(groups));
    out = group;
    return kNoErr;
}

void UpdatePaintedCount(SPaintedSet& set, bool empty)
{
    // Total 12 and base 5 leave 7. Emptying clears just the object list, not the counts.
    set.remaining = set.total - set.base;
    if (empty)
        set.objects.clear();
}

int32_t NextStrokeUndoValue(SStrokeUndo& state)
{
    int32_t value = -1;
    switch (state.mode) {
    case 3:
        // Returns the stored value and flips it for the next call, so after mode 1 the calls give
        // 1, 0, 1, 0. A stored -1 is returned unchanged each time.
        value = state.stored;
        if (state.stored == 0 || state.stored == 1)
            state.stored = 1 - state.stored;
        break;
    case 1:
        state.stored = 0;
        value = 1;
        break;
    case 2:
        state.stored = 1;
        value = 0;
        break;
    case 0:
        state.stored = -1;
        value = -1;
        break;
    default:
        value = -1;
        break;
    }
    // A mode other than 3 acts once; later calls toggle until the mode is set again.
    state.mode = 3;
    return value;
}

std::string BrushMenuName(const char* name)
{
    std::string shown = name ? name : "";
    // A 16-character name stays whole, while one of 20 becomes its first 13 and the dots. A null
    // name gives an empty string.
    if (shown.size() > kPainterBrushMenuLength) {
        shown.resize(kPainterBrushMenuKept);
        shown += "...";
    }
    return shown;
}
