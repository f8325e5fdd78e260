#include "quarn/pluginhost/PlugInTriangleLookUps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "quarn/geometry/3dTriangleMesh.h"

namespace {

// The two steps of UnitNormalOnFace: the plug-in's normal at unit length where it has a length,
// and whether it points away from the face's outer side.
C3dVector UnitNormalOf(const float* p)
{
    C3dVector n{double(p[0]), double(p[1]), double(p[2])};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0)
        n = C3dVector(n.x / length, n.y / length, n.z / length);
    return n;
}

bool NormalFacesAway(const C3dVector& n, const C3dVector& faceNormal)
{
    return n.x * faceNormal.x + n.y * faceNormal.y + n.z * faceNormal.z < 0.0;
}

// A mesh's look-ups go to the thread from this many faces on: a smaller mesh's take less
// than handing them over.
constexpr uint32_t kQueuedLeastFaces = 16384;
// The look-ups of one loan in each table (a triangle's normals, or its texture coordinates,
// each: the room reserved is three elements each), and how many the importing thread writes
// before it hands them over.
constexpr uint32_t kLoanEntries = 2048;
constexpr uint32_t kHandOver = 64;
// The tables whose look-ups go to the thread.
constexpr uint8_t kLentKinds = C3dTriangleMesh::kLentNormals | C3dTriangleMesh::kLentUVs;
// Waits of the thread for more work before it sleeps.
constexpr uint32_t kIdleSpins = 4096;

// One triangle's look-ups of one kind: its normals (with the face's normal, which turns them)
// or its texture coordinates.
struct STriangleLookUp {
    float value[3][3];
    C3dVector faceNormal;
    int32_t triangle;
    uint8_t kind;     // C3dTriangleMesh::kLentNormals or kLentUVs
    uint8_t corners;  // bit k: corner k has a value
    bool answered;
    int32_t index[3];
};

void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The look-ups of one kind (one table) and the thread that makes them: a ring of entries the
// importing thread writes and hands over in order, which the thread answers in order.
class CLookUpLane {
public:
    bool Start();
    void Stop();
    // The next entry to write; Added hands it over with the others every kHandOver.
    STriangleLookUp& Next() { return ring_[queued_ % kLoanEntries]; }
    void Added(C3dTriangleMesh* mesh)
    {
        if (++queued_ - handed_ >= kHandOver)
            HandOver(mesh);
    }
    uint32_t Loaned() const { return queued_ - loanStart_; }
    // Every entry handed over answered; then lost tells whether the thread lost an element (and
    // left the entries from there on unanswered).
    void Finish(C3dTriangleMesh* mesh, bool& lost);
    template <class Each>
    void ForEachOfLoan(Each&& each)
    {
        for (uint32_t i = loanStart_; i != queued_; ++i)
            each(ring_[i % kLoanEntries]);
        loanStart_ = queued_;
    }

private:
    void HandOver(C3dTriangleMesh* mesh);
    void Run();

