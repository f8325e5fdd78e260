/*
 * Stores trees and materials in preset files and applies such files to a tree. Saving a tree
 * gathers its parts as blocks in a CBlocksPreset and writes that; loading reads the whole preset
 * first and then applies its blocks one by one in file order. A material travels as the bytes of a
 * complete resource file, so packing and unpacking it both go through a temporary file. A function
 * that makes a block owns it until AddBlock has accepted it, and deletes it on any earlier
 * failure.
 */
#include "quarn/tree/TreePresetFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/files/BlockPreset.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"

const char* const kTreePresetName = "Quarn Tree Preset";

namespace {

// The framework code a damaged preset file is reported with.
constexpr int32_t kPresetDamaged = -36;

// A resource file's bytes; false when it cannot be read whole.
bool ReadWholeFile(const std::string& path, std::vector<char>& out)
{
    // An empty file counts as read and gives no bytes, so a caller that needs content has to test
    // for that itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (...) {
        // Growing the vector can throw; callers expect a plain false instead.
        return false;
    }
    return !in.bad();
}

bool WriteWholeFile(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(data, std::streamsize(size));
    return bool(out);
}

CSpoolSys* PresetScratchSpool() { return HostScratchSpool(); }

// The material written into a resource file as resource 1, the file's bytes taken.
bool MaterialToBytes(C3dMaterial& material, std::vector<char>& bytes)
{
    std::string path;
    if (!TempPresetMaterialFile(path))
        return false;
    (void)std::remove(path.c_str());
    bool ok = false;
    {
        // The inner scope matters: the store, which points at the environment, goes first, then
        // the environment, and only after both are gone is the file read back.
        CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                         CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                         &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
        if (env.IsValid()) {
            CResourceEntityStore store(&env, PresetScratchSpool());
            // The material is stored under id 1, where MaterialFromBytes looks for it. Its own id
            // is put back whether or not the entries could be added, so saving does not renumber
            // the material in memory.
            const int32_t id = material.ResourceId();
            material.SetResourceId(1);
            ok = material.AddResEntries(store) == kNoErr;
            material.SetResourceId(id);
        }
    }
    ok = ok && ReadWholeFile(path, bytes);
    (void)std::remove(path.c_str());
    // A resource file without bytes cannot hold the material, so empty output counts as failure.
    return ok && !bytes.empty();
}

// The material read from the bytes of a resource file holding it as resource 1.
bool MaterialFromBytes(C3dMaterial& material, const char* data, size_t size)
{
    std::string path;
    // The input is tested first, so null or empty data does not even create the temporary folder.
    if (!data || !size || !TempPresetMaterialFile(path))
        return false;
    bool ok = WriteWholeFile(path, data, size);
    if (ok) {
        CResourceEnv env(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                         CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                         &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
        ok = env.IsValid();
        if (ok) {
            // Read into a scratch material first, so that a damaged block leaves the target.
            std::unique_ptr<C3dMaterial> read(CreateMaterial());
            CResourceEntityStore store(&env, PresetScratchSpool());
            // The order carries the guarantee: the target is touched by CopyFrom only after Load
            // has succeeded on the scratch material.
            ok = read && read->Load(store, 1) == kNoErr && material.CopyFrom(*read) == kNoErr;
        }
    }
    (void)std::remove(path.c_str());
    return ok;
}

void TellPresetError()
{
    HostTell(kPresetDamaged);
}

} // namespace

// Answers a path and does not create the file. The folder is made on the first successful call and
// kept in a static for the rest of the process, so each call gives the same path. Callers
// therefore handle one material at a time and remove the file when done.
bool TempPresetMaterialFile(std::string& path)
{
    static std::string folder;
    if (folder.empty()) {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarn-presets-XXXXXX";
        // mkdtemp overwrites the six X in place, so it needs a writable, zero-terminated buffer.
        // When it fails, folder stays empty and the next call tries again.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data()))
            return false;
        folder = name.data();
    }
    path = folder + "/Preset.pmat";
    return true;
}

