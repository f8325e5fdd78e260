/*
 * Rounds an object's coordinates to an integer grid and writes them through six value channels in
 * two passes. CreateWriters picks the grid step and Setup fills the grid; the collecting pass then
 * gathers the values, and the writing pass emits bounds, bit counts and tables before coding them.
 * Channels 0 to 2 take differences from a parent vertex, 3 to 5 plain positions. Both passes must
 * call WriteVertex in the same order and with a parent in the same places, because the second only
 * replays what the first stored.
 */
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace yqk {

namespace {

const char* const kUMFCoordLabels[6] = {"xcoder", "ycoder", "zcoder", "bare xcoder", "bare ycoder", "bare zcoder"};

}  // namespace

void UMFQuantizer::Set(const float lo[3], const float hi[3], const int32_t axisBits[3])
{
    for (int i = 0; i < 3; ++i) {
        min[i] = lo[i];
        max[i] = hi[i];
        bits[i] = std::clamp(axisBits[i], 1, 32);
        // Shifting a 32-bit one by 32 is undefined, so the full width is set directly. FLT_MIN
        // below keeps a flat axis from dividing by zero.
        top[i] = bits[i] == 32 ? 0xFFFFFFFFu : (1u << bits[i]) - 1;
        const float extent = hi[i] - lo[i];
        scale[i] = float(top[i]) / (extent + FLT_MIN);
        inverse[i] = extent / float(top[i]);
    }
}

// Rounds to the nearest grid line and clamps to 0..top. On an axis from 0 to 10 with 8 bits the
// scale is 25.5, so 5 becomes 127.5 + 0.5 = 128. The negated test also sends NaN to 0.
uint32_t UMFQuantizer::Quantize(int axis, float value) const
{
    const double g = std::floor(double((value - min[axis]) * scale[axis] + 0.5f));
    if (!(g > 0.0))
        return 0;
    return g >= double(top[axis]) ? top[axis] : uint32_t(g);
}

// Divides the longest side by 2 to the power coordBits: a side of 1000 at 10 bits gives a step of
// about 0.977.
float UMFCoordStep(const float lo[3], const float hi[3], int32_t coordBits)
{
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    return std::ldexp(extent, -coordBits);
}

void UMFOCoordPlug::Setup(DuTrans* object, float step)
{
    if (!object)
        throw ErrorX("Unknown", "no obj");
    if (object->coords.count == 0)
        throw ErrorX("Unknown", "no vlist");
    SetObject(object);
    object->ComputeBounds(false);
    const float* lo = object->BoundsMin();
    const float* hi = object->BoundsMax();
    int32_t bits[3];
    for (int i = 0; i < 3; ++i) {
        const float steps = (hi[i] - lo[i]) / (step + FLT_MIN);
        // All axes share one step, so a shorter axis can do with fewer bits. The limits come
        // before the cast because converting an out-of-range float to an integer is undefined.
        const uint32_t n = steps >= 4294967295.0f ? 0xFFFFFFFFu : steps > 0 ? uint32_t(steps) : 0u;
        bits[i] = BitLength(n);
    }
    quantizer_.Set(lo, hi, bits);
    grid_.count = 0;
    grid_.Grow(object->coords.count * 3);
    for (const Float3& p : object->coords) {
        grid_.Append(quantizer_.Quantize(0, p.x));
        grid_.Append(quantizer_.Quantize(1, p.y));
        grid_.Append(quantizer_.Quantize(2, p.z));
    }
}

void UMFOCoordPlug::Begin(BitStream& stream, [[maybe_unused]] UMFTriang& triang, const UMFHeader&)
{
    if (collectPass_) {
        const int32_t n = grid_.count / 3;
        for (IntervalTreeChannel& c : channels_) {
            c.values.count = 0;
            c.values.Grow(n);
        }
        // Four entries per vertex: the three grid values and a flag saying that they have been
        // set.
        written_.assign(size_t(n) * 4, 0);
        return;
    }
    for (int i = 0; i < 3; ++i)
        stream.WriteFloat(quantizer_.min[i]);
    for (int i = 0; i < 3; ++i)
        stream.WriteFloat(quantizer_.max[i]);
    for (int i = 0; i < 3; ++i)
        stream.WriteBits(uint32_t(quantizer_.bits[i]), 5);
    for (int i = 0; i < 6; ++i) {
        if (verbose_)
            channels_[i].statistics = true;
        channels_[i].WriteTable(stream, kUMFCoordLabels[i]);
        read_[i] = 0;
    }
}

const uint32_t* UMFOCoordPlug::GridOf_(UMFTriang& triang, const DuVertex* v) const
{
    const int32_t index = triang.SavedVertexId(v);
    if (index < 0 || index >= grid_.count / 3)
        throw ErrorX("Unknown", "index range error");
    return &grid_[index * 3];
}

void UMFOCoordPlug::WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex)
{
    const int first = parent ? 0 : 3;
    if (collectPass_) {
        const uint32_t* g = GridOf_(triang, vertex);
        const uint32_t* h = nullptr;
        if (parent) {
            const size_t at = size_t(parent->id) * 4;
            // A parent already handled is taken as recorded under its own id; otherwise its grid
            // entry is looked up through the saved id.
            h = parent->id >= 0 && at < written_.size() && written_[at + 3] ? &written_[at] : GridOf_(triang, parent);
        }
        // The unsigned difference wraps, so 3 after 5 is stored as -2, and adding it back modulo
        // 2^32 restores 3.
        for (int i = 0; i < 3; ++i)
            channels_[first + i].Append(int32_t(h ? g[i] - h[i] : g[i]));
        const size_t at = size_t(vertex->id) * 4;
        if (vertex->id >= 0 && at < written_.size())
            written_[at] = g[0], written_[at + 1] = g[1], written_[at + 2] = g[2], written_[at + 3] = 1;
        return;
    }
    for (int i = first; i < first + 3; ++i) {
        IntervalTreeChannel& c = channels_[i];
        if (read_[i] >= c.values.count)
            throw ErrorX("Unknown", "index range error");
        c.Code(stream, c.values[read_[i]++]);
    }
}

void UMFCoordFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    if (!settings.coords || !object || object->coords.count == 0)
        return;
    object->ComputeBounds(false);
    auto* plug = new UMFOCoordPlug;
    plug->SetVerbose(settings.statistics != 0);
    try {
        plug->Setup(object, UMFCoordStep(object->BoundsMin(), object->BoundsMax(), settings.coord_bits));
    } catch (...) {
        // The plug is not in the list yet, so a failing Setup has to free it here before the error
        // goes on.
        delete plug;
        throw;
    }
    plugs.Add(plug, "c", true);
}

}  // namespace yqk
