// The boolean result of a group: every member that takes part is tessellated into a piece (a
// member group contributes its own result), the pieces of each role are united, and the roles
// are combined: positive within intersecting, minus negative.

#include <initializer_list>
#include <utility>

#include "quarn/scene/BooleanKernel.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/MeshPieces.h"

namespace {

constexpr uint32_t kGroupMeshExcluded = 0x1;  // attribute bit: never converted

bool GroupMeshSkipsType(uint32_t type)
{
    static const uint32_t skipped[] = {FourCC("pmsh"), FourCC("path"), FourCC("blob"), FourCC("leaf"),
                                       FourCC("tree"), FourCC("slab"), FourCC("plne")};
    for (uint32_t t : skipped)
        if (type == t)
            return true;
    return false;
}

// The pieces of one role, closed and open.
struct SGroupMeshLists {
    std::vector<SBooleanPiece> closed;
    std::vector<SBooleanPiece> open;
};

void GroupMeshAddPiece(SGroupMeshLists& lists, SBooleanPiece&& piece)
{
    if (piece.Finalize() < 0)
        return;
    (piece.open ? lists.open : lists.closed).push_back(std::move(piece));
}

// The member's tessellation at the resolution as a piece whose polygons name the member.
void GroupMeshTessellate(C3dGroup& group, C3dObject* member, int32_t tessellation, SBooleanPiece& piece)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    member->Tessellate(points, texCoords, polygons, tessellation);
    SMeshPieceArray& array = group.MeshPieces();
    if (GatherMeshPieces(array, points, texCoords, polygons) == 0)
        for (uint32_t i = 0; i < array.count; ++i) {
            SMeshBuilder& polygon = array.pieces[i];
            if (!polygon.owner)
                polygon.owner = member;
            piece.polygons.push_back(std::move(polygon));
        }
    array.Release();
    if (member->TypeCode() == FourCC("tmsh"))
        CheckClosed(piece);
}

// Unites the pieces in list order into out (a lone piece is copied); the status becomes 1 when
// a union leaves polygons and -1 when not. False when the list is empty.
bool GroupMeshUnite(SBooleanContext& context, std::vector<SBooleanPiece>& pieces, SBooleanPiece& out,
                    bool recheckOpen, int32_t& status)
{
    out.Clear();
    if (pieces.empty())
        return false;
    out.Copy(pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i) {
        BooleanCombine(context, out, pieces[i], kBooleanCombineUnion, out);
        if (recheckOpen)
            CheckClosed(out);
        status = out.polygons.empty() ? -1 : 1;
    }
    return !out.polygons.empty();
}

void GroupMeshMarkOpen(SBooleanPiece& piece)
{
    piece.open = 1;
    for (SMeshBuilder& polygon : piece.polygons)
        polygon.open = 1;
}

}  // namespace

bool C3dGroup::ComputeBooleanResult(int32_t tessellation)
{
    convertedMembers_.clear();
    // Members, by role.
    std::vector<C3dObject*> roles[3];
    std::vector<C3dObject*> strays;
    for (uint32_t i = 0; i < CountChildren(false); ++i) {
        C3dObject* m = GetChild(i);
        const uint32_t type = m->TypeCode();
        if (type == FourCC("base")) {
            strays.push_back(m);
            continue;
        }
        const bool isGroup = type == FourCC("grou");
        if ((!isGroup && !m->CanTakePartInBoolean()) || GroupMeshSkipsType(type))
            continue;
        const uint32_t a = m->AttributeFlags();
        if ((a & kGroupMeshExcluded) || (m->StateFlags() & kMadeByConversion))
            continue;
        if (a & kPositiveRole)
            roles[0].push_back(m);
        else if (a & kNegativeRole)
            roles[1].push_back(m);
        else if (a & kIntersectingRole)
            roles[2].push_back(m);
        else
            continue;
        convertedMembers_.push_back(m);
    }
    for (C3dObject* m : strays)
        m->LinkToParent(nullptr, true, false);

    // Pieces, list by list.
    SGroupMeshLists lists[3];
    for (int r = 0; r < 3; ++r)
        for (C3dObject* m : roles[r]) {
            if (m->TypeCode() == FourCC("grou")) {
                auto* g = static_cast<C3dGroup*>(m);
                g->ComputeBooleanResult(tessellation);
                SBooleanPiece closedPart, openPart;
                for (const SMeshBuilder& polygon : g->BooleanResult().polygons)
                    (polygon.open ? openPart : closedPart).polygons.push_back(polygon);
                openPart.open = 1;
                GroupMeshAddPiece(lists[r], std::move(closedPart));
                GroupMeshAddPiece(lists[r], std::move(openPart));
                continue;
            }
            SBooleanPiece piece;
            GroupMeshTessellate(*this, m, tessellation, piece);
            GroupMeshAddPiece(lists[r], std::move(piece));
        }

    // Combining.
    SBooleanContext context;
    int32_t status = 0;
    SBooleanPiece p, s, n, i, j;
    if (lists[0].closed.size() == 1)
        status = 1;
    const bool hasP = GroupMeshUnite(context, lists[0].closed, p, false, status);
    if (lists[0].open.size() == 1)
        status = 1;
    const bool hasS = GroupMeshUnite(context, lists[0].open, s, true, status);
    const bool hasN = GroupMeshUnite(context, lists[1].closed, n, false, status);
    const bool hasI = GroupMeshUnite(context, lists[2].closed, i, false, status);
    const bool hasJ = GroupMeshUnite(context, lists[2].open, j, true, status);

    SBooleanPiece g, h, l;
    if (hasP) {
        if (hasI)
            BooleanCombine(context, p, i, kBooleanCombineIntersect, g);
        if (hasJ) {
            BooleanCombine(context, p, j, kBooleanCombineIntersect, h);
            h.open = 1;
        }
        if (!hasI && !hasJ)
            g.Copy(p);
    }
    if (hasS) {
        if (hasI) {
            BooleanCombine(context, s, i, kBooleanCombineIntersect, l);
            l.open = 1;
        } else {
            l.Copy(s);
        }
    }
    if (hasN) {
        for (SBooleanPiece* piece : {&g, &h, &l}) {
            if (piece->polygons.empty())
                continue;
            const bool open = piece != &g;
            BooleanCombine(context, *piece, n, kBooleanCombineSubtract, *piece);
            if (open)
                piece->open = 1;
        }
    }
    if (!h.polygons.empty() && !l.polygons.empty()) {
        BooleanCombine(context, h, l, kBooleanCombineUnion, h);
        h.open = 1;
        l.Clear();
    }
    GroupMeshMarkOpen(h);
    GroupMeshMarkOpen(l);

    booleanResult_.Clear();
    if (status == 1) {
        booleanResult_.Copy(g);
        booleanResult_.Append(h);
        booleanResult_.Append(l);
        // Cut polygons meet their neighbours' corners mid-edge: split there, so that a closed
        // result converts to a closed mesh.
        SplitTJunctions(booleanResult_);
    }
    booleanResult_.Finalize();
    hasResult_ = 1;
    HideConvertedMembers(true);
    return false;
}