    // The importing thread's.
    std::unique_ptr<STriangleLookUp[]> ring_;
    uint32_t loanStart_ = 0, queued_ = 0, handed_ = 0;
    std::thread thread_;
    // Shared: the entries handed over and answered (counts since the start), the lent mesh as
    // of the last hand-over, a lost element, the thread's sleep and end.
    std::atomic<uint32_t> head_{0}, done_{0};
    std::atomic<C3dTriangleMesh*> lent_{nullptr};
    std::atomic<bool> lost_{false}, sleeping_{false}, stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The look-ups of one triangle, in the order of the mesh's own; false when the locator lost an
// element (the rest is left to the importing thread).
bool AnswerLookUp(C3dTriangleMesh& mesh, STriangleLookUp& e)
{
    SLocatorQuery queries[3];
    if (e.kind == C3dTriangleMesh::kLentUVs) {
        for (int k = 0; k < 3; ++k)
            if (e.corners & (1u << k))
                mesh.PrefetchLentUV(e.value[k], queries[k]);
        for (int k = 0; k < 3; ++k)
            if ((e.corners & (1u << k)) && !mesh.FindOrAddLentUV(e.value[k], e.index[k], queries[k]))
                return false;
        e.answered = true;
        return true;
    }
    C3dVector normals[3];
    for (int k = 0; k < 3; ++k) {
        if (e.corners & (1u << k)) {
            normals[k] = UnitNormalOnFace(e.value[k], e.faceNormal);
            mesh.PrefetchLentNormal(normals[k], queries[k]);
        }
    }
    for (int k = 0; k < 3; ++k)
        if ((e.corners & (1u << k)) && !mesh.FindOrAddLentNormal(normals[k], e.index[k], queries[k]))
            return false;  // the element is in the table and answered; the rest is left
    e.answered = true;
    return true;
}

// What the thread left: the look-ups after a lost element, as the mesh's own would be made.
void AnswerLeftLookUp(C3dTriangleMesh& mesh, STriangleLookUp& e)
{
    // The corners the thread answered before it lost the element keep their answers; the rest
    // are looked up as the mesh's service would (its locators made again at a new triangle).
    const bool partly = e.index[0] != -2 || e.index[1] != -2 || e.index[2] != -2;
    if (!partly && !mesh.LocatorsActive())
        mesh.BuildLocators(true);
    for (int k = 0; k < 3; ++k) {
        if (!(e.corners & (1u << k)) || e.index[k] != -2)
            continue;
        int32_t index = -1;
        const bool found = e.kind == C3dTriangleMesh::kLentUVs
                               ? mesh.FindOrAddUV(e.value[k], index)
                               : mesh.FindOrAddNormal(UnitNormalOnFace(e.value[k], e.faceNormal), index);
        if (!found)
            index = -1;  // no memory: the corner stays without it
        e.index[k] = index;
    }
    e.answered = true;
}

bool CLookUpLane::Start()
{
    if (thread_.joinable())
        return true;
    if (!ring_)
        ring_.reset(new (std::nothrow) STriangleLookUp[kLoanEntries]);
    if (!ring_)
        return false;
    stop_.store(false);
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void CLookUpLane::HandOver(C3dTriangleMesh* mesh)
{
    if (handed_ == queued_)
        return;
    handed_ = queued_;
    lent_.store(mesh, std::memory_order_relaxed);
    head_.store(handed_);
    if (sleeping_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_one();
    }
}

void CLookUpLane::Finish(C3dTriangleMesh* mesh, bool& lost)
{
    HandOver(mesh);
    for (uint32_t spins = 0; done_.load(std::memory_order_acquire) != queued_; ++spins) {
        if (spins < 1u << 16)
            SpinPause();
        else
            std::this_thread::yield();
    }
    lost = lost_.exchange(false, std::memory_order_acquire) || lost;
}

void CLookUpLane::Run()
{
    uint32_t done = done_.load();
    bool lost = false;
    for (;;) {
        uint32_t head = head_.load(std::memory_order_acquire);
        for (uint32_t spins = 0; head == done; ++spins) {
            if (stop_.load())
                return;
            if (spins < kIdleSpins) {
                SpinPause();
            } else {
                std::unique_lock<std::mutex> lock(mutex_);
                sleeping_.store(true);
                wake_.wait(lock, [&] { return head_.load() != done || stop_.load(); });
                sleeping_.store(false);
                spins = 0;
            }
            head = head_.load(std::memory_order_acquire);
        }
        C3dTriangleMesh* mesh = lent_.load(std::memory_order_relaxed);
        // A new loan starts from what the importing thread finished.
        if (lost && !lost_.load(std::memory_order_relaxed))
            lost = false;
        for (; done != head; ++done) {
            STriangleLookUp& e = ring_[done % kLoanEntries];
            if (lost)
                continue;
            if (!AnswerLookUp(*mesh, e)) {
                lost = true;
                lost_.store(true, std::memory_order_relaxed);
            }
        }
        done_.store(done, std::memory_order_release);
    }
}

void CLookUpLane::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
        wake_.notify_one();
    }
    thread_.join();
}

