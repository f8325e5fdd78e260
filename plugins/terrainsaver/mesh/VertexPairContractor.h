// Simplifies a plain mesh completely, one vertex pair at a time, always keeping one of the two
// vertices where it stands, until every connected piece has shrunk to one vertex. The cheapest pair
// goes first; the quadric-error contractor prices pairs by the squared distances to the planes of
// the faces around them. Every contraction is handed to the contraction recorder.
#pragma once

#include "plugins/terrainsaver/mesh/IMesh.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace yqk {

class ContractionRecorder;
struct Pair;
struct ContractionFace;
struct Vertex;

// Sets of contractor objects keep their creation order, so runs repeat exactly.
struct CreationOrder {
    template <class T>
    bool operator()(const T* a, const T* b) const
    {
        return a->serial < b->serial;
    }
};

// A set of contractor objects in creation order, kept as a sorted vector: the sets are small (a
// vertex's pairs, a pair's faces), and a vector walks and changes faster than a tree of nodes.
template <class T>
class CreationOrderSet {
public:
    using value_type = T*;
    using const_iterator = typename std::vector<T*>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    size_t count(const T* x) const
    {
        const auto at = LowerBound_(x);
        return at != items_.end() && *at == x ? 1 : 0;
    }
    bool insert(T* x)
    {
        const auto at = LowerBound_(x);
        if (at != items_.end() && *at == x)
            return false;
        items_.insert(at, x);
        return true;
    }
    // The range is in creation order (another set's entries).
    template <class It>
    void insert(It first, It last)
    {
        MergeSorted_(first, last);
    }
    size_t erase(const T* x)
    {
        const auto at = LowerBound_(x);
        if (at == items_.end() || *at != x)
            return 0;
        items_.erase(at);
        return 1;
    }
    // Moves the entries of `other` that this set lacks into it; those it has stay in `other`.
    void merge(CreationOrderSet& other)
    {
        std::vector<T*> common;
        for (T* x : other.items_)
            if (count(x))
                common.push_back(x);
        MergeSorted_(other.items_.begin(), other.items_.end());
        other.items_ = std::move(common);
    }
    void reserve(size_t n) { items_.reserve(n); }

private:
    typename std::vector<T*>::iterator LowerBound_(const T* x)
    {
        return std::lower_bound(items_.begin(), items_.end(), x, CreationOrder());
    }
    const_iterator LowerBound_(const T* x) const
    {
        return std::lower_bound(items_.begin(), items_.end(), x, CreationOrder());
    }

    // Merges the sorted run [first, last) in place from the back, leaving out the entries held
    // already.
    template <class It>
    void MergeSorted_(It first, It last)
    {
        const size_t held = items_.size();
        size_t added = 0;
        for (auto [x, mine] = std::pair{first, items_.cbegin()}; x != last; ++x) {
            while (mine != items_.cend() && CreationOrder()(*mine, *x))
                ++mine;
            if (mine == items_.cend() || *mine != *x)
                ++added;
        }
        if (added == 0)
            return;
        items_.resize(held + added);
        auto out = items_.end();
        auto mine = items_.begin() + std::ptrdiff_t(held);
        for (It x = last; x != first;) {
            T* next = *std::prev(x);
            if (mine != items_.begin() && CreationOrder()(next, *std::prev(mine))) {
                *--out = *--mine;
                continue;
            }
            --x;
            if (mine == items_.begin() || *std::prev(mine) != next)
                *--out = next;
        }
    }

    std::vector<T*> items_;
};
using PairSet = CreationOrderSet<Pair>;
using FaceSet = CreationOrderSet<ContractionFace>;
using Quadric = std::array<float, 16>;  // symmetric 4x4, row by row
using Vec4 = std::array<float, 4>;

void ClearQuadric(Quadric& q);
void AddQuadric(Quadric& into, const Quadric& q);
void ScaleQuadric(Quadric& q, float factor);
// Element j = sum over i of v[i] x Q[i][j].
Vec4 RowTimesQuadric(const Vec4& v, const Quadric& q);
float Dot4(const Vec4& a, const Vec4& b);
float Distance3(const std::array<float, 3>& a, const std::array<float, 3>& b);

struct Vertex {
    static constexpr uint32_t kBoundary = 1;
    static constexpr uint32_t kFixed = 2;

