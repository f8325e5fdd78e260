/*
 * Writes the per-corner texture coordinates and the normals of a mesh into a bit stream. Each plug
 * runs twice over the same faces and levels: a collect pass gathers symbols, then a write pass
 * puts out the coding tables followed by the data. Begin resets the numbering for both passes, so
 * the second one meets the same first uses in the same order. A coordinate or normal is sent in
 * full at its first use and by number afterwards. The factories at the end decide from the
 * settings and the object whether a plug is created.
 */
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistPlugIns.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <algorithm>
#include <array>
#include <cfloat>

namespace yqk {

namespace {

// One label per channel of a row, in channel order; Begin passes them along with the tables.
const char* const kUMFCreaseTxtLabels[4] = {"crease txt xcoder", "crease txt ycoder", "crease txt bare xcoder",
                                            "crease txt bare ycoder"};

[[noreturn]] void UMFCreaseRangeError_()
{
    throw ErrorX("Unknown", "index range error");
}

}  // namespace

// ===================================================================== crease textures

void UMFOCreaseTxtPlug::Setup(DuTrans* object, int32_t bitsPerTexel)
{
    // The order matters: rows are sized first, then the boxes are gathered from the faces, and
    // only then can the quantizers be set. Both passes rely on these grids staying unchanged.
    SetObject(object);
    material_ = object->CreaseMat();
    if (!material_)
        throw ErrorX("Unknown", "no crease txts");
    const size_t n = material_->slots.size();
    rows_ = std::vector<Row>(n);
    // Each box is kept as min u, min v, max u, max v. It starts inverted, so the first coordinate
    // seen replaces all four numbers.
    std::vector<std::array<float, 4>> box(n, {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX});
    for (size_t i = 0; i < n; ++i)
        rows_[i].textured = material_->slots[i].hasTexture;
    for (DuFace* f = object->Triang() ? object->Triang()->Faces() : nullptr; f; f = f->next) {
        const int32_t row = RowOf_(f);
        // Faces of an untextured slot have no corners to measure, and WriteFace stops at the same
        // test, so no coordinate is needed for them.
        if (!rows_[size_t(row)].textured)
            continue;
        const int32_t* corners = material_->CoordIndices(f);
        for (int k = 0; k < 3; ++k) {
            if (!corners || corners[k] < 0 || corners[k] >= material_->coords.count)
                UMFCreaseRangeError_();
            const Float2& t = material_->coords[corners[k]];
            std::array<float, 4>& b = box[size_t(row)];
            b[0] = std::min(b[0], t.u);
            b[1] = std::min(b[1], t.v);
            b[2] = std::max(b[2], t.u);
            b[3] = std::max(b[3], t.v);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!rows_[i].textured)
            continue;
        // Limiting the box to 100000 either way keeps one stray coordinate from stretching the
        // grid without bound. A box from -3 to 250000 becomes -3 to 100000.
        const float lo[2] = {std::clamp(box[i][0], -100000.0f, 100000.0f), std::clamp(box[i][1], -100000.0f, 100000.0f)};
        const float hi[2] = {std::clamp(box[i][2], -100000.0f, 100000.0f), std::clamp(box[i][3], -100000.0f, 100000.0f)};
        // A slot may be flagged as textured and still hold no texture object; the quantizer then
        // gets a source size of 0 by 0.
        const TxtInfo* texture = material_->slots[i].texture.get();
        rows_[i].quantizer.Set(lo, hi, texture ? texture->SourceWidth() : 0, texture ? texture->SourceHeight() : 0,
                               bitsPerTexel);
    }
}

// Maps a face to its row through the material's slot index. A missing, negative or too large index
// throws, so callers may index rows_ with the result unchecked.
int32_t UMFOCreaseTxtPlug::RowOf_(DuFace* face) const
{
    const int32_t* slot = material_ ? material_->SlotIndex(face) : nullptr;
    if (!slot || *slot < 0 || size_t(*slot) >= rows_.size())
        UMFCreaseRangeError_();
    return *slot;
}

// The write pass needs a finished collect pass, since the tables written here come from the values
// gathered then. Counters and numbers are reset in both passes, but the channel values are emptied
// only when collecting.
void UMFOCreaseTxtPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    for (Row& row : rows_) {
        row.written = 0;
        row.coded = 0;
    }
    if (collectPass_) {
        numbers_.clear();
        for (Row& row : rows_)
            for (IntervalTreeChannel& c : row.channels)
                c.values.count = 0;
        return;
    }
    numbers_.clear();
    // The row count goes first; WriteFace later uses it as the bound for each face's row number.
    stream.WriteInt(int32_t(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const MaterialSlot& slot = material_->slots[i];
        stream.WriteBit(slot.hasMaterial ? 1 : 0);
        // The parameters follow only a set bit, so a slot without a material costs one bit.
        if (slot.hasMaterial)
            WriteMaterialParams(stream, &slot.material);
        stream.WriteBit(slot.hasTexture ? 1 : 0);
        if (!slot.hasTexture)
            continue;
        // WriteInt cannot hold -1: a texture the file names no picture for would leave the rest
        // of the body unreadable.
        if (!slot.texture || slot.texture->writeId < 0)
            throw ErrorX("Unknown", "Bad texture index");
        stream.WriteInt(slot.texture->writeId);
        Row& row = rows_[i];
        row.quantizer.Write(stream);
        // All four tables are written, including those of the two channels that receive no values
        // here.
        for (int c = 0; c < 4; ++c)
            row.channels[c].WriteTable(stream, kUMFCreaseTxtLabels[c]);
    }
}

// Sends one corner as a number within its row. With three coordinates already written the bound is
// 4: 0 to 2 repeat a known one, while 3 announces a new one whose u and v codes follow. The
// collect pass takes the same path but only appends the quantized values.
void UMFOCreaseTxtPlug::WriteCorner_(BitStream& stream, int32_t row, int32_t coordinate)
{
    Row& r = rows_[size_t(row)];
    const int32_t n = r.written;
    // The row fills the upper 32 bits, so a coordinate shared by two materials is numbered in each
    // of them and quantized on each grid. Coordinate 5 in row 2 gives the key 0x200000005.
    const uint64_t key = uint64_t(uint32_t(coordinate)) | uint64_t(uint32_t(row)) << 32;
    const auto known = numbers_.find(key);
    if (known != numbers_.end()) {
        if (!collectPass_)
            stream.WriteBounded(known->second, n + 1);
        return;
    }
    numbers_.emplace(key, n);
    if (collectPass_) {
        if (coordinate < 0 || coordinate >= material_->coords.count)
            UMFCreaseRangeError_();
        const Float2& t = material_->coords[coordinate];
        r.channels[0].Append(int32_t(r.quantizer.Quantize(0, t.u)));
        r.channels[1].Append(int32_t(r.quantizer.Quantize(1, t.v)));
    } else {
        stream.WriteBounded(n, n + 1);
        // The values are taken from the collect pass in order instead of being quantized again.
        // Running past their end means the two passes met different corners.
        if (r.coded >= r.channels[0].values.count)
            UMFCreaseRangeError_();
        r.channels[0].Code(stream, r.channels[0].values[r.coded]);
        r.channels[1].Code(stream, r.channels[1].values[r.coded]);
        ++r.coded;
    }
    // Raised in both passes, and only for a new coordinate, because this count is both the next
    // free number and the bound for the following corner.
    r.written = n + 1;
}

void UMFOCreaseTxtPlug::WriteFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    const int32_t row = RowOf_(face);
    // The row number is written directly and not through a channel, so the collect pass has
    // nothing to gather for it.
    if (!collectPass_)
        stream.WriteBounded(row, int32_t(rows_.size()));
    if (!rows_[size_t(row)].textured)
        return;
    const int32_t* corners = material_->CoordIndices(face);
    if (!corners)
        UMFCreaseRangeError_();
    for (int k = 0; k < 3; ++k)
        WriteCorner_(stream, row, corners[k]);
}