// The normals a small mesh of an import gets a triangle at a time, kept until anything else
// reads or changes the mesh (or another mesh's normals come) and then looked up together. A mesh
// that had no normals then gets the table the look-ups one at a time would give: where no two
// different normals lie within ten times the locators' tolerance of each other in every
// coordinate, each look-up finds exactly the normals with the same bits, so the table is the
// distinct normals in the order of their first use, found by their bits alone. Otherwise (or for
// a normal that is not finite) each is looked up in call order as the call would have.
// The mesh holds them as a loan of its normals, which anything that reads or changes them ends.
class CDeferredNormals final : public CMeshLookUpsLender {
public:
    bool Defer(C3dTriangleMesh& mesh, int32_t triangle, uint8_t corners, const float* const (&values)[3],
               const C3dVector& faceNormal);
    void Flush()
    {
        if (mesh_)
            mesh_->EndLookUpsLoan();
    }
    void ReturnLookUps(C3dTriangleMesh& mesh) override;

private:
    struct SEntry {
        float value[3][3];
        C3dVector faceNormal;
        int32_t triangle;
        uint8_t corners;
    };
    // A plug-in's normal as given (by its bits), its unit normal and the distinct numbers of that
    // and of its reverse (kNone until used).
    struct SGiven {
        float value[3];
        C3dVector unit;
        uint32_t number[2];
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    // The distinct unit normals on the faces' sides in the order of first use (units_), and each
    // corner's distinct number in call order (number_); false when two different ones lie close
    // or one is not finite.
    bool DistinctApart_();
    uint32_t GivenOf_(const float* value);
    uint32_t UnitNumberOf_(const C3dVector& n);
    void LookUpInOrder_(C3dTriangleMesh& mesh) const;