    virtual ~Vertex() = default;
    virtual void Prepare() = 0;
    virtual void Absorb(Vertex& removed) = 0;

    void UpdateBoundaryFlag();
    void CollectFaces(FaceSet& out) const;
    // The faces of its pairs in creation order, each once (what CollectFaces into an empty set
    // gives), into out.
    void CollectFacesInOrder(std::vector<ContractionFace*>& out) const;
    void TransferPairs(Vertex& kept);
    void MergeDuplicatePairs();

    uint64_t serial = 0;
    uint32_t flags = 0;
    PairSet pairs;
    uint32_t index = 66666666;
    std::array<float, 3> position = {0, 0, 0};
};

struct Pair {
    Pair(uint64_t serial, Vertex& a, Vertex& b);
    virtual ~Pair() = default;
    virtual Vertex& Contract(ContractionRecorder& recorder);
    virtual void ComputeCost() = 0;
    virtual void Evaluate() = 0;

    void Detach();
    void ReplaceVertex(Vertex& oldVertex, Vertex& newVertex);
    void AbsorbFaces(Pair& duplicate);
    Vertex& KeptVertex() const { return t == 0 ? *a : *b; }
    Vertex& RemovedVertex() const { return t == 0 ? *b : *a; }
    Vertex& Other(const Vertex& v) const { return &v == a ? *b : *a; }

    uint64_t serial = 0;
    bool queued = false;
    size_t place = 0;  // its entry in the queue while queued
    Vertex* a = nullptr;
    Vertex* b = nullptr;
    float t = 0;  // 0 keeps A, 1 keeps B
    float cost = 0;
    bool materialBoundary = false;
    FaceSet faces;
};

struct ContractionFace {
    ContractionFace(uint64_t serial, Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace);
    virtual ~ContractionFace() = default;

    void Unlink();
    // Corner k: the vertex shared by the pairs on either side of it.
    Vertex& Corner(int k) const;
    int CornerOf(const Vertex& v) const;

    uint64_t serial = 0;
    std::array<Pair*, 3> pairs = {nullptr, nullptr, nullptr};  // corners 0-1, 1-2, 2-0
    uint32_t meshFace = 0;
    bool alive = true;
};

// True when `second` directly follows `first` in the face's corner order (0-1, 1-2, 2-0).
bool IsCornerSequence(const ContractionFace& face, const Vertex& first, const Vertex& second);

// The queue: ascending cost, equal costs in insertion order (a pair queued again goes after the
// others of its cost). A binary heap ordered by cost and then by the insertion's number.
class PairHeap {
public:
    void Insert(Pair& pair);
    void Remove(Pair& pair);
    Pair* TakeFirst();
    size_t Size() const { return heap_.size(); }
    bool Empty() const { return heap_.empty(); }

private:
    struct Entry {
        float cost;
        uint64_t order;
        Pair* pair;
    };
    static bool Before_(const Entry& x, const Entry& y)
    {
        return x.cost < y.cost || (!(y.cost < x.cost) && x.order < y.order);
    }
    void Place_(size_t at, const Entry& e);
    void SiftUp_(size_t at, Entry e);
    void SiftDown_(size_t at, Entry e);
    void RemoveAt_(size_t at);

    std::vector<Entry> heap_;
    uint64_t inserted_ = 0;
};

// One set of pairs per mesh vertex; a pair lives in the set of its end with the smaller index.
class PairTable {
public:
    explicit PairTable(size_t vertexCount) : sets_(vertexCount) {}
    void Enter(Pair& pair);
    // The pair of the two vertices, in either orientation, or null.
    Pair* Find(const Vertex& a, const Vertex& b) const;
    // Every pair, set by set in vertex order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const PairSet& set : sets_)
            for (Pair* p : set)
                f(*p);
    }

private:
    std::vector<PairSet> sets_;
};

struct MRMOptions {
    static constexpr int32_t kPairDistance = 0x1;
    static constexpr int32_t kAllNearPairs = 0x2;
    static constexpr int32_t kProgress = 0x4;
    static constexpr int32_t kProgressInterval = 0x8;
    static constexpr int32_t kFixed = 0x10;
    static constexpr int32_t kAreaModeAt = 0x40;

