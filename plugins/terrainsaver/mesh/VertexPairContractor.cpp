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

constexpr float kContractorRejected = 8.5070587e37f;
constexpr float kContractorFixed = 1.7014117e38f;

Vec3 ContractorSub_(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 ContractorCross_(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float ContractorDot_(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 ContractorUnit_(const Vec3& v)
{
    const float l = std::sqrt(ContractorDot_(v, v));
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// unit(unit(c1 - c0) x unit(c2 - c0))
Vec3 ContractorFaceNormal_(const Vec3& c0, const Vec3& c1, const Vec3& c2)
{
    return ContractorUnit_(ContractorCross_(ContractorUnit_(ContractorSub_(c1, c0)), ContractorUnit_(ContractorSub_(c2, c0))));
}

void AddPlaneQuadric_(Quadric& q, const std::array<float, 4>& p, float scale)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            q[size_t(i * 4 + j)] += p[size_t(i)] * p[size_t(j)] * scale;
}

float QuadricError_(const Quadric& q, const std::array<float, 4>& v)
{
    float e = 0;
    for (int j = 0; j < 4; ++j) {
        float row = 0;
        for (int i = 0; i < 4; ++i)
            row += v[size_t(i)] * q[size_t(i * 4 + j)];
        e += row * v[size_t(j)];
    }
    return std::fabs(e);
}

struct QEFace : ContractionFace {
    using ContractionFace::ContractionFace;
    // Plane and its quadric, computed once when a corner vertex is first prepared.
    bool planeDone = false;
    Quadric quadric{};

    const Quadric& PlaneQuadric()
    {
        if (!planeDone) {
            const Vec3 c0 = Corner(0).position, c1 = Corner(1).position, c2 = Corner(2).position;
            quadric = {};
            AddPlaneQuadric_(quadric, PlaneOfTriangle(c0, c1, c2), 1.0f);
            planeDone = true;
        }
        return quadric;
    }
};

struct QEVertex : Vertex {
    explicit QEVertex(const IMESH& mesh) : mesh_(mesh) {}

    void Prepare() override;
    void Absorb(Vertex& removed) override;

    Quadric quadric{};
    std::array<float, 4> errorPosition = {0, 0, 0, 1};

private:
    const IMESH& mesh_;
};

struct QEPair : Pair {
    using Pair::Pair;
    void ComputeCost() override;
    void Evaluate() override { ComputeCost(); }
};

// The plane through the pair's open edge, perpendicular to its face, weighted 3.
Quadric BoundaryQuadric_(const Pair& pair)
{
    Quadric q{};
    ContractionFace* face = *pair.faces.begin();
    const std::array<float, 4> plane =
        PlaneOfTriangle(face->Corner(0).position, face->Corner(1).position, face->Corner(2).position);
    const Vec3 n = ContractorUnit_({plane[0], plane[1], plane[2]});
    const int ka = face->CornerOf(*pair.a);
    const bool bFollowsA = ka >= 0 && &face->Corner((ka + 1) % 3) == pair.b;
    const Vec3 e = ContractorUnit_(bFollowsA ? ContractorSub_(pair.a->position, pair.b->position)
                                             : ContractorSub_(pair.b->position, pair.a->position));
    const Vec3 p = ContractorCross_(n, e);
    AddPlaneQuadric_(q, {p[0], p[1], p[2], -ContractorDot_(p, pair.a->position)}, 3.0f);
    return q;
}

void QEVertex::Prepare()
{
    quadric = {};
    const bool fromData = (mesh_.flags & IMESH::kDataQuadrics) != 0;
    const float* data = nullptr;
    if (fromData && mesh_.vertexData.elementSize >= 16 && index < mesh_.vertexData.count &&
        mesh_.vertexData.data.size() >= size_t(mesh_.vertexData.count) * mesh_.vertexData.elementSize)
        data = reinterpret_cast<const float*>(mesh_.vertexData.data.data() + size_t(index) * mesh_.vertexData.elementSize);
    if (fromData) {
        if (data)
            AddPlaneQuadric_(quadric, {data[0], data[1], data[2], -(data[0] * data[0] + data[1] * data[1] + data[2] * data[2])}, 1.0f);
    } else {
        FaceSet around;
        CollectFaces(around);
        for (ContractionFace* f : around) {
            const Quadric& fq = static_cast<QEFace*>(f)->PlaneQuadric();
            for (size_t i = 0; i < 16; ++i)
                quadric[i] += fq[i];
        }
        if (!around.empty())
            for (Pair* p : pairs)
                if (p->faces.size() == 1 || (p->materialBoundary && !p->faces.empty())) {
                    const Quadric bq = BoundaryQuadric_(*p);
                    for (size_t i = 0; i < 16; ++i)
                        quadric[i] += bq[i];
                }
    }
    const Vec3 at = data ? Vec3{data[0], data[1], data[2]} : position;
    errorPosition = {at[0], at[1], at[2], 1};
}

void QEVertex::Absorb(Vertex& removed)
{
    const Quadric& rq = static_cast<QEVertex&>(removed).quadric;
    for (size_t i = 0; i < 16; ++i)
        quadric[i] += rq[i];
    for (Pair* p : pairs)
        p->ComputeCost();
}

void QEPair::ComputeCost()
{
    const QEVertex& va = static_cast<const QEVertex&>(*a);
    const QEVertex& vb = static_cast<const QEVertex&>(*b);
    Quadric sum = va.quadric;
    for (size_t i = 0; i < 16; ++i)
        sum[i] += vb.quadric[i];
    float errA = QuadricError_(sum, va.errorPosition);
    float errB = QuadricError_(sum, vb.errorPosition);
    if (a->flags & Vertex::kFixed)
        errB = kContractorFixed;
    if (b->flags & Vertex::kFixed)
        errA = kContractorFixed;
    const bool boundaryA = (a->flags & Vertex::kBoundary) != 0, boundaryB = (b->flags & Vertex::kBoundary) != 0;
    bool keepB = errB <= errA;
    if (boundaryA != boundaryB)
        keepB = boundaryB;
    t = keepB ? 1.0f : 0.0f;
    cost = keepB ? errB : errA;
    cost += float(std::rand()) * 1e-12f / 32767.0f;
}

}  // namespace

// ===================================================================== geometry

float TriangleArea(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 n = ContractorCross_(ContractorSub_(b, a), ContractorSub_(c, a));
    return 0.5f * std::sqrt(ContractorDot_(n, n));
}

std::array<float, 4> PlaneOfTriangle(const Vec3& c0, const Vec3& c1, const Vec3& c2)
{
    const Vec3 n = ContractorUnit_(ContractorCross_(ContractorSub_(c1, c0), ContractorSub_(c2, c0)));
    return {n[0], n[1], n[2], -ContractorDot_(n, c1)};
}

// ===================================================================== Vertex, Pair, face

void Vertex::UpdateBoundaryFlag()
{
    flags &= ~kBoundary;
    for (const Pair* p : pairs)
        if (p->faces.size() == 1)
            flags |= kBoundary;
}

void Vertex::CollectFaces(FaceSet& out) const
{
    for (const Pair* p : pairs)
        out.insert(p->faces.begin(), p->faces.end());
}

void Vertex::TransferPairs(Vertex& kept)
{
    const PairSet moving = pairs;
    for (Pair* p : moving) {
        p->ReplaceVertex(*this, kept);
        kept.pairs.insert(p);
    }
    pairs.clear();
    kept.MergeDuplicatePairs();
}

void Vertex::MergeDuplicatePairs()
{
    std::map<Vertex*, std::vector<Pair*>, CreationOrder> byNeighbour;
    for (Pair* p : pairs)
        byNeighbour[&p->Other(*this)].push_back(p);
    pairs.clear();
    for (auto& [neighbour, group] : byNeighbour) {
        Pair* staying = group.front();
        for (size_t i = 1; i < group.size(); ++i) {
            staying->AbsorbFaces(*group[i]);
            group[i]->Detach();
        }
        pairs.insert(staying);
    }
}

Pair::Pair(uint64_t serial_, Vertex& a_, Vertex& b_) : serial(serial_), a(&a_), b(&b_)
{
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
    recorder.Record(kept, removed, faces, moved);
    Detach();
    const FaceSet own = faces;
    for (ContractionFace* f : own)
        f->Unlink();
    removed.TransferPairs(kept);
    kept.Absorb(removed);
    return kept;
}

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
        for (Pair*& slot : f->pairs)
            if (slot == &duplicate)
                slot = this;
        faces.insert(f);
    }
    duplicate.faces.clear();
}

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
    if (pair.queued)
        Remove(pair);
    pair.place = queue_.insert({pair.cost, &pair});
    pair.queued = true;
}

