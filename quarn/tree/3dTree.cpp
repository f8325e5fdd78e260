/*
 * Puts shared tree data, wood segments and leaves in a grid, into the scene as one object. A ray
 * is taken into the tree's space and walked through the grid cell by cell; the nearest element hit
 * is kept in a slot per thread and turned into a world hit for the tree or an instance of it. Tree
 * data are counted by their users and changed through SetTreeData, which first takes the leaf
 * triangle cache back from the old data's meshes. In records, the first tree written carries the
 * data and later ones hold an index, so writing order matters.
 */
#include "quarn/tree/3dTree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/GridWalk.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTinyBlob.h"
#include "quarn/tree/3dTreeInstance.h"
#include "quarn/tree/LeafMeshSet.h"

bool C3dTree::sTreeDataLoaded = false;
// True while the next tree record must carry the tree data; WriteRecord clears it once they are
// written.
bool C3dTree::sTreeDataPending = false;
// 0 outside a partial write, 1 until one of its records has carried the tree data, 2 from then
// until the write is over.
int32_t gTreePartialWriteMode = 0;
bool (*gTreeEscapeDown)() = nullptr;

namespace {

// The working copy of a ray starts this far along the direction.
constexpr double kTreeOriginPush = 0.00001;
constexpr double kTreeCellMargin = 0.001;

// Keeps the partial-write mode in step with the object writers: a write of objects on their own
// starts mode 1 with the tree data pending; once it is over the mode is 0 again.
void FollowPartialWrite()
{
    if (C3dBaseSys::sStoringSingleTree) {
        // Only mode 0 starts a write; mode 2 must stay, or the next record would carry the data
        // again.
        if (gTreePartialWriteMode == 0) {
            gTreePartialWriteMode = 1;
            C3dTree::sTreeDataPending = true;
        }
    } else {
        gTreePartialWriteMode = 0;
    }
}

// Every tree of an object's subtree whose data are not listed yet puts them at the front.
void CollectTreeData(std::vector<C3dTreeData*>& list, C3dObject* object)
{
    if (!object)
        return;
    if (auto* tree = dynamic_cast<C3dTree*>(object); tree && tree->TreeData()) {
        bool listed = false;
        for (C3dTreeData* d : list)
            listed = listed || d == tree->TreeData();
        if (!listed)
            list.insert(list.begin(), tree->TreeData());
    }
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        CollectTreeData(list, object->GetChild(i));
}

C3dVector PointAlong(const C3dVector& o, const C3dVector& d, double t)
{
    return C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
}

} // namespace

C3dTree::C3dTree() = default;

C3dTree::~C3dTree()
{
    DeletePreviewGeometry();
    // Needs the tree data and the triangle cache, so it comes before either is let go.
    DropLeafCache_();
    // Entries of these two tables belong to the tree; the elements in the shared tree data do not
    // and are only released through their user count.
    for (SOptimizerTinyObject& e : segmentTable)
        delete e.object;
    for (SOptimizerTinyObject& e : leafTable)
        delete e.object;
    SetTreeData(nullptr);
    delete leafMesh_;
    if (leafMaterial_ && leafMaterial_->Unreference())
        delete leafMaterial_;
    delete leafMaterialLink_;
}

C3dObject* C3dTree::CreatorCallback() const { return NewValidEntity<C3dTree>(); }

C3dTreeDataTable* C3dTree::CurrentTreeDataTable()
{
    C3dDocument* document = GetCurrentDocument();
    return document ? &document->TreeDataTable() : nullptr;
}

void C3dTree::DeletePreviewGeometry()
{
    // The preview object must not keep drawing a geometry that is gone.
    if (CGarnetObject* preview = PreviewObject(); preview && previewGeometry_)
        for (int32_t d = 0; d < 3; ++d)
            if (preview->GetGeometry(d) == previewGeometry_.get()) {
                preview->SetGeometry(nullptr, nullptr, nullptr);
                break;
            }
    previewGeometry_.reset();
}

void C3dTree::SetSegmentOwner(C3dTree* tree)
{
    if (!treeData_)
        return;
    // Segments are the first segmentCount elements; the smaller of the two sizes, with a negative
    // count taken as 0, keeps the loop inside the table.
    const size_t count = std::min(treeData_->elements.size(), size_t(std::max(treeData_->segmentCount, 0)));
    for (size_t i = 0; i < count; ++i)
        if (C3dTinyObject* segment = treeData_->elements[i].object)
            segment->owner = tree;
}