    int32_t size = 44;
    int32_t mask = 0;
    float pairDistance = -1.0f;
    int32_t allNearPairs = 0;
    void (*progress)(int32_t pairsLeft) = nullptr;
    int32_t progressInterval = 1000;
    int32_t fixedCount = 0;
    const int32_t* fixedVertices = nullptr;
    int32_t reserved[2] = {0, 0};
    int32_t areaModeAt = -1;
};

class VertexPairContractor {
public:
    explicit VertexPairContractor(const IMESH& mesh);
    virtual ~VertexPairContractor();
    VertexPairContractor(const VertexPairContractor&) = delete;
    VertexPairContractor& operator=(const VertexPairContractor&) = delete;

    virtual void Init(const MRMOptions* options);
    virtual Pair& MakePair(Vertex& a, Vertex& b) = 0;
    virtual ContractionFace& MakeFace(Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace) = 0;
    virtual std::unique_ptr<Vertex> MakeVertex() = 0;

    bool Step();
    int32_t Run();
    // True when the pair must not be contracted now (it would fold a face).
    bool CheckContraction(Pair& pair);
    // Takes every queued pair out in order, re-prices it and builds the queue anew.
    void RebuildHeap();
    // A pair whose first two faces differ in material marks both its vertices as boundary.
    void MarkMaterialBoundary(Pair& pair);

    ContractionRecorder& Recorder() { return *recorder_; }
    // The caller takes over the recorder and deletes it after the contractor.
    std::unique_ptr<ContractionRecorder> ReleaseRecorder() { return std::move(ownedRecorder_); }
    const IMESH& Mesh() const { return mesh_; }
    const std::vector<std::unique_ptr<Vertex>>& Vertices() const { return vertices_; }
    int32_t Contractions() const { return contractions_; }

protected:
    uint64_t NextSerial_() { return ++serial_; }

    std::unique_ptr<ContractionRecorder> ownedRecorder_;
    ContractionRecorder* recorder_ = nullptr;
    float pairDistance_ = -1.0f;
    int32_t allNearPairs_ = 0;
    void (*progress_)(int32_t) = nullptr;
    int32_t progressInterval_ = 1000;
    std::vector<int32_t> fixed_;
    PairHeap queue_;
    const IMESH& mesh_;
    PairTable pairTable_;
    std::vector<std::unique_ptr<Pair>> pairStore_;
    std::vector<std::unique_ptr<Vertex>> vertices_;
    std::vector<std::unique_ptr<ContractionFace>> faces_;
    int32_t areaModeAt_ = -1;
    int32_t contractions_ = 0;

private:
    uint64_t serial_ = 0;
    int32_t rejections_ = 0;
    int32_t progressCounter_ = 0;
    Vertex* lastKept_ = nullptr;
    PairSet around_;  // the pairs round the pair being contracted
};

// The quadric-error cost model. From `areaModeAt` contractions on, pairs are priced by how much
// each material's area would change as well.
class QEVertexPairContractor : public VertexPairContractor {
public:
    explicit QEVertexPairContractor(const IMESH& mesh) : VertexPairContractor(mesh) {}

    void Init(const MRMOptions* options) override;
    Pair& MakePair(Vertex& a, Vertex& b) override;
    ContractionFace& MakeFace(Pair* p01, Pair* p12, Pair* p20, uint32_t meshFace) override;
    std::unique_ptr<Vertex> MakeVertex() override;

    bool AreaMode() const { return areaMode_; }
    // Switches the area mode on (re-pricing the queue) once the contraction count reaches it.
    void EnterAreaModeWhenDue();
    // Q(A) + Q(B) of the pair being priced.
    Quadric& Scratch() { return scratch_; }
    std::vector<float>& AreaBefore() { return areaBefore_; }
    std::vector<float>& AreaAfter() { return areaAfter_; }
    // The material of a mesh face, 0 without face attributes or for a value out of range.
    uint32_t MaterialOf(uint32_t meshFace) const;

private:
    Quadric scratch_{};
    bool areaMode_ = false;
    std::vector<float> areaBefore_;
    std::vector<float> areaAfter_;
};

float TriangleArea(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c);
std::array<float, 4> PlaneOfTriangle(const std::array<float, 3>& a, const std::array<float, 3>& b,
    const std::array<float, 3>& c);

}  // namespace yqk
