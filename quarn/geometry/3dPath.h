#pragma once
// C3dPath: the path object, an ordered table of vertices through which a curve of straight and
// cubic segments runs; other objects follow it. A curved segment's inner control points come
// from explicit handles or from a Kochanek-Bartels rule over the neighbouring vertices.
//
// The vertex table is held around every access (hold and release); its user words travel with
// copies and animation keys.

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/SpoolTableInfo.h"
#include "quarn/anim/Timeline.h"
#include "quarn/math/3dLocation.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/PathGeometry.h"

struct SRay;
class w3dCPathVertexTimeline;

// One vertex of a path.
class CPathVertex {
public:
    // Vertex flag bits.
    enum : uint32_t {
        kCurved = 0x1,          // the segment that starts here is curved
        kExplicitIn = 0x2,      // inHandle is explicit
        kExplicitOut = 0x4,     // outHandle is explicit
        kDeriveIn = 0x10,       // inHandle is to be taken from the automatic curve
        kDeriveOut = 0x20,      // outHandle is to be taken from the automatic curve
    };
    // Bytes of a stored vertex.
    static constexpr uint32_t kRecordBytes = 100;

    C3dLocation location;
    C3dVector inHandle;   // offsets from the position
    C3dVector outHandle;
    uint32_t flags = kCurved;

    // Position zero, the fourth float -1, handles zero, curved.
    CPathVertex() = default;
    // The position; every further float and both handles zero; curved.
    explicit CPathVertex(const C3dVector& p)
    {
        location.position = p;
        location.fourth = 0.0f;
    }

    bool HasFlag(uint32_t mask) const { return (flags & mask) != 0; }

    // The stored form: doubles, floats and the flags word in the machine's order, or each field
    // byte-reversed when reversed is set.
    void Store(uint8_t out[kRecordBytes], bool reversed) const;
    void Restore(const uint8_t in[kRecordBytes], bool reversed);
};

// The location copy used wherever vertices enter or leave a path: the position and the first
// four floats; twist and the sixth float of the copy are 0. Handles and flags are copied.
void CopyPathVertexPosition(const CPathVertex& from, CPathVertex& to);

// The vertex table of a path: its vertices, a hold count and four user words (word 0 counts
// the holders of a shared table; words 1 and 3 travel with copies and keys).
class CPathVertexTable {
public:
    std::vector<CPathVertex> vertices;
    uint32_t userWords[4] = {0, 0, 0, 0};

    uint32_t Count() const { return uint32_t(vertices.size()); }
    bool Hold()
    {
        ++holds_;
        return true;
    }
    bool Release(bool changed)
    {
        if (holds_ == 0)
            return false;
        --holds_;
        changed_ = changed_ || changed;
        return true;
    }
    bool IsHeld() const { return holds_ > 0; }
    bool Changed() const { return changed_; }
    // The contents and user words 1 and 3 of another table.
    void CopyFrom(const CPathVertexTable& other)
    {
        vertices = other.vertices;
        userWords[1] = other.userWords[1];
        userWords[3] = other.userWords[3];
    }
    // Same count and the same stored bytes of every vertex.
    bool SameContents(const CPathVertexTable& other) const;

private:
    uint32_t holds_ = 0;
    bool changed_ = false;
};

// The holder of a path's vertex table, shared with the keys of its vertex animation.
using CPathVertexHolder = w3dCSpoolTableInfoT<CPathVertexTable>;

// The control points of one segment, with the twists of its two vertices.
struct SPathSegment {
    int32_t index = -1;
    bool curved = false;
    C3dVector points[4];
    float startRoll = 0.0f;  // the start vertex's sixth float
    float endSixth = 0.0f;
    float startTwist = 0.0f;
    float endTwist = 0.0f;

    // The point at t in [0, 1]: de Casteljau when curved, else along the chord.
    void PointAt(float t, C3dVector& out) const;
    // The unit tangent at t (E - D of de Casteljau, or P3 - P0 when straight).
    void TangentAt(float t, C3dVector& out) const;
};

class C3dPath : public C3dObject, public C3dPathGeometry {
public:
    // Path flag bits.
    enum : uint32_t { kClosed = 0x1, kCurvedSegment = 0x2 };
    // Tube radius of the ray test.
    static constexpr double kHitRadius = 0.075;
    // Bytes of the path part of the record (version 2; version 1 has no id word).
    static constexpr uint32_t kPathHeaderSize = 64;
    static constexpr uint32_t kPathHeaderSizeV1 = 60;

    explicit C3dPath(C3dObjectUICreator companionCreator = nullptr) : C3dObject(companionCreator) {}

    uint32_t TypeCode() const override { return FourCC("path"); }
    const char* ResourceTypeName() const override { return "C3dPath"; }
    void SetDefaults() override;

    // Curve model.
    // Segments: n when closed, n - 1 when open, -1 without a vertex table.
    int32_t SegmentCount() const;
    void GetSegmentNeighbours(int32_t i, int32_t& prev, int32_t& next, int32_t& next2) const;
    // Segment i's control points into out, without touching the cached segment (any thread).
    void ComputeSegmentInto(int32_t i, SPathSegment& out) const;
    // Makes segment i current (cached); 0.
    int32_t ComputeSegment(int32_t i);
    int32_t SegmentPoint(float t, C3dVector& out) const;
    void UpdateBounds();
    int32_t ResolveDerivedHandles();
    void SetPathFlags(uint32_t mask, bool on) { pathFlags = on ? (pathFlags | mask) : (pathFlags & ~mask); }

