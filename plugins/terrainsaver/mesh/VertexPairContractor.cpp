/*
 * Simplifies a triangle mesh by repeatedly contracting the vertex pair at the front of a priority
 * queue, keeping one end and handing each contraction to a recorder. Init builds vertices, pairs
 * and faces, prepares a quadric per vertex, then prices and queues the pairs; Run repeats Step
 * until the queue is empty. Pairs, faces and vertices point at each other, so a contraction
 * rewires all three before the surviving pairs are priced again. Pricing goes through one scratch
 * quadric owned by the contractor, which must hold the pair's sum before its cost is computed.
 * After a set number of contractions, pricing also weighs area change per material.
 */
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/NearPairGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace yqk {

namespace {

using Vec3 = std::array<float, 3>;

// The rejected cost is half the fixed one, so a pair that failed the fold check still costs less
// than one priced as removing a fixed vertex.
constexpr float kContractorRejected = 8.5070587e37f;
constexpr float kContractorFixed = 1.7014117e38f;

Vec3 ContractorSub_(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 ContractorCross_(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float ContractorDot_(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back unchanged rather than divided by zero, so a degenerate triangle yields
// a zero normal.
Vec3 ContractorUnit_(const Vec3& v)
{
    const float l = std::sqrt(ContractorDot_(v, v));
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// unit(unit(c1 - c0) x unit(c2 - c0))
Vec3 ContractorFaceNormal_(const Vec3& c0, const Vec3& c1, const Vec3& c2)
{
    // Scaling the sides first protects tiny triangles: sides of 1e-12 would give a cross product
    // near 1e-24, whose square underflows to zero in float.
    return ContractorUnit_(ContractorCross_(ContractorUnit_(ContractorSub_(c1, c0)), ContractorUnit_(ContractorSub_(c2, c0))));
}

// The quadric of the plane p: element [i][j] = p[i] x p[j].
Quadric PlaneQuadric_(const Vec4& p)
{
    Quadric q;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            q[i * 4 + j] = p[i] * p[j];
    return q;
}

// The face type behind the static_casts in this code; they hold because MakeFace creates nothing
// else. The plane is kept from the first preparation, while the area is dropped and measured again
// as corners move.
struct QEFace : ContractionFace {
    using ContractionFace::ContractionFace;

    // Plane (unit normal, d) and its quadric, computed once, when a corner is first prepared.
    void ComputePlane();
    // The cached area (computed when not yet known).
    float Area();
    // The area with `oldVertex`'s corner moved to `newVertex`.
    float AreaWithReplacement(const Vertex& newVertex, const Vertex& oldVertex) const;

    int32_t stamp = 0;  // 1 once plane and quadric are computed
    Quadric quadric{};
    Vec4 plane = {0, 0, 0, 0};
    float area = -1;  // -1: not computed
};

// Its quadric stands for all vertices merged into it so far: Prepare sets it from the starting
// mesh and Absorb adds the removed vertex's. The position itself does not move, since a
// contraction keeps one of the two ends.
struct QEVertex : Vertex {
    explicit QEVertex(const IMESH& mesh) : mesh_(mesh) {}

    void Prepare() override;
    void Absorb(Vertex& removed) override;
    // The first four floats of this vertex's data element, or null when it has none.
    const float* DataVector() const;

    Quadric quadric{};
    // The right and the left vector of the error product (both equal).
    Vec4 errorRight = {0, 0, 0, 1};
    Vec4 errorLeft = {0, 0, 0, 1};

private:
    // Held by reference, so the mesh must outlive the vertices.
    const IMESH& mesh_;
};

// A pair priced by the quadric sum of its ends. The result is t, 0 to keep a and 1 to keep b,
// together with the cost the queue sorts in.
struct QEPair : Pair {
    QEPair(uint64_t serial_, Vertex& a_, Vertex& b_, QEVertexPairContractor& owner_)
        : Pair(serial_, a_, b_), owner(&owner_)
    {
    }
    void ComputeCost() override;
    void Evaluate() override;
    // The contractor's scratch quadric := Q(A) + Q(B).
    void SumQuadrics();

    QEVertexPairContractor* owner = nullptr;
    // Built when the first of its vertices is prepared; released once the pair is priced.
    std::unique_ptr<Quadric> boundary;
};

void QEFace::ComputePlane()
{
    if (stamp >= 1)
        return;
    plane = PlaneOfTriangle(Corner(0).position, Corner(1).position, Corner(2).position);
    quadric = PlaneQuadric_(plane);
    stamp = 1;
}

float QEFace::Area()
{
    if (area < 0)
        area = TriangleArea(Corner(0).position, Corner(1).position, Corner(2).position);
    return area;
}

float QEFace::AreaWithReplacement(const Vertex& newVertex, const Vertex& oldVertex) const
{
    std::array<Vec3, 3> c = {Corner(0).position, Corner(1).position, Corner(2).position};
    // When oldVertex is not a corner, CornerOf gives -1 and the area comes out unchanged.
    const int k = CornerOf(oldVertex);
    if (k >= 0)
        c[size_t(k)] = newVertex.position;
    return TriangleArea(c[0], c[1], c[2]);
}

// The plane through the pair's open edge, perpendicular to its first face, weighted 3.
Quadric BoundaryQuadric(const Pair& pair)
{
    // Needs at least one face on the pair; ComputeVertexQuadric skips pairs without faces before
    // calling.
    auto* face = static_cast<QEFace*>(*pair.faces.begin());
    face->ComputePlane();
    const Vec3 n = ContractorUnit_({face->plane[0], face->plane[1], face->plane[2]});
    const Vec3 e = ContractorUnit_(IsCornerSequence(*face, *pair.a, *pair.b)
                                       ? ContractorSub_(pair.a->position, pair.b->position)
                                       : ContractorSub_(pair.b->position, pair.a->position));
    // For a face in z = 0 with its edge running from a = (0,0,0) to b = (1,0,0), n is (0,0,1), e
    // is (-1,0,0) and p is (0,-1,0): the plane y = 0. After the weight of 3, a point 2 away from
    // it costs 3 x 4 = 12.
    const Vec3 p = ContractorCross_(n, e);
    Quadric q = PlaneQuadric_({p[0], p[1], p[2], -ContractorDot_(p, pair.a->position)});
    ScaleQuadric(q, 3.0f);
    return q;
}

// The quadric of the plane whose normal is the vertex's data vector.
void VertexQuadricFromVector(QEVertex& v)
{
    ClearQuadric(v.quadric);
    // The offset -|d|^2 puts the plane through the tip of d: for (0,0,2) it is 2z - 4 = 0, or z =
    // 2. Without data the quadric stays zero.
    if (const float* d = v.DataVector())
        v.quadric = PlaneQuadric_({d[0], d[1], d[2], -(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])});
}

// The planes of the faces around the vertex, and the edge planes along its open or material edges.
void ComputeVertexQuadric(QEVertex& v)
{
    ClearQuadric(v.quadric);
    std::vector<ContractionFace*> around;
    v.CollectFacesInOrder(around);
    if (around.empty())
        return;
    // The faces come sorted by creation, so the float sums add up in the same order each time.
    for (ContractionFace* f : around) {
        auto* face = static_cast<QEFace*>(f);
        face->ComputePlane();
        AddQuadric(v.quadric, face->quadric);
    }
    for (Pair* p : v.pairs) {
        // A pair without faces, such as one made only because its vertices are close, has no edge
        // plane to add.
        if (p->faces.empty() || (p->faces.size() != 1 && !p->materialBoundary))
            continue;
        auto& pair = static_cast<QEPair&>(*p);
        // Both ends of the pair add the same quadric, so the first one prepared builds it and the
        // second reuses it.
        if (!pair.boundary)
            pair.boundary = std::make_unique<Quadric>(BoundaryQuadric(pair));
        AddQuadric(v.quadric, *pair.boundary);
    }
}

void SetErrorPositions(QEVertex& v)
{
    // With data quadrics the error is measured in the space of the data vector, the same space its
    // plane lives in, and not at the mesh position.
    const float* d = v.DataVector();
    const Vec3 at = d ? Vec3{d[0], d[1], d[2]} : v.position;
    v.errorRight = {at[0], at[1], at[2], 1};
    v.errorLeft = v.errorRight;
}

// |v x Q x v| of the vertex's error positions.
float QuadricError_(const Quadric& q, const QEVertex& v)
{
    // For a single unit plane this is the squared distance: plane (0,0,1,0) and point (0,0,2,1)
    // give 4. The absolute value hides small negative results from rounding.
    return std::fabs(Dot4(RowTimesQuadric(v.errorLeft, q), v.errorRight));
}

const float* QEVertex::DataVector() const
{
    if (!(mesh_.flags & IMESH::kDataQuadrics))
        return nullptr;
    const IMeshBlock& block = mesh_.vertexData;
    // The element must hold four floats and the block's bytes must cover every counted element;
    // otherwise the vertex is treated as having no data.
    if (block.elementSize < 16 || index >= block.count ||
        block.data.size() < size_t(block.count) * block.elementSize)
        return nullptr;
    return reinterpret_cast<const float*>(block.data.data() + size_t(index) * block.elementSize);
}

void QEVertex::Prepare()
{
    ClearQuadric(quadric);
    if (mesh_.flags & IMESH::kDataQuadrics)
        VertexQuadricFromVector(*this);
    else
        ComputeVertexQuadric(*this);
    SetErrorPositions(*this);
}

// Runs after the removed vertex's pairs have moved over, so the loop prices both the old and the
// inherited pairs. They must be out of the queue by then, because the queue keeps its own copy of
// each cost.
void QEVertex::Absorb(Vertex& removed)
{
    AddQuadric(quadric, static_cast<QEVertex&>(removed).quadric);
    for (Pair* p : pairs) {
        auto& pair = static_cast<QEPair&>(*p);
        pair.SumQuadrics();
        pair.ComputeCost();
    }
}

// Overwrites the one scratch quadric shared by all pairs, so the sum is good only until the next
// pair is priced. ComputeCost reads it and must follow directly.
void QEPair::SumQuadrics()
{
    Quadric& s = owner->Scratch();
    s = static_cast<const QEVertex&>(*a).quadric;
    AddQuadric(s, static_cast<const QEVertex&>(*b).quadric);
}

void QEPair::Evaluate()
{
    // Both ends have been prepared by now and hold the edge plane in their own quadrics.
    boundary.reset();
    SumQuadrics();
    ComputeCost();
}

// Area mode: keeps the end whose contraction changes each material's area the least, weighted
// by its quadric error.
void ChooseByAreaChange(QEPair& pair, QEVertex& a, QEVertex& b, float errA, float errB)
{
    QEVertexPairContractor& owner = *pair.owner;
    FaceSet fa, fb;
    a.CollectFaces(fa);
    b.CollectFaces(fb);
    // The pair's own faces disappear whichever end stays, so they count in the areas before but in
    // neither trial after.
    for (ContractionFace* f : pair.faces) {
        fa.erase(f);
        fb.erase(f);
    }
    // These arrays cover all materials and are reused between calls; only the entries of materials
    // met here are cleared, so the work depends on the nearby faces and not on the size of the
    // material list.
    std::vector<float>& before = owner.AreaBefore();
    std::vector<float>& after = owner.AreaAfter();
    std::vector<uint32_t> used;
    const auto clear = [&](const FaceSet& set) {
        for (ContractionFace* f : set) {
            const uint32_t m = owner.MaterialOf(f->meshFace);
            before[m] = 0;
            after[m] = 0;
            used.push_back(m);
        }
    };
    clear(fa);
    clear(fb);
    clear(pair.faces);
    // Without removing repeats, a material shared by several faces would have its change counted
    // on the first visit and its full area again on the next, since after is zeroed as it is read.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (const FaceSet* set : {&fa, &fb, &pair.faces})
        for (ContractionFace* f : *set)
            before[owner.MaterialOf(f->meshFace)] += static_cast<QEFace*>(f)->Area();
    // Sums the change per material and zeroes after on the way, leaving it ready for the second
    // trial while before stays intact.
    const auto change = [&]() {
        float sum = 0;
        for (uint32_t m : used) {
            sum += std::fabs(before[m] - after[m]);
            after[m] = 0;
        }
        return sum;
    };
    // First trial, a kept: faces around a stay as they are, faces around b are measured with b's
    // corner moved to a. The second trial swaps the roles.
    for (ContractionFace* f : fa)
        after[owner.MaterialOf(f->meshFace)] += static_cast<QEFace*>(f)->Area();
    for (ContractionFace* f : fb)
        after[owner.MaterialOf(f->meshFace)] += static_cast<QEFace*>(f)->AreaWithReplacement(a, b);
    const float sumA = change();
    for (ContractionFace* f : fa)
        after[owner.MaterialOf(f->meshFace)] += static_cast<QEFace*>(f)->AreaWithReplacement(b, a);
    for (ContractionFace* f : fb)
        after[owner.MaterialOf(f->meshFace)] += static_cast<QEFace*>(f)->Area();
    const float sumB = change();

    // The 1 keeps the quadric error in play when no area changes. With errA 0.5 and sumA 2, costA
    // is 1.5; with errB 1 and sumB 0, costB is 1, so b is kept at cost 1.
    float costA = (sumA + 1) * errA;
    float costB = (sumB + 1) * errB;
    if (a.flags & Vertex::kFixed)
        costB = kContractorFixed;
    if (b.flags & Vertex::kFixed)
        costA = kContractorFixed;
    const bool keepA = costB > costA;
    pair.t = keepA ? 0.0f : 1.0f;
    pair.cost = keepA ? costA : costB;
    // The faces that move take a new shape: their areas are measured again.
    for (ContractionFace* f : keepA ? fb : fa)
        static_cast<QEFace*>(f)->area = -1;
}

// Expects the scratch quadric to hold this pair's sum. The first call made when area mode falls
// due switches the whole contractor over and re-prices the queue before finishing its own pair.
void QEPair::ComputeCost()
{
    if (!owner->AreaMode()) {
        owner->EnterAreaModeWhenDue();
        if (owner->AreaMode())
            SumQuadrics();  // re-pricing the queue used the scratch quadric
    }
    auto& va = static_cast<QEVertex&>(*a);
    auto& vb = static_cast<QEVertex&>(*b);
    const Quadric& sum = owner->Scratch();
    float errA = QuadricError_(sum, va);
    float errB = QuadricError_(sum, vb);
    if (owner->AreaMode()) {
        ChooseByAreaChange(*this, va, vb, errA, errB);
        return;
    }
    // A fixed end makes keeping the other end expensive, because that would remove the fixed one;
    // with both ends fixed, either choice costs the same.
    if (a->flags & Vertex::kFixed)
        errB = kContractorFixed;
    if (b->flags & Vertex::kFixed)
        errA = kContractorFixed;
    const bool boundaryA = (a->flags & Vertex::kBoundary) != 0, boundaryB = (b->flags & Vertex::kBoundary) != 0;
    bool keepB = errB <= errA;
    // When just one end lies on a boundary, that end is kept whatever the two errors say, and its
    // own error becomes the cost.
    if (boundaryA != boundaryB)
        keepB = boundaryB;
    t = keepB ? 1.0f : 0.0f;
    cost = keepB ? errB : errA;
    // Separates pairs of equal, near-zero cost. At a rand() of 32767 it adds 1e-12, which float
    // rounding swallows beside a cost of 1.
    cost += float(std::rand()) * 1e-12f / 32767.0f;
}

}  // namespace

// ===================================================================== quadrics and geometry

void ClearQuadric(Quadric& q) { q.fill(0.0f); }

void AddQuadric(Quadric& into, const Quadric& q)
{
    for (size_t i = 0; i < 16; ++i)
        into[i] += q[i];
}

void ScaleQuadric(Quadric& q, float factor)
{
    for (float& e : q)
        e *= factor;
}

// Treats v as a row vector and q as a matrix stored row by row, element [i][j] at i * 4 + j.
Vec4 RowTimesQuadric(const Vec4& v, const Quadric& q)
{
    Vec4 out = {0, 0, 0, 0};
    for (size_t j = 0; j < 4; ++j)
        for (size_t i = 0; i < 4; ++i)
            out[j] += v[i] * q[i * 4 + j];
    return out;
}

float Dot4(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

float Distance3(const Vec3& a, const Vec3& b)
{
    const Vec3 d = ContractorSub_(a, b);
    return std::sqrt(ContractorDot_(d, d));
}

// True when the face runs from first directly to second in its own corner order, wrapping from
// corner 2 to corner 0; the reverse direction gives false.
bool IsCornerSequence(const ContractionFace& face, const Vertex& first, const Vertex& second)
{
    const int k = face.CornerOf(first);
    return k >= 0 && &face.Corner((k + 1) % 3) == &second;
}

float TriangleArea(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 n = ContractorCross_(ContractorSub_(b, a), ContractorSub_(c, a));
    return 0.5f * std::sqrt(ContractorDot_(n, n));
}

// For (0,0,5), (1,0,5), (0,1,5) the normal is (0,0,1) and the offset -5, so points of the plane
// give zero. A triangle without area yields an all-zero plane, which adds nothing to a quadric.
std::array<float, 4> PlaneOfTriangle(const Vec3& c0, const Vec3& c1, const Vec3& c2)
{
    const Vec3 n = ContractorUnit_(ContractorCross_(ContractorSub_(c1, c0), ContractorSub_(c2, c0)));
    return {n[0], n[1], n[2], -ContractorDot_(n, c1)};
}

// ===================================================================== Vertex, Pair, face

void Vertex::UpdateBoundaryFlag()
{
    // Clearing first also drops a flag set for a material edge, so MarkMaterialBoundary has to run
    // after this.
    flags &= ~kBoundary;
    for (const Pair* p : pairs)
        if (p->faces.size() == 1)
            flags |= kBoundary;
}

// Adds to the set without emptying it; the set absorbs the repeats, as a face is reached through
// both of its sides at this vertex.
void Vertex::CollectFaces(FaceSet& out) const
{
    for (const Pair* p : pairs)
        out.insert(p->faces.begin(), p->faces.end());
}

void Vertex::CollectFacesInOrder(std::vector<ContractionFace*>& out) const
{
    out.clear();
    for (const Pair* p : pairs)
        for (ContractionFace* f : p->faces)
            out.push_back(f);
    std::sort(out.begin(), out.end(), CreationOrder());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The contracted pair must be detached beforehand, or it would end up joining the kept vertex to
// itself.
void Vertex::TransferPairs(Vertex& kept)
{
    // A pair's serial, which orders the sets, stays as its vertex changes, so the set's own
    // entries move over.
    for (Pair* p : pairs)
        p->ReplaceVertex(*this, kept);
    if (&kept != this)
        kept.pairs.merge(pairs);
    pairs.clear();
    kept.MergeDuplicatePairs();
}

// Contracting A-B in a triangle ABC leaves two pairs A-C, one of them the former B-C. They must
// become one again, since the number of faces on a pair is what tells an open edge from an inner
// one.
void Vertex::MergeDuplicatePairs()
{
    // The pairs by neighbour (in the neighbours' creation order), each neighbour's in the set's
    // order: the first stays and takes the faces of the others, which go.
    std::vector<Pair*> byNeighbour(pairs.begin(), pairs.end());
    const auto neighbour = [this](const Pair* p) { return p->Other(*this).serial; };
    std::sort(byNeighbour.begin(), byNeighbour.end(), [&](const Pair* x, const Pair* y) {
        return neighbour(x) < neighbour(y) || (neighbour(x) == neighbour(y) && x->serial < y->serial);
    });
    for (size_t first = 0; first < byNeighbour.size();) {
        size_t end = first + 1;
        while (end < byNeighbour.size() && neighbour(byNeighbour[end]) == neighbour(byNeighbour[first]))
            ++end;
        Pair* staying = byNeighbour[first];
        for (size_t i = first + 1; i < end; ++i) {
            staying->AbsorbFaces(*byNeighbour[i]);
            pairs.erase(byNeighbour[i]);
            // AbsorbFaces has emptied the duplicate, so this only takes it out of the vertices'
            // sets and clears no face's slot.
            byNeighbour[i]->Detach();
        }
        first = end;
    }
}

// Registers itself with both ends. The sets sort by serial, which therefore has to be in place
// before the inserts.
Pair::Pair(uint64_t serial_, Vertex& a_, Vertex& b_) : serial(serial_), a(&a_), b(&b_)
{
    faces.reserve(2);  // the faces on either side
    a->pairs.insert(this);
    b->pairs.insert(this);
}

Vertex& Pair::Contract(ContractionRecorder& recorder)
{
    // The moved faces were collected by the check that preceded this contraction.
    Vertex& kept = KeptVertex();
    Vertex& removed = RemovedVertex();
    FaceSet moved;
    removed.CollectFaces(moved);
    for (ContractionFace* f : faces)
        moved.erase(f);
    // Recorded while pairs, faces and corners still describe the state before the contraction.
    recorder.Record(kept, removed, faces, moved);
    Detach();
    // Detach emptied the faces' slots for this pair, so unlinking them leaves its set as it is.
    for (ContractionFace* f : faces)
        f->Unlink();
    // The vanished faces are unlinked by now, so only living faces travel with the pairs. Absorb
    // comes last because it prices the final, merged pairs.
    removed.TransferPairs(kept);
    kept.Absorb(removed);
    return kept;
}

// Takes the pair out of both vertices and out of its faces' slots but leaves its own face set
// filled, which Contract still walks afterwards.
void Pair::Detach()
{
    a->pairs.erase(this);
    b->pairs.erase(this);
    for (ContractionFace* f : faces)
        for (Pair*& slot : f->pairs)
            if (slot == this)
                slot = nullptr;
}

void Pair::ReplaceVertex(Vertex& oldVertex, Vertex& newVertex)
{
    if (a == &oldVertex)
        a = &newVertex;
    else if (b == &oldVertex)
        b = &newVertex;
}

void Pair::AbsorbFaces(Pair& duplicate)
{
    for (ContractionFace* f : duplicate.faces) {
        // Redirecting the slots matters as much as moving the faces: Corner finds a vertex by
        // comparing neighbouring sides.
        for (Pair*& slot : f->pairs)
            if (slot == &duplicate)
                slot = this;
        faces.insert(f);
    }
    duplicate.faces.clear();
}

// Side k runs from corner k to the next, and all three pairs must be non-null, since the face
// enters itself into each one's set.
ContractionFace::ContractionFace(uint64_t serial_, Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace_)
    : serial(serial_), pairs{p01, p12, p20}, meshFace(meshFace_)
{
    for (Pair* p : pairs)
        p->faces.insert(this);
}

void ContractionFace::Unlink()
{
    for (Pair*& p : pairs)
        if (p) {
            p->faces.erase(this);
            p = nullptr;
        }
    alive = false;
}

// Corners are not stored but found as the vertex shared by two adjoining sides: corner 0 is where
// side 2-0 meets side 0-1. So they follow pairs as their ends change, but cannot be asked for
// after Unlink has cleared the sides.
Vertex& ContractionFace::Corner(int k) const
{
    const Pair* before = pairs[size_t((k + 2) % 3)];
    const Pair* after = pairs[size_t(k)];
    return (before->a == after->a || before->b == after->a) ? *after->a : *after->b;
}

int ContractionFace::CornerOf(const Vertex& v) const
{
    for (int k = 0; k < 3; ++k)
        if (&Corner(k) == &v)
            return k;
    return -1;
}

// ===================================================================== PairHeap

void PairHeap::Insert(Pair& pair)
{
    // The entry copies the cost, so a changed cost takes effect only through a new insertion; a
    // pair still queued is taken out first to avoid a second entry.
    if (pair.queued)
        Remove(pair);
    heap_.push_back(Entry{pair.cost, inserted_++, &pair});
    pair.queued = true;
    SiftUp_(heap_.size() - 1, heap_.back());
}

void PairHeap::Remove(Pair& pair)
{
    if (!pair.queued)
        return;
    RemoveAt_(pair.place);
    pair.queued = false;
}

Pair* PairHeap::TakeFirst()
{
    if (heap_.empty())
        return nullptr;
    Pair* p = heap_.front().pair;
    RemoveAt_(0);
    p->queued = false;
    return p;
}

// Every move of an entry goes through here, keeping pair->place right so that Remove can reach a
// pair without searching.
void PairHeap::Place_(size_t at, const Entry& e)
{
    heap_[at] = e;
    e.pair->place = at;
}

void PairHeap::SiftUp_(size_t at, Entry e)
{
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!Before_(e, heap_[parent]))
            break;
        Place_(at, heap_[parent]);
        at = parent;
    }
    Place_(at, e);
}

void PairHeap::SiftDown_(size_t at, Entry e)
{
    const size_t n = heap_.size();
    for (;;) {
        const size_t left = 2 * at + 1;
        if (left >= n)
            break;
        const size_t right = left + 1;
        const size_t child = right < n && Before_(heap_[right], heap_[left]) ? right : left;
        if (!Before_(heap_[child], e))
            break;
        Place_(at, heap_[child]);
        at = child;
    }
    Place_(at, e);
}

void PairHeap::RemoveAt_(size_t at)
{
    // Copied before the pop, as it may have to fill the hole. It can need to move up: with the
    // last entry at 5, under node 2, and the hole at 3, under node 1, the two have no known order.
    const Entry last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size())
        return;
    // The last entry fills the hole, moving up or down to its place.
    if (at > 0 && Before_(last, heap_[(at - 1) / 2]))
        SiftUp_(at, last);
    else
        SiftDown_(at, last);
}

// ===================================================================== VertexPairContractor

VertexPairContractor::VertexPairContractor(const IMESH& mesh)
    : ownedRecorder_(std::make_unique<ContractionRecorder>(mesh)), recorder_(ownedRecorder_.get()), mesh_(mesh),
      pairTable_(mesh.numVertices)
{
}

VertexPairContractor::~VertexPairContractor() = default;

// Filed under the smaller end index, so vertices 7 and 3 go to set 3 in either order. Contractions
// change a pair's ends without refiling it, so Find relies on the ends being the original ones.
void PairTable::Enter(Pair& pair)
{
    sets_[std::min(pair.a->index, pair.b->index)].insert(&pair);
}

Pair* PairTable::Find(const Vertex& a, const Vertex& b) const
{
    const Vertex& low = a.index < b.index ? a : b;
    const Vertex& high = a.index < b.index ? b : a;
    for (Pair* p : sets_[low.index])
        if (&p->Other(low) == &high)
            return p;
    return nullptr;
}

void VertexPairContractor::Init(const MRMOptions* options)
{
    if (options) {
        const int32_t mask = options->mask;
        if (mask & MRMOptions::kPairDistance)
            pairDistance_ = options->pairDistance;
        if (mask & MRMOptions::kAllNearPairs)
            allNearPairs_ = options->allNearPairs;
        if (mask & MRMOptions::kProgress)
            progress_ = options->progress;
        // At least 1, because Step uses it as a divisor.
        if (mask & MRMOptions::kProgressInterval)
            progressInterval_ = std::max(1, options->progressInterval);
        // The list is taken whole or not at all: a count above the number of vertices leaves out
        // every entry, while a single index out of range is skipped later on its own.
        if ((mask & MRMOptions::kFixed) && options->fixedCount > 0 &&
            uint32_t(options->fixedCount) <= mesh_.numVertices && options->fixedVertices)
            fixed_.assign(options->fixedVertices, options->fixedVertices + options->fixedCount);
        if (mask & MRMOptions::kAreaModeAt)
            areaModeAt_ = options->areaModeAt;
    }
    const uint32_t n = std::min<uint32_t>(mesh_.numVertices, uint32_t(mesh_.vertices.size()));
    vertices_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<Vertex> v = MakeVertex();
        v->serial = NextSerial_();
        v->index = i;
        v->position = mesh_.vertices[i];
        vertices_.push_back(std::move(v));
    }
    for (const int32_t f : fixed_)
        if (f >= 0 && uint32_t(f) < n)
            vertices_[size_t(f)]->flags |= Vertex::kFixed;

    const uint32_t faceCount = std::min<uint32_t>(mesh_.numFaces, uint32_t(mesh_.faces.size()));
    for (uint32_t i = 0; i < faceCount; ++i) {
        const auto& c = mesh_.faces[i];
        if (c[0] >= n || c[1] >= n || c[2] >= n || c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            continue;  // a corner outside the mesh or a repeated corner makes no face
        Vertex& v0 = *vertices_[c[0]];
        Vertex& v1 = *vertices_[c[1]];
        Vertex& v2 = *vertices_[c[2]];
        const float area = TriangleArea(v0.position, v1.position, v2.position);
        // Tested before any pair is made, so a flat or NaN triangle leaves no pairs behind either.
        if (area == 0 || std::isnan(area))
            continue;
        // MakePair returns the existing pair for a shared edge, so two neighbouring triangles meet
        // in one pair with two faces.
        Pair& p01 = MakePair(v0, v1);
        Pair& p12 = MakePair(v1, v2);
        Pair& p20 = MakePair(v2, v0);
        MakeFace(&p01, &p12, &p20, i);
    }
    // Vertices merely close to each other pair too when a pair distance is given.
    if (pairDistance_ >= 0.0f)
        NearPairGrid(*this, pairDistance_, allNearPairs_ != 0).MakePairs();
    // Needs all faces and pairs in place, since flags and quadrics are gathered from them; pricing
    // in turn needs every vertex prepared.
    for (auto& v : vertices_) {
        v->UpdateBoundaryFlag();
        v->Prepare();
    }
    if (mesh_.HasFaceAttributes())
        pairTable_.ForEach([this](Pair& p) { MarkMaterialBoundary(p); });
    pairTable_.ForEach([this](Pair& p) {
        p.Evaluate();
        queue_.Insert(p);
    });
    // Costs computed from here on draw from a fixed random sequence. The generator is shared by
    // the whole process, so other callers of rand or srand shift it.
    std::srand(10);
}

// Compares the materials of the first two faces only. An edge with fewer faces is left to
// UpdateBoundaryFlag.
void VertexPairContractor::MarkMaterialBoundary(Pair& p)
{
    p.materialBoundary = false;
    if (p.faces.size() < 2)
        return;
    auto it = p.faces.begin();
    const uint32_t f0 = (*it)->meshFace, f1 = (*++it)->meshFace;
    if (f0 < mesh_.faceAttributes.size() && f1 < mesh_.faceAttributes.size() &&
        mesh_.faceAttributes[f0].material != mesh_.faceAttributes[f1].material) {
        p.materialBoundary = true;
        p.a->flags |= Vertex::kBoundary;
        p.b->flags |= Vertex::kBoundary;
    }
}

// The queue is emptied completely before anything is priced, so no entry is left carrying a cost
// from the earlier mode.
void VertexPairContractor::RebuildHeap()
{
    std::vector<Pair*> queued;
    queued.reserve(queue_.Size());
    while (Pair* p = queue_.TakeFirst())
        queued.push_back(p);
    // The emptied queue is the new one.
    for (Pair* p : queued) {
        p->Evaluate();
        queue_.Insert(*p);
    }
}

namespace {

// A face round a vertex lies in the sets of both its sides at that vertex: true for the second of
// them in the face's side order, so that a walk of the vertex's pairs looks at the face once.
bool SeenFromAnEarlierSide_(const ContractionFace& f, const Pair& side, const Vertex& v)
{
    for (const Pair* p : f.pairs) {
        if (p == &side)
            return false;
        if (p && (p->a == &v || p->b == &v))
            return true;
    }
    return false;
}

}  // namespace

// Returns true when the contraction is refused, and then also raises the pair's cost so that
// reinserting it sends it back behind the ordinary ones.
bool VertexPairContractor::CheckContraction(Pair& pair)
{
    Vertex& kept = pair.KeptVertex();
    Vertex& removed = pair.RemovedVertex();
    const bool upward = (mesh_.flags & (IMESH::kUpwardFaces | IMESH::kDataQuadrics)) != 0;
    // Each face that moves with the removed vertex (its faces less the pair's), once; whether any
    // of them folds does not depend on the order they are looked at in.
    for (const Pair* p : removed.pairs) {
        for (ContractionFace* f : p->faces) {
            if (pair.faces.count(f) || SeenFromAnEarlierSide_(*f, *p, removed))
                continue;
            const std::array<const Vertex*, 3> corners = {&f->Corner(0), &f->Corner(1), &f->Corner(2)};
            std::array<Vec3, 3> c = {corners[0]->position, corners[1]->position, corners[2]->position};
            const Vec3 before = ContractorFaceNormal_(c[0], c[1], c[2]);
            for (size_t k = 0; k < 3; ++k)
                if (corners[k] == &removed)
                    c[k] = kept.position;
            bool reject = TriangleArea(c[0], c[1], c[2]) < 1e-6f;
            if (!reject) {
                const Vec3 after = ContractorFaceNormal_(c[0], c[1], c[2]);
                // Negated comparisons also refuse NaN. Without an upward requirement the normal
                // may turn by almost 90 degrees, as a cosine of 0.001 is the limit.
                reject = upward ? !(after[2] > 0) : !(ContractorDot_(after, before) >= 0.001f);
            }
            if (reject) {
                pair.cost = kContractorRejected;
                return true;
            }
        }
    }
    return false;
}

// One step either puts a refused pair back or contracts one; false means the queue has run dry.
bool VertexPairContractor::Step()
{
    if (queue_.Empty()) {
        if (lastKept_) {
            recorder_->Record(*lastKept_, *lastKept_, {}, {});
            lastKept_ = nullptr;
        }
        return false;
    }
    Pair* pair = queue_.TakeFirst();
    // Limits refusals in a row so the loop must end. With three pairs queued, two can be put back;
    // when the third is taken, two remain and the count is 2, so it is contracted even if the
    // check fails.
    if (CheckContraction(*pair) && size_t(rejections_) < queue_.Size()) {
        queue_.Insert(*pair);
        ++rejections_;
        return true;
    }
    rejections_ = 0;
    if (pair->t != 0 && pair->t != 1)
        std::printf("Warning intermediate vertices not implemented yet.\n");

    // A copy, because the contraction changes both sets. Every pair around the two ends leaves the
    // queue first: some are about to be merged away and the rest get new costs.
    around_ = pair->a->pairs;
    around_.insert(pair->b->pairs.begin(), pair->b->pairs.end());
    for (Pair* p : around_)
        if (p != pair)
            queue_.Remove(*p);

    Vertex& kept = pair->Contract(*recorder_);
    ++contractions_;
    lastKept_ = &kept;
    if (kept.pairs.empty()) {
        recorder_->Record(kept, kept, {}, {});
        lastKept_ = nullptr;
    }
    for (Pair* p : kept.pairs) {
        // A pair without faces where one end has no other pair is priced at zero; this has to
        // precede the insertion, which copies the cost.
        if (p->faces.empty() && (p->a->pairs.size() < 2 || p->b->pairs.size() < 2))
            p->cost = 0;
        queue_.Insert(*p);
    }
    if (progress_) {
        // Resetting to 0 and then counting up leaves 1, so with an interval of 100 the next call
        // comes 100 contractions later. Refused steps return earlier and are not counted.
        if (progressCounter_ % progressInterval_ == 0) {
            progress_(int32_t(queue_.Size()));
            progressCounter_ = 0;
        }
        ++progressCounter_;
    }
    return true;
}

int32_t VertexPairContractor::Run()
{
    while (Step()) {
    }
    recorder_->Finish();
    return 1;
}

// ===================================================================== QEVertexPairContractor

void QEVertexPairContractor::Init(const MRMOptions* options)
{
    // One entry per material, and for any material a face names beyond the list.
    size_t materials = mesh_.numMaterials;
    if (mesh_.HasFaceAttributes())
        for (const IMeshFaceAttributes& a : mesh_.faceAttributes)
            if (a.material >= 0)
                materials = std::max(materials, size_t(a.material) + 1);
    // At least one entry, so the fallback material 0 has a place. Sized before the base Init,
    // which prices pairs and may already index these arrays if area mode is due at once.
    areaBefore_.assign(std::max<size_t>(materials, 1), 0.0f);
    areaAfter_.assign(areaBefore_.size(), 0.0f);
    VertexPairContractor::Init(options);
}

uint32_t QEVertexPairContractor::MaterialOf(uint32_t meshFace) const
{
    if (!mesh_.HasFaceAttributes() || meshFace >= mesh_.faceAttributes.size())
        return 0;
    // A negative material turns into a huge unsigned value, -1 into 4294967295, and so falls back
    // to 0.
    const uint32_t m = uint32_t(mesh_.faceAttributes[meshFace].material);
    return m < areaBefore_.size() ? m : 0;
}

void QEVertexPairContractor::EnterAreaModeWhenDue()
{
    if (areaMode_ || contractions_ != areaModeAt_)
        return;
    // Set before the rebuild, so the re-pricing already uses area mode and does not trigger
    // another rebuild.
    areaMode_ = true;
    RebuildHeap();
}

// The store owns the pairs and keeps merged ones too, so raw pointers to them stay valid.
Pair& QEVertexPairContractor::MakePair(Vertex& a, Vertex& b)
{
    if (Pair* existing = pairTable_.Find(a, b))
        return *existing;
    pairStore_.push_back(std::make_unique<QEPair>(NextSerial_(), a, b, *this));
    pairTable_.Enter(*pairStore_.back());
    return *pairStore_.back();
}

ContractionFace& QEVertexPairContractor::MakeFace(Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace)
{
    faces_.push_back(std::make_unique<QEFace>(NextSerial_(), p01, p12, p20, meshFace));
    return *faces_.back();
}

// Together with MakePair and MakeFace this fixes the concrete types that the downcasts in the
// pricing code depend on.
std::unique_ptr<Vertex> QEVertexPairContractor::MakeVertex()
{
    return std::make_unique<QEVertex>(mesh_);
}

}  // namespace yqk