// Temporarily takes the mesh back to its state before the level's flips, writes the level, then
// replays the flips. This happens in both passes, so each one leaves the mesh as it found it.
void UMFOCreaseTxtPlug::WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    // Null when the material has no per-corner coordinates; the flips are then made without a
    // texture to carry along.
    const DuCreaseMat* texture = material_ && material_->PerCorner() ? material_ : nullptr;
    // Undone from last to first, because a later flip may work on an edge that an earlier one
    // created.
    for (size_t i = level.flips.size(); i-- > 0;) {
        const DuRef a = level.flips[i];
        UMFHistory::InverseRingFlip(MakeRef(RefFace(a), NextCorner(RefIndex(a))), texture);
    }
    UMFOPlug::WriteLevel(stream, triang, level);
    for (DuFace* f : level.fanFaces) {
        const int32_t row = RowOf_(f);
        if (!rows_[size_t(row)].textured)
            continue;
        // Corner 2 is assumed when the first two do not match; the test below rejects a fan face
        // that does not contain the new vertex at all.
        const int k = f->v[0] == level.newVertex ? 0 : f->v[1] == level.newVertex ? 1 : 2;
        const int32_t* corners = material_->CoordIndices(f);
        if (!corners || f->v[k] != level.newVertex)
            RaiseCorrupt();
        WriteCorner_(stream, row, corners[k]);
    }
    for (const DuRef a : level.flips) {
        // Before a flip is replayed, the edge must have a neighbour that links back to it and runs
        // the opposite way. Anything else means that undoing the flips did not restore the
        // expected connectivity.
        const DuRef twin = RefSlot(a);
        if (!twin || RefSlot(twin) != a || RefStart(twin) != RefEnd(a) || RefEnd(twin) != RefStart(a))
            RaiseCorrupt();
        UMFHistory::RingFlip(a, texture);
    }
}