void C3dTree::SetTreeData(C3dTreeData* data)
{
    if (data == treeData_)
        return;
    // The meshes are found through the old data, so the cache is taken back before the pointer
    // changes.
    DropLeafCache_();
    // Segments that name this tree must not outlive it in data others still use.
    if (treeData_ && treeData_->segmentCount > 0 && !treeData_->elements.empty() &&
        treeData_->elements[0].object && treeData_->elements[0].object->owner == this)
        SetSegmentOwner(nullptr);
    if (data)
        ++data->users;
    C3dTreeData* old = treeData_;
    treeData_ = data;
    C3dTreeData::Release(old);
    SetObjectFlags(kWorldBoundsStale | kFrameBoundsStale, this, true);
}

C3dTreeParms* C3dTree::Parms() const { return treeData_ ? &treeData_->parms : nullptr; }

bool C3dTree::EscapePressed() const { return gTreeEscapeDown && gTreeEscapeDown(); }

// cancelled_ holds the latest poll only: the next poll without the key, or with cancelling
// disabled, sets it back to 0.
int32_t C3dTree::PollCancel()
{
    if (EscapePressed() && cancelEnabled_) {
        cancelled_ = 1;
        return 1;
    }
    cancelled_ = 0;
    return 0;
}

int32_t C3dTree::RebuildGrid()
{
    if (!treeData_)
        return kErrOutOfMemory;
    treeData_->gridSize[0] = treeData_->gridSize[1] = treeData_->gridSize[2] = C3dTreeData::kGridCells;
    return treeData_->BuildGrid() ? kNoErr : kErrOutOfMemory;
}

int32_t C3dTree::SetMeshMaterial(C3dAnimBase* material)
{
    // Referenced before the old one is let go: passing the current material again would otherwise
    // delete it when this tree holds the only reference.
    if (material)
        material->Reference();
    if (leafMaterial_ && leafMaterial_->Unreference())
        delete leafMaterial_;
    leafMaterial_ = material;
    // The mesh is made once, as a copy of the set's first mesh, and stands for every leaf when a
    // hit is reported; later calls change only its material.
    if (!leafMesh_) {
        leafMesh_ = dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh());
        if (!leafMesh_)
            return kErrOutOfMemory;
        CLeafMeshSet* shape = treeData_ ? treeData_->LeafShape() : nullptr;
        if (C3dTriangleMesh* first = shape ? shape->Mesh(0) : nullptr)
            first->CopyValuesTo(leafMesh_);
    }
    leafMesh_->SetMaterial(material);
    return kNoErr;
}

uint32_t C3dTree::PrimitiveCount() const { return treeData_ ? uint32_t(treeData_->primitiveCount) : 0; }

const SBoundingBox& C3dTree::LocalBounds()
{
    static const SBoundingBox kUnitBox{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};
    if (!treeData_ || treeData_->elements.empty())
        return kUnitBox;
    return treeData_->bounds;
}

// Any corner can become the extreme one under a rotation, so all eight are taken through m. Bit 0
// of k picks x, bit 1 y and bit 2 z, so 6 is (min.x, max.y, max.z). The box is only enlarged, so
// the caller must have started it.
void C3dTree::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    SBoundingBox b{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};
    if (treeData_ && !treeData_->elements.empty())
        b = treeData_->bounds;
    for (int k = 0; k < 8; ++k) {
        C3dVector p;
        m.TransformPoint(C3dVector(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z), p);
        ExtendBoundsByPoint(p, box);
    }
}

bool C3dTree::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    if (!treeData_ || (Flags() & kShownAsBox))
        return false;
    const auto& points = treeData_->skeletonVertices;
    // A segment with an end outside the point list is left out; the sign test comes before the
    // cast, which would turn -1 into a huge index.
    for (const auto& s : treeData_->skeletonSegments)
        if (s[0] >= 0 && s[1] >= 0 && size_t(s[0]) < points.size() && size_t(s[1]) < points.size())
            draw.DrawLine3D(points[size_t(s[0])], points[size_t(s[1])]);
    return true;
}

// ---- Record -----------------------------------------------------------------------------------