// The preset is not opened as a resource file in place: its bytes go through MaterialFromBytes
// like those of a material block, so a file that cannot be read leaves the material as it was.
int32_t LoadMaterialPresetFile(const CFileSp& spec, C3dMaterial& material)
{
    std::vector<char> bytes;
    if (!spec.Path() || !ReadWholeFile(spec.Path(), bytes) || bytes.empty())
        return 1;
    return MaterialFromBytes(material, bytes.data(), bytes.size()) ? 0 : 1;
}

int32_t SaveMaterialPresetFile(const CFileSp& spec, C3dMaterial& material)
{
    std::vector<char> bytes;
    if (!spec.Path() || !MaterialToBytes(material, bytes))
        return 1;
    // The new content is written next to the target, so the rename stays in one directory and
    // replaces the old file in one step. Until then the old preset is untouched, and a failure
    // removes only the partial file.
    const std::string target = spec.Path();
    const std::string temporary = target + ".part";
    if (!WriteWholeFile(temporary, bytes.data(), bytes.size()) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        (void)std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

// ---- Settings, curve and mesh blocks ----------------------------------------------------------

int32_t MakeTreeSettingsBlock(CBlocksPreset* preset, C3dTree* tree)
{
    if (!preset || !tree || !tree->Parms())
        return 1;
    const C3dTreeParms& p = *tree->Parms();
    auto* b = new (std::nothrow) CTreeSettingsBlock_v2;
    if (!b)
        return 1;
    b->minBranchesPerSegment = p.MinBranchesPerSegment;
    b->maxBranchesPerSegment = p.MaxBranchesPerSegment;
    b->minSegments = p.MinSegments;
    b->maxSegments = p.MaxSegments;
    b->leavesPerTwig = p.leafCount;
    b->minBranchAngle = p.MinBranchAngle;
    b->maxBranchAngle = p.maxbranchangle;
    b->branchStartWidth = p.branchstartwidth;
    b->branchEndWidth = p.branchendwidth;
    b->minBranchingWidth = p.minbranchingwidth;
    b->maxBranchingWidth = p.maxbranchingwidth;
    b->randomness = p.randomness;
    b->segmentDistribution = p.segmentDistribution;
    b->leafSize = p.leafSize;
    b->leafFormation = p.LeafFormation;
    b->rotation = p.rotation;
    b->gravity = p.gravity;
    b->treeSize = tree->GetScaledExtent();
    // Once accepted the block belongs to the preset; a refused one is still ours to delete.
    if (!preset->AddBlock(b)) {
        delete b;
        return 1;
    }
    return 0;
}

// Shared by both settings versions, since ApplyTreeSettingsBlock passes its newer block here as
// well. Seed, names, outline and leaf mesh set keep their values.
int32_t ApplyTreeSettingsBlockV1(C3dTree* tree, CTreeSettingsBlock* b)
{
    if (!tree || !b || !tree->Parms())
        return 1;
    C3dTreeParms& p = *tree->Parms();
    p.LeafFormation = b->leafFormation;
    p.leafSize = b->leafSize;
    p.segmentDistribution = b->segmentDistribution;
    p.maxbranchingwidth = b->maxBranchingWidth;
    p.minbranchingwidth = b->minBranchingWidth;
    p.maxbranchangle = b->maxBranchAngle;
    p.MinBranchAngle = b->minBranchAngle;
    p.MinBranchesPerSegment = b->minBranchesPerSegment;
    p.MaxBranchesPerSegment = b->maxBranchesPerSegment;
    p.MinSegments = b->minSegments;
    p.MaxSegments = b->maxSegments;
    p.branchstartwidth = b->branchStartWidth;
    p.branchendwidth = b->branchEndWidth;
    p.randomness = b->randomness;
    p.gravity = b->gravity;
    p.leafCount = b->leavesPerTwig;
    return 0;
}

int32_t ApplyTreeSettingsBlock(C3dTree* tree, CTreeSettingsBlock_v2* b)
{
    if (!tree || !b || !tree->Parms())
        return 1;
    // The size is judged apart from the other settings: a block with size (2, 0, 2) leaves the
    // tree's extent alone, but its settings are still applied and the answer is 0. A NaN fails
    // each comparison, and the upper bound keeps infinity out.
    const C3dVector& s = b->treeSize;
    // A size that is no size (zero, negative, NaN or infinite) is not applied.
    if (s.x > 0 && s.y > 0 && s.z > 0 && s.x < 1e12 && s.y < 1e12 && s.z < 1e12)
        tree->FitObjectToBox(s);
    return ApplyTreeSettingsBlockV1(tree, b);
}

// The points go in from p[0] to p[3]; ApplySplineBlock relies on this order when it takes them
// from the front.
int32_t StoreShapeCurveBlock(C3dTree* tree, CBlocksPreset* preset)
{
    if (!tree || !preset || !tree->Parms())
        return 1;
    auto* b = new (std::nothrow) CSplineBlock;
    if (!b)
        return 1;
    C3dVector points[4];
    GetShapeCurvePoints(*tree->Parms(), points);
    for (const C3dVector& q : points)
        if (!b->AddPoint(q.x, q.y, q.z)) {
            delete b;
            return 1;
        }
    if (!preset->AddBlock(b)) {
        delete b;
        return 1;
    }
    return 0;
}

int32_t ApplySplineBlock(C3dTree* tree, CSplineBlock* block)
{
    // The count is tested up front because the loop below does not check whether a point was
    // there.
    if (!tree || !block || !tree->Parms() || block->PointCount() < 4)
        return 1;
    C3dVector p[4];
    for (C3dVector& q : p) {
        block->FirstPoint(q.x, q.y, q.z);
        block->PopFirstPoint();
    }
    // Points whose curve leaves the unit square are refused and the tree keeps its outline. The
    // answer is 0 all the same: it says that the block held four points, not that the outline
    // changed.
    C3dTreeParms::SetShapeFromPoints(p[0], p[1], p[2], p[3], *tree->Parms());
    return 0;
}

// Only the first mesh of the leaf set is stored, without its material, which MakeLeafMaterialBlock
// packs separately. A tree with no leaf mesh answers 1 and adds nothing.
int32_t MakeLeafMeshBlock(C3dTree* tree, CBlocksPreset* preset)
{
    CLeafMeshSet* shape = tree && tree->Parms() ? tree->Parms()->LeafMeshSet() : nullptr;
    C3dTriangleMesh* mesh = shape ? shape->Mesh(0) : nullptr;
    if (!preset || !mesh)
        return 1;
    auto* b = new (std::nothrow) CMeshBlock;
    if (!b)
        return 1;
    // ok is part of each loop condition, so the first refused element ends all the loops and the
    // half-filled block is deleted below.
    bool ok = true;
    for (uint32_t i = 0; ok && i < mesh->VertexCount(); ++i) {
        const C3dVector& v = *mesh->GetVertex(i);
        ok = b->AddVertex(v.x, v.y, v.z);
    }
    for (uint32_t i = 0; ok && i < mesh->NormalCount(); ++i) {
        const C3dVector& v = *mesh->GetNormal(i);
        ok = b->AddNormal(v.x, v.y, v.z);
    }
    for (uint32_t i = 0; ok && i < mesh->UVCount(); ++i) {
        const C2Vector& t = *mesh->GetUV(i);
        ok = b->AddTexCoord(t.x, t.y);
    }
    for (uint32_t i = 0; ok && i < mesh->FaceCount(); ++i) {
        const SMeshFace& f = *mesh->GetFace(i);
        // A face is open between BeginFace and EndFace, and its nine indices go in as three
        // vertices, three normals and three UVs, each group in corner order. ApplyMeshBlockToShape
        // reads the groups back the same way.
        ok = b->BeginFace() && b->SetFaceCornerCount(3);
        for (int k = 0; ok && k < 3; ++k)
            ok = b->AddFaceVertex(f.vertex[k]);
        for (int k = 0; ok && k < 3; ++k)
            ok = b->AddFaceNormal(f.normal[k]);
        for (int k = 0; ok && k < 3; ++k)
            ok = b->AddFaceTexCoord(f.uv[k]);
        ok = ok && b->EndFace();
    }
    if (!ok || !preset->AddBlock(b)) {
        delete b;
        return 1;
    }
    return 0;
}

// Leaf sets are shared between parameter sets after an assignment, so the new mesh appears in each
// holder of this set, not just in this tree. CopyLeafShape gives a separate set where that is
// unwanted.
int32_t ApplyMeshBlockToTree(C3dTree* tree, CMeshBlock* block)
{
    return ApplyMeshBlockToShape(tree && tree->Parms() ? tree->Parms()->LeafMeshSet() : nullptr, block);
}

// Builds a complete new mesh from the block and exchanges it for the set's entries only at the
// end, so a failure before that leaves the old leaves in place. The block is emptied along the way
// and cannot be applied twice. Afterwards the set has exactly one entry, however many it had
// before.
int32_t ApplyMeshBlockToShape(CLeafMeshSet* shape, CMeshBlock* block)
{
    if (!shape || !block)
        return 1;
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh());
    if (!mesh)
        return 1;
    bool ok = true;
    double x, y, z;
    // Each element is popped only after the mesh has accepted it; without the pop the loop would
    // see the same vertex again.
    while (ok && block->FirstVertex(x, y, z)) {
        const C3dVector v(x, y, z);
        ok = mesh->AddVertex(&v) && block->PopVertex();
    }
    while (ok && block->FirstNormal(x, y, z)) {
        const C3dVector v(x, y, z);
        ok = mesh->AddNormal(&v) && block->PopNormal();
    }
    double u, v;
    while (ok && block->FirstTexCoord(u, v)) {
        const C2Vector t{float(u), float(v)};
        ok = mesh->AddUV(&t) && block->PopTexCoord();
    }
    // Taken after the three lists are complete and before the first face, because the face indices
    // are checked against them.
    const int32_t limits[3] = {int32_t(mesh->VertexCount()), int32_t(mesh->NormalCount()), int32_t(mesh->UVCount())};
    while (ok && block->NextFace()) {
        SMeshFace face;
        // Leaf meshes are triangles; a face of another corner count is not taken.
        bool take = block->FaceCornerCount() == 3;
        int32_t* lists[3] = {face.vertex, face.normal, face.uv};
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 3; ++k) {
                int32_t index = 0;
                const bool got = l == 0   ? block->FirstFaceVertex(index)
                                 : l == 1 ? block->FirstFaceNormal(index)
                                          : block->FirstFaceTexCoord(index);
                // Indices are popped even when the face is already refused, so that the next read
                // sees the next index.
                if (got)
                    (void)(l == 0 ? block->PopFaceVertex() : l == 1 ? block->PopFaceNormal() : block->PopFaceTexCoord());
                // A mesh without normals or UVs still has index 0 in those slots, so 0 is let
                // through for an empty list. With 0 UVs a UV index of 0 passes and 1 refuses the
                // face; with 8 UVs the range is 0 to 7.
                take = take && got && index >= 0 && (index < limits[l] || (limits[l] == 0 && index == 0));
                lists[l][k] = index;
            }
        block->PopFace();
        // A refused face is skipped and the rest of the mesh is still taken.
        if (!take)
            continue;
        const C3dVector& a = *mesh->GetVertex(uint32_t(face.vertex[0]));
        const C3dVector& b = *mesh->GetVertex(uint32_t(face.vertex[1]));
        const C3dVector& c = *mesh->GetVertex(uint32_t(face.vertex[2]));
        // The cross product of a - c and b - a points to the side from which the corners run
        // counterclockwise: a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) give e1 = (0, -1, 0), e2 =
        // (1, 0, 0) and n = (0, 0, 1). Corners on one line give a zero vector, which has no
        // direction to normalise and stays zero.
        C3dVector e1(a.x - c.x, a.y - c.y, a.z - c.z), e2(b.x - a.x, b.y - a.y, b.z - a.z);
        C3dVector n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (n.x != 0 || n.y != 0 || n.z != 0)
            n.Normalize();
        face.faceNormal = n;
        // The flags tell that the index 0 accepted above for an empty list refers to nothing.
        for (int k = 0; k < 3; ++k)
            face.cornerFlags[k] = uint8_t((limits[1] ? 0 : SMeshFace::kCornerNoNormal) | (limits[2] ? 0 : SMeshFace::kCornerNoUV));
        face.flags = uint8_t(SMeshFace::kSmooth | (limits[2] ? SMeshFace::kHasUVs : 0));
        ok = mesh->AddFace(&face);
    }
    // The block holds no material, so the old first mesh passes its own on. This has to happen
    // before DeleteEntries.
    if (ok && shape->Mesh(0))
        mesh->SetMaterial(shape->Mesh(0)->Material());
    ok = ok && FinishLeafMesh(*mesh, false) == kNoErr && mesh->RecomputeFlatNormals(false) == kNoErr;
    if (!ok) {
        delete mesh;
        return 1;
    }
    try {
        // The vector is allocated before the old entries go, so running out of memory here costs
        // only the new mesh. The move afterwards needs no allocation.
        std::vector<CLeafMeshSet::SEntry> entries{{mesh, 0, 0.0}};
        shape->DeleteEntries();
        shape->entries = std::move(entries);
    } catch (...) {
        delete mesh;
        return 1;
    }
    return 0;
}