// ===================================================================== crease normals

void UMFOCreaseNormPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    DuCreaseNorm* normals = object_ ? object_->CreaseNorms() : nullptr;
    const bool perCorner = normals && normals->HasNormalIndices();
    // The mode is settled here and kept for the write pass. A requested type goes before the
    // object's own record; within the record the crease angle is tried first, then smoothing
    // groups, then explicit indices.
    if (collectPass_) {
        mode_ = -1;
        if (type_ == kCreaseAngle) {
            mode_ = kModeAngle;
        } else if (type_ == kLocalGroups) {
            mode_ = kModeExplicit;
        } else if (normals) {
            if (normals->CreaseAngleFlag()) {
                mode_ = kModeAngle;
                angle_ = normals->creaseAngle;
            } else if (normals->SmoothIds()) {
                mode_ = kModeSmoothGroups;
            } else if (perCorner) {
                mode_ = kModeExplicit;
            }
        }
        // No mode a reader could take: refuse rather than write one it rejects.
        if (mode_ < 0 || (mode_ == kModeExplicit && !perCorner) || (mode_ == kModeSmoothGroups && !normals))
            throw ErrorX("Unknown", "Unknown type of normals");
        // The lowest symbol is fixed at -1, the mark for a smoothing mask not met before. Known
        // masks use 0 and up.
        groups_.minFixed = true;
        groups_.min = -1;
        groups_.values.count = 0;
        groups_.emitted = 0;
        groupOf_.clear();
        nextGroup_ = 0;
        numberOf_.assign(size_t(normals ? normals->normals.count : 0), -1);
        nextNumber_ = 0;
        return;
    }
    stream.WriteBits(uint32_t(mode_), 4);
    // An object without crease normals can still be written in angle mode, and then uses a
    // tolerance of 2.
    const float tolerance = normals ? normals->mergeTolerance : 2.0f;
    if (mode_ == kModeAngle) {
        stream.WriteFloat(tolerance);
        stream.WriteFloat(angle_);
    } else if (mode_ == kModeSmoothGroups) {
        stream.WriteFloat(tolerance);
        groups_.statistics = verbose_;
        groups_.EncodeTable(stream, "smgrp");
        // The masks are numbered afresh, so that the write pass finds the same ones new as the
        // collected symbols say.
        groupOf_.clear();
        nextGroup_ = 0;
    } else {
        numberOf_.assign(size_t(normals->normals.count), -1);
        nextNumber_ = 0;
    }
}