bool C3dTree::WritesTreeData_(std::vector<C3dTreeData*>& list) const
{
    // The mode may be left over from an earlier write, so it is brought up to date first. The list
    // is filled whatever the answer, because a record without the data still needs its index.
    FollowPartialWrite();
    list.clear();
    if (gTreePartialWriteMode == 0) {
        if (C3dTreeDataTable* table = CurrentTreeDataTable())
            for (uint32_t i = 0; i < table->Count(); ++i)
                list.push_back(table->At(int32_t(i)));
        else if (treeData_)
            list.push_back(treeData_);
        return sTreeDataPending;
    }
    // A write of objects on their own: the tree data of the subtree of the nearest unselected
    // ancestor chain's top.
    C3dObject* top = const_cast<C3dTree*>(this);
    while (top->Parent() && !IsSelected(top))
        top = top->Parent();
    CollectTreeData(list, top);
    return gTreePartialWriteMode == 1 && sTreeDataPending;
}

int32_t C3dTree::ListIndex_(const std::vector<C3dTreeData*>& list) const
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == treeData_)
            return int32_t(i);
    return 0;
}

uint32_t C3dTree::PersistentSize() const
{
    // Must agree with what WriteRecord puts out, and be asked before it, since writing clears the
    // pending flag. The sum is kept in 64 bits and cut to the largest 32-bit value instead of
    // wrapping.
    uint64_t size = C3dObject::PersistentSize() + kTreePartSize;
    std::vector<C3dTreeData*> list;
    if (WritesTreeData_(list)) {
        size += 4;
        for (const C3dTreeData* d : list)
            size += d->PersistentSize();
    }
    return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(size);
}

int32_t C3dTree::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    std::vector<C3dTreeData*> list;
    const bool carries = WritesTreeData_(list);
    if (carries) {
        if (!PutRecordField(data, size, offset, int32_t(list.size())))
            return kErrBufferSize;
        offset += 4;
        for (const C3dTreeData* d : list)
            if (!d->WriteTreeData(data, size, offset))
                return kErrBufferSize;
        sTreeDataPending = false;
        if (gTreePartialWriteMode == 1)
            gTreePartialWriteMode = 2;
    }
    // One check covers the three fields below, whose results are not looked at; offset > size
    // comes first because the unsigned difference would wrap.
    if (offset > size || size - offset < kTreePartSize)
        return kErrBufferSize;
    const auto* material = leafMaterial_;
    PutRecordField<int32_t>(data, size, offset, material ? int32_t(material->TypeCode()) : 0);
    PutRecordField<int32_t>(data, size, offset + 4, material ? material->ResourceId() : 0);
    PutRecordField<int32_t>(data, size, offset + 8, ListIndex_(list));
    offset += kTreePartSize;
    return kNoErr;
}

int32_t C3dTree::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    // The base class moves offset on, but whether the record is foreign is judged from its start.
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data + start);
    C3dTreeDataTable* table = CurrentTreeDataTable();
    if (!table)
        return kErrNotFound;

    const bool partial = C3dBaseSys::sStoringSingleTree;
    // Only the first tree record of a document, or of a partial read, carries the data; both marks
    // are changed below so that the later ones go straight to their index.
    if (!table->treeDataRead || partial) {
        int32_t count = 0;
        if (!GetRecordField(data, size, offset, foreign, count))
            return kErrDamagedData;
        // Every record takes at least its fixed parts, so the count is bounded by the bytes.
        if (count < 0 || uint64_t(count) * C3dTreeData::kMinimumRecordSize > uint64_t(size - offset - 4))
            return kErrDamagedData;
        offset += 4;
        for (int32_t i = 0; i < count; ++i) {
            C3dTreeData* treeData = NewOrNull_<C3dTreeData>();
            if (!treeData)
                return kErrOutOfMemory;
            // Inserted from the front, so the indices of this record hold even when the table
            // already has entries, which move back. From here on the table keeps the data; they
            // are deleted here only if the insertion fails.
            if (!table->InsertAt(uint32_t(i), treeData)) {
                delete treeData;
                return kErrOutOfMemory;
            }
            if (int32_t err = treeData->ReadTreeData(data, size, offset, foreign))
                return err;
        }
        table->treeDataRead = 1;
        sTreeDataLoaded = true;
        C3dBaseSys::sStoringSingleTree = false;
        gTreePartialWriteMode = 0;
    }

    int32_t words[3] = {0, 0, 0};
    for (int32_t i = 0; i < 3; ++i)
        if (!GetRecordField(data, size, offset + 4 * uint32_t(i), foreign, words[i]))
            return kErrDamagedData;
    // The store is not at hand here, so the material is kept as code and id until Load can create
    // it.
    auto* link = NewOrNull_<C3dObjectLink>();
    if (!link)
        return kErrOutOfMemory;
    link->materialCode = uint32_t(words[0]);
    link->materialIndex = words[1];
    delete leafMaterialLink_;
    leafMaterialLink_ = link;
    offset += kTreePartSize;

    SetTreeData(table->At(words[2]));
    return kNoErr;
}