    // The unit tangent of the current segment at t, as a location made from a position.
    void SegmentTangent(float t, C3dLocation& out) const;

    // Vertex table.
    int32_t GetVertex(uint32_t i, CPathVertex& out) const;
    int32_t SetVertex(const CPathVertex& v, int32_t i);
    int32_t AppendVertexAt(const C3dLocation& where);
    bool InsertVertices(uint32_t n, uint32_t at, const CPathVertex* fill);
    int32_t HoldVertexTable();
    int32_t ReleaseVertexTable();
    bool IsVertexTableHeld() const { return vertices && vertices->IsHeld(); }
    uint32_t VertexCount() const override { return vertices ? vertices->Count() : 0; }

    // Vertex access for the grab handles: mode 2 names path vertex index.
    static constexpr int32_t kPathVertexMode = 2;
    int32_t AcquireVertex(const SVertexRequest& request, SVertexAnswer& out) override;
    int32_t ReleaseVertex(const SVertexRequest& request, bool changed) override;

    int32_t CopyValuesTo(C3dBase* other) const override;
    // Fills an empty path from an object's position keys (through parentWorld when given): a
    // looping timeline of more than 3 keys makes a closed path of all keys but the last. The
    // object is moved to the centre of the vertices.
    int32_t BuildFromTrajectory(const w3dLocationTimeline& keys, const C34Matrix* parentWorld);

    // Moves the object's origin to the centre of the box of its vertices, the vertices made
    // relative to it so the path stays where it is; answers 26 (handled).
    int32_t RecenterOnVertices();
    // Inserts a default vertex at the place of the last ray hit on the path, after its
    // segment's start vertex, and forgets the hit; nothing without a hit or while a follower
    // has path-parameter keys. 9 when the table cannot be held.
    int32_t InsertVertexAtHit();
    // Moves every follower of the path to the point at its path parameter (and, when it is
    // oriented along the path, turns it there, banking on) after the path changed; the first
    // failure.
    static int32_t UpdateFollowers(C3dPath* path);

    // The drawn ribbon's running frame: reset at the path's start, then moved along the current
    // segment; side is the frame's side axis. True when the frame was turned.
    void ResetRibbonFrame(float firstTwist);
    bool AdvanceRibbonFrame(w3dCQuatL& frame, float t, C3dLocation& side);

    // Followers' place: the point at path parameter t (clamped to the path) through the
    // origin matrix.
    int32_t PositionAt(float t, C3dVector& out) const override;
    // A follower's orientation at path parameter t (clamped to the path): Z along the unit
    // tangent, with banking rolled about Z by the twist between the segment's two vertices.
    // The segment located becomes the path's current one. 9 when the vertex table cannot be
    // held; where the path has no tangent (no segment, or coinciding control points) out is
    // left as it is.
    static int32_t OrientationAt(C3dPath* path, float t, w3dCQuatL* out, bool banking);
    // The same with banking, computed aside from the current segment (any thread).
    int32_t OrientationAt(float t, w3dCQuatL& out) const override;

    // Followers: a follower linked right after a ray hit starts at the hit's parameter;
    // otherwise its parameter is clamped to the path. The child's keys of the channel it no
    // longer uses are dropped.
    int32_t AddChild(C3dObject* child) override;
    // A follower that leaves with path-parameter keys loses them and stops following.
    int32_t RemoveChild(C3dObject* child, bool dropEmptyTable) override;

    // Bounds.
    const SBoundingBox& LocalBounds() override { return bounds; }
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    int32_t NotifyChanged(uint32_t serial, uint32_t what) override;

    // Vertex animation: channel 7 holds whole vertex tables; its keys are stored in a resource
    // entry "Obj_eUnused" of their own, whose id the record keeps.
    static constexpr uint32_t kVertexChannel = 7;
    static constexpr const char* kVertexTimelineResType = "Obj_eUnused";
    uint32_t ChannelCount() const override { return kVertexChannel + 1; }
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // Evaluates only while the document animates.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Pending request bit 0x80 keys channel 7.
    static constexpr uint32_t kVertexKeyRequest = 0x80;
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;
    int32_t AddResEntries(C3dEntityStore& store) override;
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    int32_t WriteVertexTimeline(C3dEntityStore& store);
    int32_t ReadVertexTimeline(C3dEntityStore& store);
    w3dCPathVertexTimeline* VertexTimeline() const;

    // Record.
    uint32_t PersistentSize() const override;
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;

    // Ray test: every segment a tube of radius 0.075 around its chords; the hit distance is
    // the ray parameter of the nearest point, whatever the ray's limits.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    bool IntersectAll(SRay&) override { return true; }
    bool IntersectAllMT(SRay&) override { return true; }
    bool IsClosed() const override { return false; }
    // The base path draws nothing in the 2-D views.
    bool DrawWireframe(C3dDraw&, int32_t, bool, bool) override { return true; }

    uint32_t pathFlags = 0;
    CPathVertexHolder vertices;  // also the value of channel 7
    SBoundingBox bounds{};
    SPathSegment current;  // the cached segment (index -1: none)
    float ribbonRoll = 0.0f;
    float twistStep = 0.0f;
    double pendingHitParameter = 0.0;
    uint8_t pendingHitValid = 0;
    w3dCQuatL ribbonFrame;
    uint32_t vertexTimelineResId = 0;

protected:
    // The tube test on a thread-safe snapshot of the segments; writes the hit block and
    // returns the path parameter of the hit through parameter.
    bool Intersect_(SRay& ray, double& parameter) const;
    bool Nearest_(SRay& ray, bool keepParameter);
    CPathVertexTable* Table_(bool create);
};