// Makes a set that shares no mesh with the source. On success the caller holds its single
// reference and has to release it; on failure copy is null.
bool CopyLeafShape(const CLeafMeshSet* source, CLeafMeshSet*& copy)
{
    copy = nullptr;
    if (!source)
        return false;
    auto* set = new (std::nothrow) CLeafMeshSet;
    if (!set)
        return false;
    // Set before the entries are filled, so that the failure paths below can drop this one
    // reference with Release.
    set->references = 1;
    std::memcpy(set->name, source->name, sizeof set->name);
    set->presetFlags = source->presetFlags;
    set->presetVersion = source->presetVersion;
    set->presetIdentity = source->presetIdentity;
    for (const CLeafMeshSet::SEntry& e : source->entries) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh());
        // An entry without a mesh gets a new empty mesh in the copy, so the entry numbers stay the
        // same.
        if (!mesh || (e.mesh && e.mesh->CopyValuesTo(mesh) != kNoErr)) {
            delete mesh;
            CLeafMeshSet::Release(set);
            return false;
        }
        try {
            set->entries.push_back({mesh, e.word, e.value});
        } catch (...) {
            // The mesh is not in the set until push_back has succeeded, so it is deleted on its
            // own.
            delete mesh;
            CLeafMeshSet::Release(set);
            return false;
        }
    }
    copy = set;
    return true;
}