int32_t C3dTree::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dObject::Load(store, id))
        return err;
    if (leafMaterialLink_ && leafMaterialLink_->materialCode) {
        C3dAnimBase* material = sMaterialCreator ? sMaterialCreator() : nullptr;
        if (!material)
            return kErrOutOfMemory;
        // Set before it is read, so that the tree already holds it if loading fails.
        if (int32_t err = SetMeshMaterial(material))
            return err;
        if (int32_t err = material->Load(store, leafMaterialLink_->materialIndex))
            return err;
    }
    delete leafMaterialLink_;
    leafMaterialLink_ = nullptr;
    // Trees that share data share the segments too, so this overwrites the material another tree
    // put there; Report_ therefore sees to the tree's own material at each wood hit.
    if (treeData_)
        for (int32_t i = 0; i < treeData_->segmentCount; ++i)
            treeData_->elements[size_t(i)].object->material = Material();
    return kNoErr;
}

int32_t C3dTree::AddResEntries(C3dEntityStore& store)
{
    if (leafMaterial_ && !leafMaterial_->Owner()) {
        // The leaf material needs an id of its own: 0 means none yet, and the id of the wood's
        // material would make both use one entry.
        if (leafMaterial_->ResourceId() == 0 || leafMaterial_->ResourceId() == (Material() ? Material()->ResourceId() : 0))
            leafMaterial_->SetResourceId(NewUnattachedId());
        if (int32_t err = leafMaterial_->AddResEntries(store))
            return err;
    }
    return C3dObject::AddResEntries(store);
}

int32_t C3dTree::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    if (leafMaterial_)
        if (int32_t err = leafMaterial_->RemoveResEntries(store, leafMaterial_->ResourceId()))
            return err;
    return C3dObject::RemoveResEntries(store, id);
}

int32_t C3dTree::CopyValuesTo(C3dBase* other) const
{
    if (int32_t err = C3dObject::CopyValuesTo(other))
        return err;
    auto* tree = dynamic_cast<C3dTree*>(other);
    if (!tree || tree == this)
        return kNoErr;
    // A tree not loaded yet names its leaf material by its link, which the copy takes.
    if (leafMaterialLink_) {
        auto* link = NewOrNull_<C3dObjectLink>();
        if (!link)
            return kErrOutOfMemory;
        *link = *leafMaterialLink_;
        delete tree->leafMaterialLink_;
        tree->leafMaterialLink_ = link;
    }
    tree->spread = spread;
    tree->skeletonChanged = 1;
    tree->SetTreeData(treeData_);
    // The data are shared, not copied, so the segments now name the copy as their owner instead of
    // the source.
    tree->SetSegmentOwner(tree);
    if (treeData_ && treeData_->table == nullptr)
        if (C3dTreeDataTable* table = CurrentTreeDataTable())
            table->InsertAt(table->Count(), treeData_);
    if (auto* leaf = dynamic_cast<C3dMaterial*>(leafMaterial_)) {
        C3dAnimBase* copy = sMaterialCreator ? sMaterialCreator() : nullptr;
        auto* material = dynamic_cast<C3dMaterial*>(copy);
        if (!material) {
            delete copy;
            return kErrOutOfMemory;
        }
        material->CopyFrom(*leaf);
        if (int32_t err = tree->SetMeshMaterial(material))
            return err;
    }
    return kNoErr;
}

// ---- Ray tests --------------------------------------------------------------------------------

const double* C3dTree::DeferredHitDistanceMT(int32_t thread) const
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &hitCache_[1 + thread].distance : nullptr;
}

double* C3dTree::SavedHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &hitCache_[1 + thread].distance : nullptr;
}