// Uses the numbering scheme of the texture corners, with one list for the whole object. A first
// use writes the next free number and three plain floats; later uses write only the number. With
// two normals known the bound is 3, and 2 means that a new one follows.
void UMFOCreaseNormPlug::WriteNormal_(BitStream& stream, int32_t normal)
{
    if (normal < 0 || size_t(normal) >= numberOf_.size())
        UMFCreaseRangeError_();
    int32_t& number = numberOf_[size_t(normal)];
    if (number >= 0) {
        if (!collectPass_)
            stream.WriteBounded(number, nextNumber_ + 1);
        return;
    }
    if (!collectPass_) {
        stream.WriteBounded(nextNumber_, nextNumber_ + 1);
        const Float3& n = object_->CreaseNorms()->normals[normal];
        stream.WriteFloat(n.x);
        stream.WriteFloat(n.y);
        stream.WriteFloat(n.z);
    }
    number = nextNumber_++;
}

void UMFOCreaseNormPlug::WriteFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    DuCreaseNorm* normals = object_->CreaseNorms();
    if (mode_ == kModeSmoothGroups) {
        const int32_t* id = normals->SmoothId(face);
        if (!id)
            UMFCreaseRangeError_();
        // The whole 32-bit mask is the key. If the first two faces both have mask 5, the first
        // yields symbol -1 plus the raw mask and gives it number 0, and the second yields symbol
        // 0.
        const uint32_t m = uint32_t(*id);
        const auto known = groupOf_.find(m);
        const int32_t symbol = known != groupOf_.end() ? known->second : -1;
        if (collectPass_) {
            groups_.AddValue(symbol);
        } else {
            // Emits the symbol collected for this face; the one worked out above only decides
            // whether the raw mask must follow.
            groups_.EmitNext(stream);
            if (symbol < 0)
                stream.WriteBits(m, 32);
        }
        if (symbol < 0)
            groupOf_.emplace(m, nextGroup_++);
    } else if (mode_ == kModeExplicit) {
        const int32_t* indices = normals->NormalIndices(face);
        if (!indices)
            UMFCreaseRangeError_();
        for (int k = 0; k < 3; ++k)
            WriteNormal_(stream, indices[k]);
    }
}

// Writes the new normals around one vertex. A single value needs no position. Otherwise each group
// start is given as steps from the previous one, beginning at GetFirst: in a ring of 6 with starts
// at steps 1 and 4, the count 2 is written with bound 7, then 1 and 3 with bound 6, each followed
// by its normal.
void UMFOCreaseNormPlug::WriteRing_(BitStream& stream, UMFTriang& triang, const Updates& updates)
{
    stream.WriteBit(updates.single ? 1 : 0);
    if (updates.single) {
        WriteNormal_(stream, updates.groups[0].value);
        return;
    }
    const DuRef first = triang.GetFirst(updates.vertex);
    const int32_t ring = UMFHistory::RingSize(first);
    // The group count lies in 1..ring: the bound leaves room for its top.
    stream.WriteBounded(int32_t(updates.groups.size()), ring + 1);
    DuRef previous = first;
    for (const Group& g : updates.groups) {
        stream.WriteBounded(UMFHistory::RingSteps(previous, g.ref), ring);
        WriteNormal_(stream, g.value);
        previous = g.ref;
    }
}