// ---- Material blocks --------------------------------------------------------------------------

bool MakeMaterialBlock(C3dMaterial& material, CMatBlock& block)
{
    // The block's data is a whole resource file, not a list of fields, so MaterialFromBytes can
    // open it again.
    std::vector<char> bytes;
    return MaterialToBytes(material, bytes) && block.SetData(bytes.data(), uint32_t(bytes.size()));
}

int32_t MakeTrunkMaterialBlock(CBlocksPreset* preset, C3dMaterial* material)
{
    if (!preset || !material)
        return 1;
    auto* b = new (std::nothrow) CTrunkMatBlock;
    // AddBlock stands last because the preset owns the block after it succeeds. Deleting a null b,
    // when the allocation failed, does nothing.
    if (!b || !MakeMaterialBlock(*material, *b) || !preset->AddBlock(b)) {
        delete b;
        return 1;
    }
    return 0;
}

int32_t MakeLeafMaterialBlock(C3dTree* tree, CBlocksPreset* preset)
{
    CLeafMeshSet* shape = tree && tree->Parms() ? tree->Parms()->LeafMeshSet() : nullptr;
    auto* material = tree ? dynamic_cast<C3dMaterial*>(tree->LeafMaterial()) : nullptr;
    // The material comes from the tree, but it is stored only when there is a leaf mesh to wear
    // it; ApplyLeafMaterialBlock asks for a first mesh as well.
    if (!preset || !shape || shape->EntryCount() == 0 || !shape->Mesh(0) || !material)
        return 1;
    auto* b = new (std::nothrow) CLeafMatBlock;
    if (!b || !MakeMaterialBlock(*material, *b) || !preset->AddBlock(b)) {
        delete b;
        return 1;
    }
    return 0;
}