// Only the lowest bit counts, so an inside counter of 3 answers true and 4 false; a thread without
// a counter falls back on the object's flags.
bool C3dTree::FlagTestMT(SRay& ray)
{
    const uint32_t* counter = InsideCounterForThread(ray.threadIndex);
    return counter ? (*counter & 1u) != 0 : (Flags() & 1u) != 0;
}

bool C3dTree::IntersectAll(SRay& ray)
{
    TakeRayIntoObjectSpace(*this, ray);
    return true;
}

bool C3dTree::IntersectAllMT(SRay& ray)
{
    TakeRayIntoObjectSpace(*this, ray);
    return true;
}

// Leaves are not tested, only wood. Each segment answers for itself, without the blend with its
// neighbours that the ray test sees.
bool C3dTree::IsInside(const C3dVector& p)
{
    if (!treeData_)
        return false;
    C3dVector q;
    GetInverseWorldMatrix().TransformPoint(p, q);
    for (int32_t i = 0; i < treeData_->segmentCount; ++i)
        if (treeData_->elements[size_t(i)].object->IsInside(q))
            return true;
    return false;
}

bool C3dTree::IsInsideMT(const C3dVector& p, int32_t thread)
{
    if (!treeData_)
        return false;
    C3dVector q;
    GetInverseWorldMatrix().TransformPoint(p, q);
    for (int32_t i = 0; i < treeData_->segmentCount; ++i)
        if (treeData_->elements[size_t(i)].object->IsInsideMT(q, thread))
            return true;
    return false;
}

bool C3dTree::IntersectNearest(SRay& ray) { return Nearest_(*this, hitCache_, ray, -1); }

bool C3dTree::IntersectNearestMT(SRay& ray)
{
    if (!ray.HasThreadSlot())
        return false;
    return Nearest_(*this, hitCache_, ray, ray.threadIndex);
}

// context gives the matrices and the selection, this tree the materials, so an instance shows the
// tree's wood and leaves at its own place. The point and normals in hit are in the tree's space.
void C3dTree::Report_(C3dObject& context, SRay& ray, const STreeHitCache& hit, [[maybe_unused]] int32_t thread)
{
    C3dObject* object = hit.hitObject;
    // Objects every render thread reports are written only when they change: a store on each hit
    // would bounce their cache lines between the threads.
    if (object && object->TypeCode() == FourCC("blob")) {
        // The wood: the scratch blob of the path, shaded with the tree's own material.
        if (object->Material() != Material())
            object->SetMaterialUncounted(Material());
    } else if (leafMesh_) {
        object = leafMesh_;
    }
    ray.hitDistance = hit.distance;
    ray.hitObject = ray.pick ? &context : object;
    // The wood's scratch blob and the leaf mesh serve every tree, instance and render thread:
    // the selection of this hit is the tree's (or instance's), kept in the ray.
    if (!ray.pick && object && object != this)
        ray.SetStandIn(object, IsSelected(&context));
    ray.subObject[0] = ray.subObject[1] = 0;
    SHitData& h = ray.hit;
    h.objectPoint = hit.point;
    h.objectNormal = hit.normal;
    context.GetWorldMatrix().TransformPoint(hit.point, h.worldPoint);
    // Normals take the transposed inverse: under a scale of 2 along x, (1, 1, 0) becomes (0.5, 1,
    // 0) and stays at right angles to the surface.
    const C34Matrix& inverse = context.GetInverseWorldMatrix();
    inverse.TransposeTransformVector(h.worldNormal, hit.normal);
    h.worldNormal.Normalize();
    h.normal = h.worldNormal;
    inverse.TransposeTransformVector(h.shadingNormal, hit.shadingNormal);
    h.shadingNormal.Normalize();
    h.u = hit.u;
    h.v = hit.v;
    h.tangentU = hit.tangentU;
    h.tangentV = hit.tangentV;
    ray.CountHit();
}

bool C3dTree::BuildStaticGeometry(float amount)
{
    CLeafMeshSet* shape = treeData_ ? treeData_->LeafShape() : nullptr;
    if (!shape || !leafMesh_)
        return false;
    if (!leafMesh_->BuildStaticGeometry(amount))
        return false;
    // The cache is built on the leaf mesh, then moves to the tree, which shares it with the meshes
    // of the leaf set, the ones the leaves hand their rays to.
    STriangleCache* cache = leafMesh_->ReleaseTriangleCache();
    if (!cache)
        return false;
    SetTriangleCache(cache);
    GiveLeafCache_();
    return true;
}