void UMFOCreaseNormPlug::WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    UMFOPlug::WriteLevel(stream, triang, level);
    // The base data is needed in both passes, but the updates use no channel, so there is nothing
    // to collect for them.
    if (collectPass_ || mode_ != kModeExplicit)
        return;
    const bool has = level.normalUpdates != nullptr;
    stream.WriteBit(has ? 1 : 0);
    if (!has)
        return;
    // Marks the level because the block is applied to the crease normals further down.
    level.normalsApplied = true;

    // The entries by vertex, read before the block is applied (applying leaves the old values).
    updates_.clear();
    auto* block = const_cast<uintptr_t*>(level.normalUpdates);
    const auto words = int32_t(level.normalWords);
    // Gathers entries by vertex. A second entry for the same vertex clears the single flag, since
    // its groups then need positions.
    const auto add = [&](DuRef r, int32_t value, bool single) {
        if (!r)
            RaiseCorrupt();
        DuVertex* x = RefStart(r);
        for (Updates& u : updates_)
            if (u.vertex == x) {
                u.single = false;
                u.groups.push_back({r, value});
                return;
            }
        updates_.push_back({x, single, {{r, value}}});
    };
    for (int32_t p = 0; p < words;) {
        const auto head = intptr_t(block[p]);
        // A head of zero or more is itself the normal index, followed by one reference. A negative
        // head -k announces k pairs of reference and value, so -2 takes five words in all.
        if (head >= 0) {
            if (words - p < 2)
                RaiseCorrupt();
            add(block[p + 1], int32_t(uint32_t(block[p])), true);
            p += 2;
            continue;
        }
        // A list has at least two pairs, and all of them must fit in the remaining words; the
        // division avoids an overflow that doubling the count could cause.
        if (head > -2 || -head > intptr_t(words - p - 1) / 2)
            RaiseCorrupt();
        const auto k = int32_t(-head);
        for (int32_t i = 0; i < k; ++i)
            add(block[p + 1 + 2 * i], int32_t(uint32_t(block[p + 2 + 2 * i])), false);
        p += 2 * k + 1;
    }
    // Face ids below this number belong to faces that existed before the level; the level's new
    // faces lie at or above it.
    const int32_t threshold = triang.Triang()->FaceCount() - int32_t(level.newFaces.size());
    UMFHistory::ApplyNormalBlock(object_->CreaseNorms(), block, words, threshold);

    // Points into updates_, which must not grow from here on. The new vertex is written first and
    // needs no ring index.
    const Updates* own = nullptr;
    for (const Updates& u : updates_)
        if (u.vertex == level.newVertex)
            own = &u;
    stream.WriteBit(own ? 1 : 0);
    if (own)
        WriteRing_(stream, triang, *own);
    const std::vector<DuVertex*>& ring = level.ringVertices;
    const auto others = int32_t(updates_.size()) - (own ? 1 : 0);
    // As many as the whole 1-ring may be updated: the bound leaves room for that count.
    stream.WriteBounded(others, int32_t(ring.size()) + 1);
    for (const Updates& u : updates_) {
        if (&u == own)
            continue;
        // The binary search needs ringVertices sorted by ascending id. The position in that list
        // is written instead of a vertex id, which keeps the bound as small as the ring.
        const auto at = std::lower_bound(ring.begin(), ring.end(), u.vertex,
                                         [](const DuVertex* a, const DuVertex* b) { return a->id < b->id; });
        if (at == ring.end() || *at != u.vertex)
            STR() << "Strange - normal updates not around child spot" << endl;
        else
            stream.WriteBounded(int32_t(at - ring.begin()), int32_t(ring.size()));
        WriteRing_(stream, triang, u);
    }
}

// ===================================================================== factories

void UMFCreaseTxtFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    if (!settings.crease_txt || !object || !object->CreaseMat())
        return;
    auto* plug = new UMFOCreaseTxtPlug;
    // Setup can throw, and until Add is called nothing else holds the plug, so it is deleted here
    // before the exception goes on.
    try {
        plug->Setup(object, settings.tex_bits);
    } catch (...) {
        delete plug;
        throw;
    }
    plugs.Add(plug, "T", true);
}

void UMFCreaseNormFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    if (!object)
        return;
    int32_t type;
    float angle;
    // This case comes before the crease_normals setting is looked at, so it applies even with that
    // setting off.
    if (!settings.umf_option && !object->CreaseNorms() && object->CreaseMat()) {
        type = UMFOCreaseNormPlug::kCreaseAngle;
        angle = 180.0f;
    } else if (settings.crease_normals &&
               (settings.crease_mode == 2 || (object->CreaseNorms() && settings.crease_mode != 3))) {
        // The setting's value is used directly as the requested type, so its numbers must match
        // the plug's constants; 2 is the crease angle, which needs no stored normals.
        type = settings.crease_mode;
        angle = settings.crease_angle;
    } else {
        return;
    }
    auto* plug = new UMFOCreaseNormPlug;
    plug->SetType(type, angle);
    AddCommonPlug(plugs, plug, "aN", settings, object);
}

}  // namespace yqk
