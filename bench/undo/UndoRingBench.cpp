// The memory the document's undo ring holds: after 16 moves, and after one deletion, of a scene
// of one 1,000,000-vertex mesh and of a scene of 10,000 spheres; and after 16 attribute edits of
// the mesh.
//
// The heap in use (glibc's mallinfo2: the pool and everything else take their memory from
// malloc) is read before and after the actions are posted; the difference is what the ring
// holds. A move is made as a drag makes it: a matrix action records the objects, they move, the
// action captures their changed channels and is posted. --full posts the actions unpacked (each
// object with its full record), for comparison.
//
//   undo_ring_bench [--vertices n] [--objects n] [--full]

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/scene/DeleteAction.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ObjectTransform.h"

namespace {

constexpr int kMoves = 16;

size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

bool gUndoBenchFull = false;

// A matrix action that keeps its full records when posted.
class CUndoBenchUnpackedAction : public CMatrixAction {
public:
    using CMatrixAction::CMatrixAction;
    void Posted(const CUndoManager&) override {}
};

// One measured scene: a fresh document whose database holds the objects that make builds.
struct SUndoBenchScene {
    std::unique_ptr<C3dDocument> document;
    std::vector<C3dObject*> objects;
};

bool UndoBenchAdd(SUndoBenchScene& scene, C3dObject* o)
{
    if (!o || scene.document->Database()->Add(o) != 0)
        return false;
    scene.objects.push_back(o);
    return true;
}

// Moves the objects (all of them at once, or only the first) kMoves times, each move posted.
size_t UndoBenchMoves(SUndoBenchScene& scene, bool all)
{
    const size_t before = HeapInUse();
    for (int m = 0; m < kMoves; ++m) {
        CMatrixAction* action = gUndoBenchFull ? new CUndoBenchUnpackedAction(scene.document.get())
                                               : new CMatrixAction(scene.document.get());
        const size_t n = all ? scene.objects.size() : 1;
        for (size_t i = 0; i < n; ++i)
            if (action->AddObject(scene.objects[i], false) != 0) {
                delete action;
                return 0;
            }
        for (size_t i = 0; i < n; ++i)
            (void)scene.objects[i]->OffsetPosition(C3dVector(0.5, 0, 0), false, false);
        (void)action->CaptureChangedChannels();
        (void)scene.document->UndoManager().PostAction(action);
    }
    return HeapInUse() - before;
}

// The attribute editor as the attributes action needs it: values are recorded, not applied.
class CUndoBenchEditor : public IObjectAttributesEditor {
public:
    uint32_t ChangeMask() const override { return mask_; }
    void SetChangeMask(uint32_t mask) override { mask_ = mask; }
    int32_t ApplyGeometryPlacement(C3dObject*, const SAttrValues&) override { return 0; }
    int32_t ApplyToObject(const CWorldKeyTable*, const SAttrValues&, C3dObject*, bool) override { return 0; }

private:
    uint32_t mask_ = 0;
};

// kMoves attribute edits of the first object, each posted as the attributes dialog posts it:
// the object registered with its values before, the values after stored.
size_t UndoBenchAttributeEdits(SUndoBenchScene& scene, IObjectAttributesEditor& editor)
{
    const size_t before = HeapInUse();
    for (int m = 0; m < kMoves; ++m) {
        auto* action = new CAttributesAction(scene.document.get(), &editor);
        SAttrValues values;
        values.origin.Set(double(m), 0, 0);
        if (action->RegisterObject(scene.objects[0], values) != 0) {
            delete action;
            return 0;
        }
        values.origin.Set(double(m + 1), 0, 0);
        (void)action->SetAfterValues(0, values);
        (void)scene.document->UndoManager().PostAction(action);
    }
    return HeapInUse() - before;
}

// Deletes the objects (the top-level ones) as the delete command does, into one posted action.
size_t UndoBenchDelete(SUndoBenchScene& scene)
{
    C3dDocument* document = scene.document.get();
    const size_t before = HeapInUse();
    auto* action = new CDeleteAction(document->Database(), document);
    for (C3dObject* o : scene.objects)
        document->DeleteObject(action, o, true, 1);
    (void)document->RebuildSpools(true);
    (void)document->UndoManager().PostAction(action);
    return HeapInUse() - before;
}

void UndoBenchReport(const char* scene, const char* what, size_t bytes, size_t records)
{
    std::printf("%-28s %-34s %12zu bytes %9.3f MB", scene, what, bytes, double(bytes) / (1024.0 * 1024.0));
    if (records)
        std::printf("  %7.1f bytes/record", double(bytes) / double(records));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    size_t vertexCount = 1000000, objectCount = 10000;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0)
            gUndoBenchFull = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--vertices") == 0)
            vertexCount = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--objects") == 0)
            objectCount = std::strtoull(argv[i + 1], nullptr, 10);
    }
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1ull << 34);
    CHeadlessAppl appl;
    const std::string scratchPath = "/tmp/undo_ring_bench_" + std::to_string(getpid()) + ".tmp";
    CFileSp scratch(scratchPath.c_str());
    if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
        std::fprintf(stderr, "no scratch environment\n");
        return 1;
    }
    std::printf("undo ring: %d slots, %zu bytes; a full matrix record %zu bytes per object; %s\n",
                CUndoManager::kRingSize, sizeof(CUndoManager), sizeof(CMatrixAction::SavedInfo),
                gUndoBenchFull ? "actions kept unpacked" : "actions packed when posted");

    const std::string meshName = "mesh of " + std::to_string(vertexCount) + " vertices";
    {
        SUndoBenchScene scene{std::make_unique<C3dDocument>(), {}};
        if (!scene.document->EngineInit())
            return 1;
        auto* mesh = NewValidEntity<C3dTriangleMesh>();
        if (!mesh)
            return 1;
        const size_t before = HeapInUse();
        mesh->vertices.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            mesh->vertices[i] = C3dVector(double(i % 1000), double((i / 1000) % 7), double(i / 1000));
        mesh->ComputeBounds();
        if (!UndoBenchAdd(scene, mesh))
            return 1;
        UndoBenchReport(meshName.c_str(), "the mesh itself", HeapInUse() - before, 0);
        UndoBenchReport(meshName.c_str(), "16 moves of the mesh", UndoBenchMoves(scene, true), kMoves);
        CUndoBenchEditor editor;
        scene.document->UndoManager().ClearHistory();
        UndoBenchReport(meshName.c_str(), "16 attribute edits of the mesh", UndoBenchAttributeEdits(scene, editor),
                        kMoves);
        UndoBenchReport(meshName.c_str(), "then its deletion", UndoBenchDelete(scene), 1);
    }

    const std::string objectsName = std::to_string(objectCount) + " spheres";
    {
        SUndoBenchScene scene{std::make_unique<C3dDocument>(), {}};
        if (!scene.document->EngineInit())
            return 1;
        const size_t before = HeapInUse();
        for (size_t i = 0; i < objectCount; ++i)
            if (!UndoBenchAdd(scene, NewValidEntity<C3dSphere>()))
                return 1;
        UndoBenchReport(objectsName.c_str(), "the objects themselves", HeapInUse() - before, 0);
        UndoBenchReport(objectsName.c_str(), "16 moves of one of them", UndoBenchMoves(scene, false), kMoves);
        scene.document->UndoManager().ClearHistory();
        UndoBenchReport(objectsName.c_str(), "16 moves of all of them", UndoBenchMoves(scene, true),
                        kMoves * scene.objects.size());
        scene.document->UndoManager().ClearHistory();
        UndoBenchReport(objectsName.c_str(), "their deletion", UndoBenchDelete(scene), scene.objects.size());
    }
    std::remove(scratchPath.c_str());
    return 0;
}