void C3dTree::SetTriangleCache(STriangleCache* cache)
{
    // DropLeafCache_ recognises its meshes by the old cache, so it must run before the base
    // replaces it.
    if (cache != TriangleCache())
        DropLeafCache_();
    C3dObject::SetTriangleCache(cache);
}

void C3dTree::GiveLeafCache_()
{
    STriangleCache* cache = TriangleCache();
    CLeafMeshSet* shape = treeData_ ? treeData_->LeafShape() : nullptr;
    if (!cache || !shape)
        return;
    for (uint32_t i = 0; i < shape->EntryCount(); ++i) {
        if (C3dTriangleMesh* mesh = shape->Mesh(int32_t(i))) {
            mesh->ShareTriangleCache(cache);
            SetStateFlags(kRendersThroughCache, mesh, true);
        }
    }
    // Stored last with release, so a thread that reads true with acquire also sees the meshes
    // already set up.
    leafCacheGiven_.store(true, std::memory_order_release);
}

void C3dTree::DropLeafCache_()
{
    leafCacheGiven_.store(false, std::memory_order_release);
    STriangleCache* cache = TriangleCache();
    CLeafMeshSet* shape = treeData_ ? treeData_->LeafShape() : nullptr;
    if (!cache || !shape)
        return;
    for (uint32_t i = 0; i < shape->EntryCount(); ++i) {
        C3dTriangleMesh* mesh = shape->Mesh(int32_t(i));
        // Another tree with the same leaf set may have given the meshes its own cache since; that
        // one stays.
        if (mesh && mesh->TriangleCache() == cache) {
            mesh->ShareTriangleCache(nullptr);
            SetStateFlags(kRendersThroughCache, mesh, false);
        }
    }
}

void C3dTree::EnsureLeafCache_(bool locked)
{
    const auto build = [this]() {
        // Asked again here because another thread may have finished the work while this one waited
        // for the lock.
        if (leafCacheGiven_.load(std::memory_order_acquire) || !leafMesh_)
            return;
        if (!TriangleCache()) {
            const float amount = leafMaterial_ && STriangleCache::sDisplacementAmount
                                     ? STriangleCache::sDisplacementAmount(*leafMaterial_)
                                     : 0.0f;
            if (!BuildStaticGeometry(amount))
                return;
            STriangleCache* cache = TriangleCache();
            (void)cache->SetSource(leafMaterial_, leafMesh_);
            if (TriangleTolerance() != 0.0f)
                cache->SetTolerance(TriangleTolerance());
            return;
        }
        // The cache is there but not with the meshes, as after a change of tree data.
        GiveLeafCache_();
    };
    if (locked) {
        CFcSemaphoreHolder hold(STriangleCache::BuildLock());
        build();
    } else {
        build();
    }
}