    // At most this many entries wait (a mesh filled one triangle after another stays below it).
    static constexpr size_t kMost = kQueuedLeastFaces;
    C3dTriangleMesh* mesh_ = nullptr;
    std::vector<SEntry> entries_;
    std::vector<SGiven> given_;
    std::vector<C3dVector> units_;
    std::vector<uint32_t> number_, givenSlots_, unitSlots_;
    // A unit normal's x and its number, for the closeness check.
    struct SByX {
        double x;
        uint32_t number;
    };
    std::vector<SByX> byX_;
};

bool CDeferredNormals::Defer(C3dTriangleMesh& mesh, int32_t triangle, uint8_t corners, const float* const (&values)[3],
                             const C3dVector& faceNormal)
{
    if (mesh_ && (mesh_ != &mesh || entries_.size() >= kMost))
        Flush();
    if (!mesh_) {
        // A lent mesh's tables are the look-ups' thread's: not even their sizes are read here.
        if (mesh.LookUpsLent() || mesh.FaceCount() >= kQueuedLeastFaces || mesh.NormalCount() != 0)
            return false;
        mesh.HoldLookUps(*this, C3dTriangleMesh::kLentNormals);
        mesh_ = &mesh;
    }
    try {
        entries_.emplace_back();
    } catch (const std::bad_alloc&) {
        Flush();
        return false;
    }
    SEntry& e = entries_.back();
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        if (corners & (1u << k))
            std::memcpy(e.value[k], values[k], sizeof e.value[k]);
    e.faceNormal = faceNormal;
    e.triangle = triangle;
    e.corners = corners;
    return true;
}

// A hash of the bits of a given normal (three floats) or a unit normal (three doubles), for the
// open tables of both.
// The words are read from the bits in loads of their own sizes: a partial word copied into a
// zeroed one is read back through a store the processor cannot forward (a stall at every call).
template <size_t Bytes>
uint64_t DeferredHash(const void* bits)
{
    static_assert(Bytes == 3 * sizeof(float) || Bytes == 3 * sizeof(double));
    const auto* b = static_cast<const unsigned char*>(bits);
    uint64_t w[3] = {0, 0, 0};
    std::memcpy(&w[0], b, sizeof w[0]);
    if constexpr (Bytes == 3 * sizeof(float)) {
        uint32_t last = 0;
        std::memcpy(&last, b + sizeof w[0], sizeof last);
        w[1] = last;
    } else {
        std::memcpy(&w[1], b + sizeof w[0], sizeof w[1]);
        std::memcpy(&w[2], b + 2 * sizeof w[0], sizeof w[2]);
    }
    uint64_t h = (w[0] ^ (w[1] * 0x9E3779B97F4A7C15ull) ^ (w[2] * 0xC2B2AE3D27D4EB4Full)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

uint32_t CDeferredNormals::GivenOf_(const float* value)
{
    const size_t mask = givenSlots_.size() - 1;
    size_t s = size_t(DeferredHash<sizeof(SGiven::value)>(value)) & mask;
    for (; givenSlots_[s] != kNone; s = (s + 1) & mask)
        if (std::memcmp(given_[givenSlots_[s]].value, value, sizeof(SGiven::value)) == 0)
            return givenSlots_[s];
    givenSlots_[s] = uint32_t(given_.size());
    SGiven g;
    std::memcpy(g.value, value, sizeof g.value);
    g.unit = UnitNormalOf(value);
    g.number[0] = g.number[1] = kNone;
    given_.push_back(g);
    return givenSlots_[s];
}

uint32_t CDeferredNormals::UnitNumberOf_(const C3dVector& n)
{
    const size_t mask = unitSlots_.size() - 1;
    size_t s = size_t(DeferredHash<sizeof(C3dVector)>(&n)) & mask;
    for (; unitSlots_[s] != kNone; s = (s + 1) & mask)
        if (std::memcmp(&units_[unitSlots_[s]], &n, sizeof n) == 0)
            return unitSlots_[s];
    unitSlots_[s] = uint32_t(units_.size());
    units_.push_back(n);
    return unitSlots_[s];
}

bool CDeferredNormals::DistinctApart_()
{
    size_t size = 64;
    while (size < 6 * entries_.size())
        size *= 2;
    // Every slot kNone (all bits set).
    givenSlots_.resize(size);
    unitSlots_.resize(size);
    std::memset(givenSlots_.data(), 0xFF, size * sizeof(uint32_t));
    std::memset(unitSlots_.data(), 0xFF, size * sizeof(uint32_t));
    given_.clear();
    units_.clear();
    number_.clear();
    // Each given normal is made unit length once; a corner's turns it to its face's side.
    for (const SEntry& e : entries_) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            if (!(e.corners & (1u << k)))
                continue;
            SGiven& g = given_[GivenOf_(e.value[k])];
            const bool away = NormalFacesAway(g.unit, e.faceNormal);
            if (g.number[away] == kNone) {
                const C3dVector n = away ? C3dVector(-g.unit.x, -g.unit.y, -g.unit.z) : g.unit;
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                    return false;
                g.number[away] = UnitNumberOf_(n);
            }
            number_.push_back(g.number[away]);
        }
    }
    // Two different normals close in every coordinate: neighbours in x are compared in y and z.
    // The x values are sorted with their numbers beside them (the order of equal ones does not
    // change the answer: every pair within the distance in x is compared either way).
    constexpr double kApart = 10.0 * C3dTriangleMesh::kMatchTolerance;
    byX_.resize(units_.size());
    for (uint32_t i = 0; i < byX_.size(); ++i)
        byX_[i] = {units_[i].x, i};
    std::sort(byX_.begin(), byX_.end(), [](const SByX& a, const SByX& b) { return a.x < b.x; });
    for (size_t a = 0; a < byX_.size(); ++a) {
        const C3dVector& p = units_[byX_[a].number];
        for (size_t b = a + 1; b < byX_.size() && byX_[b].x - p.x < kApart; ++b) {
            const C3dVector& q = units_[byX_[b].number];
            if (std::fabs(q.y - p.y) < kApart && std::fabs(q.z - p.z) < kApart)
                return false;
        }
    }
    return true;
}

void CDeferredNormals::LookUpInOrder_(C3dTriangleMesh& mesh) const
{
    for (const SEntry& e : entries_) {
        C3dVector normals[3];
        for (int k = 0; k < 3; ++k)
            if (e.corners & (1u << k))
                normals[k] = UnitNormalOnFace(e.value[k], e.faceNormal);
        // No memory: the corners from there on stay without a normal.
        if (!LookUpTriangleNormals(mesh, e.triangle, e.corners, normals))
            return;
    }
}

void CDeferredNormals::ReturnLookUps(C3dTriangleMesh& mesh)
{
    mesh_ = nullptr;
    bool apart = false;
    try {
        apart = mesh.NormalCount() == 0 && DistinctApart_();
    } catch (const std::bad_alloc&) {
        apart = false;
    }
    if (!apart) {
        LookUpInOrder_(mesh);
        entries_.clear();
        return;
    }
    // Added in the order of first use, as the look-ups would have added them: all at once, or
    // as many as memory takes one at a time.
    uint32_t added = 0;
    if (mesh.AppendNormals(units_.data(), uint32_t(units_.size())))
        added = uint32_t(units_.size());
    while (added < units_.size() && mesh.AddNormal(&units_[added]))
        ++added;
    size_t at = 0;
    for (const SEntry& e : entries_) {
        SMeshFace& f = *mesh.GetFace(uint32_t(e.triangle));
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            if (!(e.corners & (1u << k)))
                continue;
            const uint32_t n = number_[at++];
            if (n >= added)
                continue;  // no memory for it: the corner stays without a normal
            f.normal[k] = int32_t(n);
            f.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoNormal);
            f.flags |= SMeshFace::kSmooth;
        }
    }
    entries_.clear();
}

