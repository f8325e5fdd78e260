/*
 * Computes vertex normals that may differ from corner to corner. Each face stores its unit normal
 * and three corner angles in faceNormals; BuildGroups walks the ring of a vertex, splits it where
 * neighbouring faces are not smooth, and sums the weighted normals of each group. The sums become
 * indices through the normal table. SetupCreaser must come first, then either all vertices are
 * rebuilt or only those around a split, whose changes to older faces are recorded as update
 * entries. The group arrays are shared scratch data that the next BuildGroups call overwrites.
 */
#include "plugins/terrainsaver/mesh/UMFCreaser.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <algorithm>
#include <cmath>

namespace yqk {

namespace {

void UMFCreaserAdd_(Float3& sum, const Float3& n, float weight)
{
    sum.x += n.x * weight;
    sum.y += n.y * weight;
    sum.z += n.z * weight;
}

// Smallest normal float, added to divisors so that they cannot be zero; at ordinary magnitudes it
// is lost in rounding.
constexpr float kUMFCreaserTiny = 1.1754944e-38f;

// t (1.1907659 / (t^2 + 1.9080535) + 0.37592638): arctan on [-1, 1], in double precision.
float UMFCreaserArctan_(float t)
{
    // At t = 1 this gives 1.1907659 / 2.9080535 + 0.37592638, about 0.7854, a quarter of pi.
    const double d = t;
    return float(d * (double(1.1907659f) / (d * d + double(1.9080535f)) + double(0.37592638f)));
}

}  // namespace

// Brings the quotient into -1 to 1, where the arctangent formula holds, by dividing the smaller
// magnitude by the larger and correcting with a half or whole pi. For y = 2 and x = 1 it takes
// pi/2 minus the arctangent of 0.5, about 1.107. The sign of y is put back at the end.
float ApproxAtan2(float y, float x)
{
    const float a = std::fabs(y);
    float r;
    if (x > 0.0f) {
        if (a > x) {
            const float q = x / (a + kUMFCreaserTiny);
            r = 1.5707964f - UMFCreaserArctan_(q);
        } else {
            const float q = a / (x + kUMFCreaserTiny);
            r = UMFCreaserArctan_(q);
        }
    } else if (a > -x) {
        const float q = x / (a + kUMFCreaserTiny);
        r = 1.5707964f - UMFCreaserArctan_(q);
    } else {
        const float q = a / (x - kUMFCreaserTiny);
        r = UMFCreaserArctan_(q) + 3.1415927f;
    }
    return y < 0.0f ? -r : r;
}

// Scales to unit length in place; a zero vector becomes the x axis, so the result has a direction
// in any case.
void NormaliseVector(Float3& v)
{
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    if (s == 0.0f) {
        v = {1.0f, 0.0f, 0.0f};
        return;
    }
    const float k = std::sqrt(1.0f / (s + kUMFCreaserTiny));
    v.x *= k;
    v.y *= k;
    v.z *= k;
}

UMFCreaser::~UMFCreaser() = default;

// Checked access: a face id outside the stored range counts as corrupt data.
const UMFCreaser::FaceNormal& UMFCreaser::Normal_(const DuFace* f) const
{
    if (f->id < 0 || f->id >= faceNormals.count)
        RaiseCorrupt();
    return faceNormals[f->id];
}

// Splits the ring around the corner r into groups and leaves their starts and unit normals in
// groupStarts and groupNormals. A ring reference names the corner before the vertex, which is why
// the walk starts at PrevCorner and the weight is read at NextCorner.
template <class Smooth>
void UMFCreaser::Build_(DuRef r, Smooth smooth, bool mergeAround)
{
    groupStarts.count = 0;
    groupNormals.count = 0;
    DuFace* first = RefFace(r);
    const DuRef start = MakeRef(first, PrevCorner(RefIndex(r)));
    const auto weighted = [&](DuRef x) {
        const FaceNormal& n = Normal_(RefFace(x));
        Float3 sum{0.0f, 0.0f, 0.0f};
        UMFCreaserAdd_(sum, n.normal, n.weight[NextCorner(RefIndex(x))]);
        return sum;
    };
    // The edge from the face of `from` to the face of the next reference `to` is mutual when
    // `to` links back to the slot it was reached through.
    const auto mutual = [](DuRef from, DuRef to) {
        return RefSlot(to) == MakeRef(RefFace(from), PrevCorner(RefIndex(from)));
    };
    groupStarts.Append(start);
    groupNormals.Append(weighted(start));
    DuRef previous = start;
    for (int32_t steps = 0;; ++steps) {
        // The limit ends the walk when damaged links never lead back to the start.
        if (steps >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        const DuRef next = UMFHistory::NextInRing(previous);
        if (next == start) {
            // The walk may begin in the middle of a smooth group, which then appears as both the
            // first and the last one. With starts s0, s1, s2 and sums A, B, C, merging leaves
            // starts s2, s1 and sums A + C, B.
            if (mergeAround && groupStarts.count > 1 && mutual(previous, start) &&
                smooth(RefFace(previous), RefFace(start))) {
                // The first group now starts where the last one did, so that each group still
                // runs from its start to the next group's.
                const Float3 last = groupNormals[groupNormals.count - 1];
                UMFCreaserAdd_(groupNormals[0], last, 1.0f);
                groupStarts[0] = groupStarts[groupStarts.count - 1];
                --groupStarts.count;
                --groupNormals.count;
            }
            break;
        }
        // Faces that are not properly linked to each other start a new group, even if the
        // smoothness test would join them.
        if (mutual(previous, next) && smooth(RefFace(previous), RefFace(next))) {
            const Float3 add = weighted(next);
            UMFCreaserAdd_(groupNormals[groupNormals.count - 1], add, 1.0f);
        } else {
            groupStarts.Append(next);
            groupNormals.Append(weighted(next));
        }
        previous = next;
    }
    for (Float3& n : groupNormals) {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A sum of zero, as from degenerate faces alone, stays zero instead of being divided.
        if (length > 0.0f) {
            n.x /= length;
            n.y /= length;
            n.z /= length;
        }
    }
}

// Joins all properly linked faces, so only breaks in the ring's links separate groups.
void UMFCreaser::BuildGroups(DuRef r)
{
    Build_(r, [](const DuFace*, const DuFace*) { return true; }, false);
}

// Two faces are smooth when the cosine between their unit normals reaches creaseCosine. As this
// holds wherever the walk starts, the last group may merge into the first.
void UMFAngleCreaser::BuildGroups(DuRef r)
{
    Build_(
        r,
        [this](const DuFace* a, const DuFace* b) {
            const Float3& na = Normal_(a).normal;
            const Float3& nb = Normal_(b).normal;
            return na.x * nb.x + na.y * nb.y + na.z * nb.z >= creaseCosine;
        },
        true);
}

// Faces are smooth when their masks share a bit: 6 and 3 share bit 1, while 4 and 3 share none.
// The last group is not merged into the first here.
void UMFSmoothGroupCreaser::BuildGroups(DuRef r)
{
    Build_(
        r,
        [this](const DuFace* a, const DuFace* b) {
            return (*RecordArea<const uint32_t>(a, smoothIdOffset) & *RecordArea<const uint32_t>(b, smoothIdOffset)) != 0;
        },
        false);
}

// ===================================================================== rebuilding

void UMFCreaser::SetupCreaser(const DynArray<Float3>* coords, DuCreaseNorm* creaseNorm, DuTriang* triang,
                              float mergeAngle)
{
    coords_ = coords;
    creaseNorm_ = creaseNorm;
    triang_ = triang;
    mergeCosine_ = std::cos(mergeAngle);
    // Without crease normals there is no table, and both rebuild methods then return without doing
    // anything.
    table_.reset(creaseNorm ? new NormalTable(creaseNorm->normals, 0.0f) : nullptr);
    if (table_)
        table_->SetMergeTolerance(mergeAngle);
}

// Stores the face's unit normal and its corner angles as weights, so a vertex normal does not
// depend on how finely the faces around it are divided. Call it again after a corner moves or the
// face gets other vertices.
void UMFCreaser::ComputeFaceData(DuFace* f)
{
    if (f->id < 0)
        RaiseCorrupt();
    if (f->id >= faceNormals.count)
        faceNormals.Resize(f->id + 1);
    FaceNormal& out = faceNormals[f->id];
    const auto at = [&](const DuVertex* v) -> const Float3& {
        if (!coords_ || !v || v->id < 0 || v->id >= coords_->count)
            throw ErrorX("Unknown", "index range error");
        return (*coords_)[v->id];
    };
    const Float3 &p0 = at(f->v[0]), &p1 = at(f->v[1]), &p2 = at(f->v[2]);
    const Float3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Float3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Float3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float d = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
    // A face with almost no area gets a placeholder normal with zero weights, so it adds nothing
    // to a sum, though the crease angle test still reads that normal.
    if (length <= 1.1920929e-7f) {
        out = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
        return;
    }
    // Cross length and dot product give the angle at corner 0; the same cross length with |e2|^2 -
    // d gives corner 2, and corner 1 is the rest of pi. For (0,0,0), (1,0,0), (0,1,0) the weights
    // are about pi/2, pi/4, pi/4.
    const float a0 = ApproxAtan2(length, d);
    const float a2 = ApproxAtan2(length, (e2.x * e2.x + e2.y * e2.y + e2.z * e2.z) - d);
    const float a1 = 3.1415927f - a0 - a2;
    // In a sliver one angle is close to zero or slightly negative from rounding; equal weights are
    // used instead.
    if (std::min({a0, a1, a2}) > 0.00001f) {
        out.weight[0] = a0;
        out.weight[1] = a1;
        out.weight[2] = a2;
    } else {
        out.weight[0] = out.weight[1] = out.weight[2] = 1.0f;
    }
    const float k = 1.0f / (length + kUMFCreaserTiny);
    out.normal = {n.x * k, n.y * k, n.z * k};
}

// Takes a ring reference, so the vertex's own corner is the next one. The result refers to the
// stored index, and callers write through it.
int32_t& UMFCreaser::NormalIndex_(DuRef r) const
{
    int32_t* indices = creaseNorm_ ? creaseNorm_->NormalIndices(RefFace(r)) : nullptr;
    if (!indices)
        RaiseCorrupt();
    return indices[NextCorner(RefIndex(r))];
}

void UMFCreaser::AssignVertexNormals(DuRef r)
{
    BuildGroups(r);
    for (int32_t j = 0; j < groupStarts.count; ++j) {
        const int32_t value = table_->NormalIndex(groupNormals[j]);
        const DuRef end = GroupEnd_(j);
        DuRef x = groupStarts[j];
        for (int32_t steps = 0;; ++steps) {
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            NormalIndex_(x) = value;
            x = UMFHistory::NextInRing(x);
            // Tested after the step, so a group whose end equals its start covers the whole ring
            // instead of nothing.
            if (x == end)
                break;
        }
    }
}

void UMFCreaser::RebuildAllNormals()
{
    if (!triang_ || !table_)
        return;
    // Every face must be computed before the first vertex is grouped, because a ring reads the
    // data of all its faces.
    faceNormals.Resize(triang_->FaceCount());
    for (DuFace* f = triang_->Faces(); f; f = f->next)
        ComputeFaceData(f);
    ClrTempVertFlag mark(*triang_, 1);
    const uint32_t bit = mark.Mask();
    // A flag bit marks the vertices already done, so each is assigned once although several faces
    // share it.
    for (DuFace* f = triang_->Faces(); f; f = f->next)
        for (int i = 0; i < 3; ++i)
            if (!(f->v[i]->flags & bit)) {
                f->v[i]->flags |= bit;
                AssignVertexNormals(MakeRef(f, i));
            }
}

// Gives faces with ids from threshold up their new index at once. For older faces it only records
// runs, one for each stretch of a group with the same previous index, since an entry has room for
// one value.
void UMFCreaser::AppendEntries_(DynArray<uintptr_t>& updates, DuRef r, int32_t threshold)
{
    BuildGroups(r);
    runStarts_.count = 0;
    runValues_.count = 0;
    bool sameOld = true, changed = false, seen = false;
    int32_t firstOld = 0;
    for (int32_t j = 0; j < groupStarts.count; ++j) {
        const int32_t value = table_->NormalIndex(groupNormals[j]);
        const DuRef end = GroupEnd_(j);
        bool open = false;
        int32_t runOld = 0;
        DuRef x = groupStarts[j];
        for (int32_t steps = 0;; ++steps) {
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            int32_t& c = NormalIndex_(x);
            // New faces do not close a run, so equal old values on both sides of one still share
            // an entry.
            if (RefFace(x)->id >= threshold) {
                c = value;
            } else {
                if (!seen) {
                    firstOld = c;
                    seen = true;
                }
                sameOld = sameOld && c == firstOld;
                changed = changed || c != value;
                if (!open || c != runOld) {
                    runStarts_.Append(x);
                    runValues_.Append(value);
                    runOld = c;
                    open = true;
                }
            }
            x = UMFHistory::NextInRing(x);
            if (x == end)
                break;
        }
    }
    if (!changed)
        return;
    // One run takes two words, value then reference. More runs take a negative count and then
    // reference and value pairs: two runs give -2 and four more words. A single run implies one
    // old value, so a count of -1 does not occur.
    if (sameOld && runStarts_.count == 1) {
        updates.Append(uintptr_t(uint32_t(runValues_[0])));
        updates.Append(runStarts_[0]);
        return;
    }
    updates.Append(uintptr_t(intptr_t(-runStarts_.count)));
    for (int32_t i = 0; i < runStarts_.count; ++i) {
        updates.Append(runStarts_[i]);
        updates.Append(uintptr_t(uint32_t(runValues_[i])));
    }
}

// Updates the normals around the split vertex, which sits at the corner after reference a, and
// around its neighbours. Appends a word count and the entries, and returns whether there were any.
// Without a triangulation, table or reference nothing is appended.
bool UMFCreaser::RebuildSplitNormals(DynArray<uintptr_t>& updates, DuRef a, int32_t threshold)
{
    if (!triang_ || !table_ || !a)
        return false;
    faceNormals.Resize(std::max(faceNormals.count, triang_->FaceCount()));
    DuRef x = a;
    for (int32_t steps = 0;; ++steps) {
        if (steps >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        // Only the faces around the split vertex are recomputed; other faces around its neighbours
        // are read as earlier calls left them.
        ComputeFaceData(RefFace(x));
        x = UMFHistory::NextInRing(x);
        if (x == a)
            break;
    }
    ClrTempVertFlag mark(*triang_, 1);
    const uint32_t bit = mark.Mask();
    // Remembered as an index, not a pointer, because appending entries can move the array. The
    // word count is filled in at the end.
    const int32_t at = updates.count;
    updates.Append(0);
    AppendEntries_(updates, MakeRef(RefFace(a), NextCorner(RefIndex(a))), threshold);
    visit_.count = 0;
    x = a;
    for (int32_t steps = 0;; ++steps) {
        if (steps >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        DuFace* f = RefFace(x);
        const int c = RefIndex(x);
        // Both outer corners of each face are looked at, so the last neighbour of an open fan is
        // found too. The flag keeps a vertex shared by two faces from being listed twice.
        if (!(f->v[c]->flags & bit)) {
            f->v[c]->flags |= bit;
            visit_.Append(x);
        }
        if (!(f->v[PrevCorner(c)]->flags & bit)) {
            f->v[PrevCorner(c)]->flags |= bit;
            visit_.Append(MakeRef(f, PrevCorner(c)));
        }
        x = UMFHistory::NextInRing(x);
        if (x == a)
            break;
    }
    for (const DuRef r : visit_) {
        AppendEntries_(updates, r, threshold);
        // The flag is cleared as each neighbour is finished, so none of the marks set above
        // remain.
        RefFace(r)->v[RefIndex(r)]->flags &= ~bit;
    }
    const int32_t words = updates.count - at - 1;
    updates[at] = uintptr_t(uint32_t(words));
    VirtHistory* history = triang_->History();
    // Older faces take their new indices here, and only for this history type; otherwise the
    // entries are just recorded.
    if (words > 0 && history && history->HistoryType() == FourCharCode("umfh"))
        UMFHistory::ApplyNormalBlock(creaseNorm_, updates.items + at + 1, words, threshold);
    return words != 0;
}

}  // namespace yqk