void PairHeap::Remove(Pair& pair)
{
    if (!pair.queued)
        return;
    queue_.erase(pair.place);
    pair.queued = false;
}

Pair* PairHeap::TakeFirst()
{
    if (queue_.empty())
        return nullptr;
    Pair* p = queue_.begin()->second;
    queue_.erase(queue_.begin());
    p->queued = false;
    return p;
}

// ===================================================================== VertexPairContractor

VertexPairContractor::VertexPairContractor(const IMESH& mesh)
    : ownedRecorder_(std::make_unique<ContractionRecorder>(mesh)), recorder_(ownedRecorder_.get()), mesh_(mesh),
      pairTable_(mesh.numVertices)
{
}

VertexPairContractor::~VertexPairContractor() = default;

Pair* VertexPairContractor::FindPair_(Vertex& a, Vertex& b) const
{
    const Vertex& low = a.index < b.index ? a : b;
    const Vertex& high = a.index < b.index ? b : a;
    for (Pair* p : pairTable_[low.index])
        if (&p->Other(low) == &high)
            return p;
    return nullptr;
}

void VertexPairContractor::EnterPair_(Pair& pair)
{
    pairTable_[std::min(pair.a->index, pair.b->index)].insert(&pair);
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
        if (mask & MRMOptions::kProgressInterval)
            progressInterval_ = std::max(1, options->progressInterval);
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
        if (area == 0 || std::isnan(area))
            continue;
        Pair& p01 = MakePair(v0, v1);
        Pair& p12 = MakePair(v1, v2);
        Pair& p20 = MakePair(v2, v0);
        MakeFace(&p01, &p12, &p20, i);
    }
    // Vertices merely close to each other pair too when a pair distance is given.
    if (pairDistance_ >= 0.0f)
        (void)NearPairGrid(*this, pairDistance_, allNearPairs_ != 0).MakePairs();
    for (auto& v : vertices_) {
        v->UpdateBoundaryFlag();
        v->Prepare();
    }
    if (mesh_.HasFaceAttributes())
        for (PairSet& set : pairTable_)
            for (Pair* p : set) {
                p->materialBoundary = false;
                if (p->faces.size() >= 2) {
                    auto it = p->faces.begin();
                    const uint32_t f0 = (*it)->meshFace, f1 = (*++it)->meshFace;
                    if (f0 < mesh_.faceAttributes.size() && f1 < mesh_.faceAttributes.size() &&
                        mesh_.faceAttributes[f0].material != mesh_.faceAttributes[f1].material) {
                        p->materialBoundary = true;
                        p->a->flags |= Vertex::kBoundary;
                        p->b->flags |= Vertex::kBoundary;
                    }
                }
            }
    for (PairSet& set : pairTable_)
        for (Pair* p : set) {
            p->Evaluate();
            queue_.Insert(*p);
        }
    std::srand(10);
}