// The lender: a thread for the normals and one for the texture coordinates, each table's
// look-ups in call order.
class CTriangleLookUps final : public CMeshLookUpsLender {
public:
    ~CTriangleLookUps() { Stop(); }

    bool Queue(C3dTriangleMesh& mesh, int32_t triangle, uint8_t kind, const float* const (&corners)[3],
               const C3dVector& faceNormal);
    void ReturnLookUps(C3dTriangleMesh& mesh) override;
    bool Defer(C3dTriangleMesh& mesh, int32_t triangle, uint8_t corners, const float* const (&values)[3],
               const C3dVector& faceNormal)
    {
        return deferred_.Defer(mesh, triangle, corners, values, faceNormal);
    }
    void Settle()
    {
        if (mesh_)
            mesh_->EndLookUpsLoan();
        deferred_.Flush();
    }
    void Stop()
    {
        Settle();
        for (CLookUpLane& lane : lanes_)
            lane.Stop();
    }

private:
    bool Lend(C3dTriangleMesh& mesh);
    static int LaneOf(uint8_t kind) { return kind == C3dTriangleMesh::kLentUVs ? 1 : 0; }

    CLookUpLane lanes_[2];
    CDeferredNormals deferred_;
    C3dTriangleMesh* mesh_ = nullptr;
    uint8_t lentKinds_ = 0;
    bool unavailable_ = false;
};

CTriangleLookUps gTriangleLookUps;

bool CTriangleLookUps::Lend(C3dTriangleMesh& mesh)
{
    if (unavailable_)
        return false;
    for (CLookUpLane& lane : lanes_)
        if (!lane.Start()) {
            unavailable_ = true;
            return false;
        }
    lentKinds_ = mesh.LendLookUps(*this, size_t(3) * kLoanEntries, kLentKinds);
    if (!lentKinds_)
        return false;
    mesh_ = &mesh;
    return true;
}

bool CTriangleLookUps::Queue(C3dTriangleMesh& mesh, int32_t triangle, uint8_t kind, const float* const (&corners)[3],
                             const C3dVector& faceNormal)
{
    const uint8_t given = uint8_t((corners[0] ? 1 : 0) | (corners[1] ? 2 : 0) | (corners[2] ? 4 : 0));
    if (!given)
        return false;
    CLookUpLane& lane = lanes_[LaneOf(kind)];
    if (mesh_ != &mesh) {
        if (mesh.FaceCount() < kQueuedLeastFaces)
            return false;
        Settle();
        if (!Lend(mesh))
            return false;
    } else if (lane.Loaned() == kLoanEntries) {
        mesh.EndLookUpsLoan();
        if (!Lend(mesh))
            return false;
    }
    // A kind not lent is looked up by the caller (which ends the loan first).
    if (!(lentKinds_ & kind))
        return false;
    STriangleLookUp& e = lane.Next();
    const int values = kind == C3dTriangleMesh::kLentUVs ? 2 : 3;
    for (int k = 0; k < 3; ++k)
        if (corners[k])
            for (int c = 0; c < values; ++c)
                e.value[k][c] = corners[k][c];
    e.faceNormal = faceNormal;
    e.triangle = triangle;
    e.kind = kind;
    e.corners = given;
    e.answered = false;
    e.index[0] = e.index[1] = e.index[2] = -2;
    lane.Added(mesh_);
    return true;
}

