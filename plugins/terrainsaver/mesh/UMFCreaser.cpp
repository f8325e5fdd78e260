#include "plugins/terrainsaver/mesh/UMFCreaser.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <cmath>

namespace yqk {

namespace {

void UMFCreaserAdd_(Float3& sum, const Float3& n, float weight)
{
    sum.x += n.x * weight;
    sum.y += n.y * weight;
    sum.z += n.z * weight;
}

}  // namespace

const UMFCreaser::FaceNormal& UMFCreaser::Normal_(const DuFace* f) const
{
    if (f->id < 0 || f->id >= faceNormals.count)
        RaiseCorrupt();
    return faceNormals[f->id];
}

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
        if (steps >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        const DuRef next = UMFHistory::NextInRing(previous);
        if (next == start) {
            if (mergeAround && groupStarts.count > 1 && mutual(previous, start) &&
                smooth(RefFace(previous), RefFace(start))) {
                const Float3 last = groupNormals[groupNormals.count - 1];
                UMFCreaserAdd_(groupNormals[0], last, 1.0f);
                --groupStarts.count;
                --groupNormals.count;
            }
            break;
        }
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
        if (length > 0.0f) {
            n.x /= length;
            n.y /= length;
            n.z /= length;
        }
    }
}

void UMFCreaser::BuildGroups(DuRef r)
{
    Build_(r, [](const DuFace*, const DuFace*) { return true; }, false);
}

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

void UMFSmoothGroupCreaser::BuildGroups(DuRef r)
{
    Build_(
        r,
        [this](const DuFace* a, const DuFace* b) {
            return (*RecordArea<const uint32_t>(a, smoothIdOffset) & *RecordArea<const uint32_t>(b, smoothIdOffset)) != 0;
        },
        false);
}

}  // namespace yqk