// An existing leaf material is overwritten in place. A tree without one gets a new material, which
// is handed over only after the block's bytes were read into it, so a damaged block does not give
// the tree a blank material.
int32_t ApplyLeafMaterialBlock(CMatBlock* block, C3dTree* tree)
{
    CLeafMeshSet* shape = tree && tree->Parms() ? tree->Parms()->LeafMeshSet() : nullptr;
    if (!block || !shape || shape->EntryCount() == 0 || !shape->Mesh(0))
        return 1;
    C3dMaterial* target = dynamic_cast<C3dMaterial*>(tree->LeafMaterial());
    std::unique_ptr<C3dMaterial> fresh;
    if (!target) {
        fresh.reset(CreateMaterial());
        target = fresh.get();
    }
    if (!target || !MaterialFromBytes(*target, block->Data(), block->DataLength()))
        return 1;
    if (fresh && tree->SetMeshMaterial(fresh.release()) != kNoErr)
        return 1;
    return 0;
}

// Unlike the leaf case, no material is created here: a tree without a trunk material answers 1.
int32_t ApplyTrunkMaterialBlock(CMatBlock* block, C3dTree* tree)
{
    auto* target = tree ? dynamic_cast<C3dMaterial*>(tree->Material()) : nullptr;
    if (!block || !target)
        return 1;
    return MaterialFromBytes(*target, block->Data(), block->DataLength()) ? 0 : 1;
}