bool C3dTree::Nearest_(C3dObject& context, STreeHitCache* caches, SRay& ray, int32_t thread)
{
    if ((StateFlags() & kRendersThroughCache) && !ray.pick && !leafCacheGiven_.load(std::memory_order_acquire))
        EnsureLeafCache_(thread >= 0);
    C3dTreeData* data = treeData_;
    const int32_t slot = thread < 0 ? 0 : 1 + thread;
    if (!data || !data->HasGrid() || data->elements.empty()) {
        MissRay(context, ray, thread, true);
        return false;
    }
    STreeHitCache& cache = caches[slot];
    // An earlier call for this ray saved a hit beyond its far limit at the time; it is reported
    // once the limits reach it.
    if (HoldsSavedHit(context, ray, thread)) {
        if (!cache.element)
            return false;
        if (cache.distance >= ray.nearLimit && cache.distance <= ray.farLimit) {
            Report_(context, ray, cache, thread);
            return true;
        }
        ray.CountMiss();
        return false;
    }
    C3dObject*& tracer = thread < 0 ? data->lastTracer : data->tracers[thread];
    if (tracer != &context)
        tracer = &context;

    TakeRayIntoObjectSpace(context, ray);
    // The working copy in the tree's space, its origin pushed along the direction; its
    // distances are those of the ray less the push. Elements keep their caches by the copy's
    // identity, a fresh one of the ray's path for every walk, so that trees sharing the data
    // (a tree and its instances) never read each other's results, nor those of an earlier walk.
    SRay w(ray);
    w.direction = ray.objectDirection;
    w.origin = PointAlong(ray.objectOrigin, ray.objectDirection, kTreeOriginPush);
    TakeNextRayIdentity(w, thread);
    // Limits are shifted with the origin: a far limit of 5 becomes 4.99999, and the push is added
    // back to the hit distance at the end.
    w.nearLimit = ray.nearLimit - kTreeOriginPush;
    w.farLimit = ray.farLimit - kTreeOriginPush;
    w.nearestLimit = ray.nearestLimit - kTreeOriginPush;
    w.hitObject = nullptr;

    double entry = 0.0, exit = 0.0;
    if (!RayBoxEntryExit(data->bounds, w, entry, exit, false)) {
        MissRay(context, ray, thread, true);
        return false;
    }
    // An origin inside the bounds has a negative entry; the walk then starts at the origin itself.
    const double start = entry > 0.0 ? entry : 0.0;
    C3dVector from = PointAlong(w.origin, w.direction, start);
    const SBoundingBox& b = data->bounds;
    // Rounding can leave the entry point just outside the bounds, where no grid cell lies.
    from.x = from.x < b.min.x ? b.min.x : from.x > b.max.x ? b.max.x : from.x;
    from.y = from.y < b.min.y ? b.min.y : from.y > b.max.y ? b.max.y : from.y;
    from.z = from.z < b.min.z ? b.min.z : from.z > b.max.z ? b.max.z : from.z;
    SGridWalk walk;
    walk.Init(b, data->gridSize[0], data->gridSize[1], data->gridSize[2]);
    walk.Start(from, w.direction);
    const double nearLimit = w.nearLimit;
    bool found = false;
    int32_t c[3];
    while (!found && walk.Next(c)) {
        SBoundingBox cell;
        cell.min = C3dVector(b.min.x + c[0] * data->cellSize.x, b.min.y + c[1] * data->cellSize.y,
                             b.min.z + c[2] * data->cellSize.z);
        cell.max = C3dVector(cell.min.x + data->cellSize.x, cell.min.y + data->cellSize.y,
                             cell.min.z + data->cellSize.z);
        InflateBounds(cell, kTreeCellMargin);
        double cellNear = 0.0, cellFar = 0.0;
        if (!RayBoxEntryExit(cell, w, cellNear, cellFar, false))
            continue;
        // Cells come in order along the ray, so none after this one can hold anything nearer.
        if (cellNear > w.nearestLimit)
            break;
        // Elements may answer only within this cell. One that finds its hit farther on saves it,
        // lowers the nearest limit and returns false: in a cell from 2 to 3 a hit at 3.4 waits,
        // and the cell from 3 to 4 accepts it, unless something nearer turns up first.
        w.nearLimit = cellNear > nearLimit ? cellNear : nearLimit;
        w.farLimit = cellFar;
        uint32_t count = 0;
        const uint32_t* indices = data->CellIndices(c[0], c[1], c[2], count);
        for (uint32_t k = 0; k < count; ++k) {
            const SOptimizerTinyObject& entryObject = data->elements[indices[k]];
            C3dTinyObject* e = entryObject.object;
            const bool perThread = thread >= 0;
            if (perThread ? e->IsBoundsMissCachedPerThread(w) : e->IsBoundsMissCached(w))
                continue;
            if (perThread ? e->IsRayCachedPerThread(w) : e->IsRayCached(w)) {
                const double* kept = perThread ? e->DeferredHitDistanceMT(thread) : e->DeferredHitDistance();
                // A saved hit behind this cell's start or past a nearer one can no longer win, so
                // the element is struck off for the rest of the walk.
                if (!kept || *kept < w.nearLimit || *kept > w.nearestLimit) {
                    perThread ? e->CacheBoundsMissPerThread(w) : e->CacheBoundsMiss(w);
                    continue;
                }
            } else if (!RayHitsBox(entryObject.box, w)) {
                perThread ? e->CacheBoundsMissPerThread(w) : e->CacheBoundsMiss(w);
                continue;
            }
            if (perThread ? e->IntersectNearestMT(w) : e->IntersectNearest(w)) {
                found = true;
                // The remaining elements of the cell are still asked, now up to this distance, so
                // the last one accepted is the nearest of the cell.
                w.farLimit = w.nearestLimit = w.hitDistance;
                cache.element = e;
                cache.hitObject = w.hitObject;
                cache.distance = w.hitDistance;
            }
        }
        if (cellFar >= exit)
            break;
    }
    if (!found) {
        MissRay(context, ray, thread, true);
        return false;
    }
    STreeHitCache hit = cache;
    // The element's world is the tree's space, so its world point serves as the object point here;
    // only the distance needs correcting, by the push.
    hit.distance = w.hitDistance + kTreeOriginPush;
    hit.point = w.hit.worldPoint;
    hit.normal = w.hit.normal;
    hit.shadingNormal = w.hit.shadingNormal;
    hit.u = w.hit.u;
    hit.v = w.hit.v;
    hit.tangentU = w.hit.tangentU;
    hit.tangentV = w.hit.tangentV;
    const double t = hit.distance;
    // For limits of 1 and 10, a hit at 4 is reported and one at 0.5 is a miss. One at 20 with a
    // nearest limit of 50 is saved below, makes 20 the new nearest limit and returns false until
    // the caller's far limit reaches it.
    if (t < ray.farLimit) {
        if (t > ray.nearLimit) {
            Report_(context, ray, hit, thread);
            return true;
        }
        MissRay(context, ray, thread, true);
        return false;
    }
    if (t <= ray.nearestLimit) {
        if (thread < 0)
            context.CacheObjectRay(ray);
        else
            context.CacheObjectRayPerThread(ray);
        cache = hit;
        ray.nearestLimit = t;
        ray.CountMiss();
        return false;
    }
    MissRay(context, ray, thread, true);
    return false;
}