bool VertexPairContractor::CheckContraction(Pair& pair)
{
    Vertex& kept = pair.KeptVertex();
    Vertex& removed = pair.RemovedVertex();
    FaceSet moved;
    removed.CollectFaces(moved);
    for (ContractionFace* f : pair.faces)
        moved.erase(f);
    const bool upward = (mesh_.flags & (IMESH::kUpwardFaces | IMESH::kDataQuadrics)) != 0;
    for (ContractionFace* f : moved) {
        std::array<Vec3, 3> c = {f->Corner(0).position, f->Corner(1).position, f->Corner(2).position};
        const Vec3 before = ContractorFaceNormal_(c[0], c[1], c[2]);
        c[size_t(f->CornerOf(removed))] = kept.position;
        bool reject = TriangleArea(c[0], c[1], c[2]) < 1e-6f;
        if (!reject) {
            const Vec3 after = ContractorFaceNormal_(c[0], c[1], c[2]);
            reject = upward ? !(after[2] > 0) : !(ContractorDot_(after, before) >= 0.001f);
        }
        if (reject) {
            pair.cost = kContractorRejected;
            return true;
        }
    }
    return false;
}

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
    if (CheckContraction(*pair) && size_t(rejections_) < queue_.Size()) {
        queue_.Insert(*pair);
        ++rejections_;
        return true;
    }
    rejections_ = 0;
    if (pair->t != 0 && pair->t != 1)
        std::printf("Warning intermediate vertices not implemented yet.\n");

    PairSet around = pair->a->pairs;
    around.insert(pair->b->pairs.begin(), pair->b->pairs.end());
    for (Pair* p : around)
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
        if (p->faces.empty() && (p->a->pairs.size() < 2 || p->b->pairs.size() < 2))
            p->cost = 0;
        queue_.Insert(*p);
    }
    if (progress_) {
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

Pair& QEVertexPairContractor::MakePair(Vertex& a, Vertex& b)
{
    if (Pair* existing = FindPair_(a, b))
        return *existing;
    pairStore_.push_back(std::make_unique<QEPair>(NextSerial_(), a, b));
    EnterPair_(*pairStore_.back());
    return *pairStore_.back();
}

ContractionFace& QEVertexPairContractor::MakeFace(Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace)
{
    faces_.push_back(std::make_unique<QEFace>(NextSerial_(), p01, p12, p20, meshFace));
    return *faces_.back();
}

std::unique_ptr<Vertex> QEVertexPairContractor::MakeVertex()
{
    return std::make_unique<QEVertex>(mesh_);
}

}  // namespace yqk