// ---- Tree object files ------------------------------------------------------------------------

int32_t WriteTreeObjectFile(const CFileSp& spec, C3dTree* tree)
{
    if (!tree || !tree->Parms())
        return 1;
    CBlocksPreset preset;
    preset.SetName(kTreePresetName);
    const int32_t version = kTreePresetVersion, flags = 0;
    preset.SetVersion(&version);
    preset.SetFlags(&flags);
    // The results of the block makers are not looked at: a part the tree does not have is left out
    // and the others are still written.
    if (auto* trunk = dynamic_cast<C3dMaterial*>(tree->Material()))
        MakeTrunkMaterialBlock(&preset, trunk);
    MakeTreeSettingsBlock(&preset, tree);
    StoreShapeCurveBlock(tree, &preset);
    // The mesh goes in before the leaf material because blocks are applied in file order, and a
    // leaf material is refused while the set has no mesh.
    MakeLeafMeshBlock(tree, &preset);
    MakeLeafMaterialBlock(tree, &preset);
    // The file is written whole beside the target and then takes its place: an old file of the
    // name is neither left with stale bytes after a shorter preset nor lost when writing fails.
    const std::string target = spec.Path() ? spec.Path() : "";
    if (target.empty())
        return 1;
    const std::string temporary = target + ".part";
    (void)std::remove(temporary.c_str());
    CFile file{CFileSp(temporary.c_str())};
    CPStream* stream = nullptr;
    bool written = false;
    // Each failed step throws into the handler below, so detaching the stream, closing the file
    // and removing the partial file are written once for all outcomes.
    try {
        if (file.Create("Vld6", "vtob") != kNoErr)
            throw std::runtime_error("File creation error");
        if (file.Open(CFile::kPermReadWrite) != kNoErr)
            throw std::runtime_error("File open error");
        stream = NewPStream();
        if (!stream)
            throw std::runtime_error("couldn't create stream");
        stream->SetFile(&file);
        preset.SetStream(stream);
        written = preset.Write();
    } catch (const std::exception&) {
        written = false;
    }
    // The preset outlives the stream, so it must let go of the stream before that is released; the
    // file is closed after both and before the rename.
    preset.SetStream(nullptr);
    if (stream)
        stream->Release();
    file.Close();
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        (void)std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

// Expects an open file and leaves closing it to the caller. There are three answers: kNoErr, 1
// when no stream could be made, and kPresetDamaged when the content could not be read. Only preset
// errors are caught; other exceptions pass through.
int32_t ReadPresetFile(CFile& file, CBlocksPreset& preset)
{
    CPStream* stream = NewPStream();
    if (!stream)
        return 1;
    stream->SetFile(&file);
    preset.SetStream(stream);
    bool read = false;
    try {
        read = preset.Read();
    } catch (const PresetExceptions::CPreset_Error&) {
        read = false;
    }
    preset.SetStream(nullptr);
    stream->Release();
    return read ? kNoErr : kPresetDamaged;
}

int32_t ReadTreeObjectFile(char* settingsVersion, const CFileSp& spec, C3dTree* tree)
{
    if (!tree || !tree->Parms())
        return 1;
    CFile file(spec);
    if (file.Open(CFile::kPermRead) != kNoErr)
        return 1;
    CBlocksPreset preset;
    const int32_t read = ReadPresetFile(file, preset);
    file.Close();
    // Without a stream nothing is known about the file, so the user is not told that it is
    // damaged.
    if (read == 1)
        return 1;
    if (read != kNoErr) {
        // A damaged file applies nothing.
        TellPresetError();
        return kPresetDamaged;
    }
    CBlockBase* block = nullptr;
    // FirstBlock only shows the block; after PopFirst it is owned here and deleted at the end of
    // each round.
    while (preset.FirstBlock(block)) {
        preset.PopFirst();
        std::unique_ptr<CBlockBase> owned(block);
        // The id alone decides the cast, so it has to match the block's class. Unknown ids are
        // skipped, and when a kind occurs twice the later block wins.
        switch (block->Id()) {
        case 1: ApplyMeshBlockToTree(tree, static_cast<CMeshBlock*>(block)); break;
        case 3: ApplySplineBlock(tree, static_cast<CSplineBlock*>(block)); break;
        case 4: ApplyLeafMaterialBlock(static_cast<CMatBlock*>(block), tree); break;
        case 5: ApplyTrunkMaterialBlock(static_cast<CMatBlock*>(block), tree); break;
        case 6:
            ApplyTreeSettingsBlockV1(tree, static_cast<CTreeSettingsBlock*>(block));
            // Tells the caller which settings block was applied, 0 for the older and 1 for the
            // newer. A file with neither leaves the value alone, so the caller should set it
            // beforehand.
            if (settingsVersion)
                *settingsVersion = 0;
            break;
        case 7:
            ApplyTreeSettingsBlock(tree, static_cast<CTreeSettingsBlock_v2*>(block));
            if (settingsVersion)
                *settingsVersion = 1;
            break;
        default: break;
        }
    }
    return 0;
}