void CTriangleLookUps::ReturnLookUps(C3dTriangleMesh& mesh)
{
    bool lost = false;
    for (CLookUpLane& lane : lanes_)
        lane.Finish(mesh_, lost);
    mesh_ = nullptr;
    bool dropped = false;
    for (CLookUpLane& lane : lanes_) {
        lane.ForEachOfLoan([&](STriangleLookUp& e) {
            if (!e.answered) {
                // Only after a lost element: the mesh's locators go, as its own look-up drops them.
                if (!dropped) {
                    mesh.DropLocators();
                    dropped = true;
                }
                AnswerLeftLookUp(mesh, e);
            }
            SMeshFace& f = *mesh.GetFace(uint32_t(e.triangle));
            const bool uvs = e.kind == C3dTriangleMesh::kLentUVs;
            for (int k = 0; k < 3; ++k) {
                if (!(e.corners & (1u << k)) || e.index[k] < 0)
                    continue;
                if (uvs) {
                    f.uv[k] = e.index[k];
                    f.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoUV);
                    f.flags |= SMeshFace::kHasUVs;
                } else {
                    f.normal[k] = e.index[k];
                    f.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoNormal);
                    f.flags |= SMeshFace::kSmooth;
                }
            }
        });
    }
    if (lost && !dropped)
        mesh.DropLocators();
}

} // namespace

C3dVector UnitNormalOnFace(const float* p, const C3dVector& faceNormal)
{
    const C3dVector n = UnitNormalOf(p);
    return NormalFacesAway(n, faceNormal) ? C3dVector(-n.x, -n.y, -n.z) : n;
}

bool LookUpTriangleNormals(C3dTriangleMesh& mesh, int32_t triangle, uint8_t corners, const C3dVector (&normals)[3])
{
    if (!mesh.LocatorsActive())
        mesh.BuildLocators(true);
    // All three asked for before the first is found.
    SLocatorQuery queries[3];
    for (int k = 0; k < 3; ++k)
        if (corners & (1u << k))
            mesh.PrefetchNormal(normals[k], queries[k]);
    for (int k = 0; k < 3; ++k) {
        if (!(corners & (1u << k)))
            continue;
        int32_t index = 0;
        if (!mesh.FindOrAddNormal(normals[k], index, &queries[k]))
            return false;
        SMeshFace& f = *mesh.GetFace(uint32_t(triangle));
        f.normal[k] = index;
        f.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoNormal);
        f.flags |= SMeshFace::kSmooth;
    }
    return true;
}

namespace {
// Whether this thread handed look-ups over since it last settled them: only the importing
// thread's own plug-in calls settle them on return (a movie plug-in called on a render
// dispatcher's thread leaves the import alone).
thread_local bool tLookUpsHandedOver = false;
} // namespace

bool HandOverNormalLookups(C3dTriangleMesh& mesh, int32_t triangle, const float* const (&corners)[3],
                           const C3dVector& faceNormal)
{
    const uint8_t given = uint8_t((corners[0] ? 1 : 0) | (corners[1] ? 2 : 0) | (corners[2] ? 4 : 0));
    if (!given)
        return false;
    const bool handed = mesh.FaceCount() >= kQueuedLeastFaces
                            ? gTriangleLookUps.Queue(mesh, triangle, C3dTriangleMesh::kLentNormals, corners, faceNormal)
                            : gTriangleLookUps.Defer(mesh, triangle, given, corners, faceNormal);
    tLookUpsHandedOver |= handed;
    return handed;
}

bool QueueUVLookups(C3dTriangleMesh& mesh, int32_t triangle, const float* const (&corners)[3])
{
    const bool handed = gTriangleLookUps.Queue(mesh, triangle, C3dTriangleMesh::kLentUVs, corners, C3dVector(0, 0, 0));
    tLookUpsHandedOver |= handed;
    return handed;
}

void SettleTriangleLookUps()
{
    gTriangleLookUps.Settle();
    tLookUpsHandedOver = false;
}

void SettleOwnTriangleLookUps()
{
    if (tLookUpsHandedOver)
        SettleTriangleLookUps();
}

void StopTriangleLookUps() { gTriangleLookUps.Stop(); }
