#include "quarn/tree/LeafMeshSet.h"

#include <cstring>
#include <new>

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/math/34Matrix.h"

void CLeafMeshSet::SetName(const char* text)
{
    std::strncpy(name, text ? text : "", kNameSize - 1);
    name[kNameSize - 1] = 0;
}

void CLeafMeshSet::Release(CLeafMeshSet* set)
{
    if (set && --set->references <= 0)
        delete set;
}

void CLeafMeshSet::DeleteEntries()
{
    for (SEntry& e : entries)
        delete e.mesh;
    entries.clear();
}

namespace {

constexpr double kLeafMeshSetVertices[20][3] = {
    {0, 0.2, 0},          {0.12, 0.18, 0.015},   {0.3, 0.3, 0.015},     {0.35, 0.5, 0.045},  {0.3, 0.7, 0.1},
    {0.15, 0.9, 0.26},    {0, 1, 0.37},          {-0.15, 0.9, 0.26},    {-0.3, 0.7, 0.1},    {-0.35, 0.5, 0.045},
    {-0.3, 0.3, 0.015},   {-0.12, 0.18, 0.015},  {0, 0.3, 0.03},        {0, 0.5, 0.075},     {0, 0.7, 0.15},
    {0, 0.9, 0.3},        {0.01, 0.2, 0},        {0.01, 0, 0},          {-0.01, 0, 0},       {-0.01, 0.2, 0},
};

constexpr int32_t kLeafMeshSetTriangles[20][3] = {
    {0, 1, 2},    {0, 10, 11},  {0, 2, 12},   {0, 12, 10},  {12, 2, 3},  {12, 9, 10},  {12, 3, 13},
    {12, 13, 9},  {13, 3, 4},   {13, 8, 9},   {13, 4, 14},  {13, 14, 8}, {14, 4, 5},   {14, 7, 8},
    {14, 5, 15},  {14, 15, 7},  {15, 5, 6},   {15, 6, 7},   {16, 17, 19}, {17, 18, 19},
};

// The object flag every leaf mesh carries.
constexpr uint32_t kLeafMeshSetObjectFlag = 0x2000000;

} // namespace

bool MakeDefaultLeafShape(CLeafMeshSet*& out)
{
    out = nullptr;
    auto* set = new (std::nothrow) CLeafMeshSet;
    if (!set)
        return false;
    set->SetName("Default");
    set->references = 1;
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh());
    if (!mesh || !mesh->IsValid()) {
        delete mesh;
        out = set;
        return true;
    }
    set->entries.push_back({mesh, 1, 0.0});
    bool ok = true;
    for (const auto& v : kLeafMeshSetVertices) {
        const C3dVector p(v[0], v[1], v[2]);
        ok = ok && mesh->AddVertex(&p);
    }
    for (const auto& t : kLeafMeshSetTriangles)
        ok = ok && mesh->AddFaceByIndices(t[0], t[1], t[2]) == 0;
    ok = ok && mesh->RebuildFaceTable() == 0;
    if (ok) {
        mesh->SetSmoothingAngle(180.0);
        ok = mesh->RecomputeFlatNormals(false) == 0 && mesh->SmoothNormals(nullptr, false) == 0 &&
             mesh->SetSmoothingAll(true) == 0;
    }
    if (!ok) {
        delete set;
        return false;
    }
    mesh->SetDefaults();
    C3dObject::SetObjectFlags(kLeafMeshSetObjectFlag, mesh, true);
    mesh->SetFrameMatrix(C34Matrix());
    mesh->ComputeBounds();
    out = set;
    return true;
}