// On true the tree owns the leaf and deletes it in its destructor; on false it remains the
// caller's.
bool AddLeaf(C3dTree& tree, C3dLeaf* leaf)
{
    if (!leaf)
        return false;
    SOptimizerTinyObject entry;
    entry.object = leaf;
    entry.box = leaf->Bounds();
    InflateBox(entry.box, 0.01);
    try {
        tree.leafTable.push_back(entry);
    } catch (...) {
        return false;
    }
    // The first leaf replaces the box instead of extending it, so the earlier contents do not
    // count.
    if (tree.leafTableCount == 0)
        tree.leafBox = entry.box;
    else
        ExtendBoundsByBox(entry.box, tree.leafBox);
    ++tree.leafTableCount;
    return true;
}

// ---- Tree instances ---------------------------------------------------------------------------

C3dObject* C3dTree::NewSameClass() const { return NewValidEntity<C3dTreeInstance>(); }

// ---- Forward duplicates -----------------------------------------------------------------------

namespace {
uint32_t gTreeRandom15State = 1;
} // namespace

// A linear congruential generator whose unsigned product wraps at 32 bits; bits 16 to 30 give 0 to
// 32767. From the starting state of 1 the first value is 16838. The state is shared by all trees,
// so each call shifts what later callers get.
int32_t TreeRandom15()
{
    gTreeRandom15State = gTreeRandom15State * 1103515245u + 12345u;
    return int32_t((gTreeRandom15State >> 16) & 0x7FFFu);
}

C3dObject* C3dTree::DuplicateForward(C3dBaseSys* database, bool withChildren, bool passTrackTarget,
                                     bool copyTimelines, bool uniqueName, bool shareMaterial)
{
    C3dObject* copy = Duplicate(database, withChildren, passTrackTarget, copyTimelines, uniqueName, shareMaterial);
    auto* tree = dynamic_cast<C3dTree*>(copy);
    if (!tree)
        return copy;
    // The variation's draws: a seed, and one factor r + 0.5 each for the distribution and the two
    // branch angles, which are put back at once (exactly, not through a float).
    CRandom::uint32_(CRandom::gs);
    // The values are not used, but the draws move the generator on, and later draws depend on how
    // many were taken.
    for (int i = 0; i < 3; ++i)
        TreeRandom15();
    // RebuildGrid reports an error when there are no tree data, so a copy without any skips it and
    // is kept.
    if (tree->TreeData() && tree->RebuildGrid() != kNoErr) {
        DisposeObject(copy);
        return nullptr;
    }
    return copy;
}

// Depth first, each object before its children. It adds to what the table already holds, and a
// null object adds nothing.
int32_t CollectSubtree(CDynTable<C3dObject*>& table, C3dObject* object)
{
    if (!object)
        return kNoErr;
    table.Grow(object, 1);
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        CollectSubtree(table, object->GetChild(i));
    return kNoErr;
}
