#include "quarn/shell/PosewrightTransfers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/scene/MeshBuilder.h"
#include "quarn/scene/SceneBounds.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/terrain/HeightField.h"

namespace {

constexpr double kBridgeTicks = 4800.0;

// The channel, the colour code and the name of each map kind.
struct SBridgeMapKind {
    const char* name;
    int32_t channel;
    int32_t code;
};
constexpr SBridgeMapKind kBridgeMapKinds[4] = {
    {"diffuse", kMatDiffuseC, 0}, {"ambient", kMatAmbientC, 1}, {"opacity", kMatTrans, 5}, {"bumpmap", kMatBump, 11}};

uint8_t BridgeByte(double v)
{
    return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

// The tessellation's polygons as one group of triangles (fans over each polygon's corners).
void BridgeTriangles(const std::vector<SMeshBuilder>& polygons, CBridgeData::CTriangleGroup& out)
{
    for (const SMeshBuilder& p : polygons) {
        const size_t n = p.pointIndexes.size();
        for (size_t k = 1; k + 1 < n; ++k)
            for (size_t corner : {size_t(0), k, k + 1}) {
                CBridgeData::SCorner c;
                c.position = p.pointIndexes[corner];
                c.texture = corner < p.valueIndexes.size() ? p.valueIndexes[corner] : 0;
                out.push_back(c);
            }
    }
}

} // namespace

C3dBaseSys* GetObjectDatabase(PosewrightBridge& bridge, C3dDocument* document)
{
    C3dBaseSys*& database = bridge.ReceivingDatabase();
    if (!database && document)
        database = document->CreateBaseSys(0, 100);
    return database;
}

CPosewrightTransfers::CPosewrightTransfers(PosewrightBridge& bridge, CDocWindow* window)
    : bridge_(bridge), window_(window)
{
}

C3dDocument* CPosewrightTransfers::Document_() const
{
    return window_ ? &window_->Document() : nullptr;
}

void CPosewrightTransfers::SetPointerBusy(bool busy)
{
    HostSetPointerBusy(busy);
}

void CPosewrightTransfers::NotifyError(const char* text)
{
    std::fprintf(stderr, "Quarn: %s\n", text ? text : "");
}

int32_t CPosewrightTransfers::StartPeer(int32_t installChoice)
{
    return starter_.StartPosewright(installChoice, [](const char* text) { std::fprintf(stderr, "Quarn: %s\n", text); });
}

double CPosewrightTransfers::AnimationTime()
{
    C3dDocument* document = Document_();
    return document ? document->Clock().AnimationTime() : 0.0;
}

// ---- Sending ------------------------------------------------------------------------------------

bool CPosewrightTransfers::IsEligible(const C3dObject* object)
{
    if (!object || !object->IsPickable())
        return false;
    const uint32_t family = object->FamilyCode(), type = object->TypeCode();
    if (family == FourCC("camr") || family == FourCC("lght"))
        return false;
    if (type == FourCC("grou") || type == FourCC("tree") || type == FourCC("leaf"))
        return false;
    const C3dObject* parent = object->Parent();
    return !(parent && parent->TypeCode() == FourCC("grou") && (object->AttributeFlags() & C3dObject::kHidden));
}

void CPosewrightTransfers::CollectSelection(std::vector<C3dObject*>& queue)
{
    queue.clear();
    if (!window_)
        return;
    std::vector<C3dObject*> selected;
    if (window_->CommandHost().SelectedObjects(selected) != kNoErr)
        return;
    // Groups are entered: their members go in order, member groups entered in turn.
    auto enter = [&queue](C3dObject* o, auto& self) -> void {
        if (o->TypeCode() == FourCC("grou")) {
            for (uint32_t i = 0; i < o->CountChildren(false); ++i)
                self(o->GetChild(i), self);
        } else if (IsEligible(o)) {
            queue.push_back(o);
        }
    };
    for (C3dObject* o : selected)
        enter(o, enter);
}

C3dColor CPosewrightTransfers::ChannelColor(const SHitPoint& hit, int32_t code, const SSurfaceSample& sample)
{
    C3dColor c;
    switch (code) {
    case 0:
        c = C3dColor(float(sample.diffuseColor.r * sample.diffuse), float(sample.diffuseColor.g * sample.diffuse),
                     float(sample.diffuseColor.b * sample.diffuse));
        break;
    case 1:
        c = C3dColor(float(sample.ambientColor.r * sample.ambient), float(sample.ambientColor.g * sample.ambient),
                     float(sample.ambientColor.b * sample.ambient));
        break;
    case 5: {
        const float g = float(int32_t((1.0 - sample.transparency) * 255)) / 255.0f;
        c = C3dColor(g, g, g);
        break;
    }
    case 11: {
        // The bend the bump evaluation gave the shading normal (the hit's normal is zero).
        const C3dVector bend = hit.shadingNormal - hit.normal;
        const double v = std::clamp(std::trunc((bend.x + 8.0 * bend.y + 5.0 * bend.z) * 64.0 + 128.0), 0.0, 255.0);
        const float g = float(255 - int32_t(v)) / 255.0f;
        c = C3dColor(g, g, g);
        break;
    }
    default: break;
    }
    return C3dColor(BridgeByte(c.r) / 255.0f, BridgeByte(c.g) / 255.0f, BridgeByte(c.b) / 255.0f);
}

int32_t CPosewrightTransfers::WriteTerrainMapPairs(C3dHeightField& terrain, CBridgeData::CMapPairs& maps)
{
    std::map<std::string, std::string> files;
    const int32_t err = terrain.SaveMaterialMaps(files);
    for (size_t kind = 0; kind < maps.size(); ++kind) {
        maps[kind].name = BridgeString(kBridgeMapKinds[kind].name);
        const auto found = files.find(kBridgeMapKinds[kind].name);
        maps[kind].path = BridgeString(found == files.end() ? "" : found->second.c_str());
    }
    return err;
}

std::string CPosewrightTransfers::TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.size() > 256)
        folder.resize(256);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int32_t CPosewrightTransfers::WriteMapFile(C3dObject* object, int32_t kind, C3dMaterial& material, BridgeString& name,
                                           BridgeString& path)
{
    if (kind < 0 || kind > 3)
        return 1;
    const SBridgeMapKind& k = kBridgeMapKinds[kind];
    name = BridgeString(k.name);
    CBaseTexture* texture = material.ChannelTextures(k.channel)[0];
    if (!texture)
        return 1;
    path = BridgeString((TemporaryFolder() + k.name + ".jpg").c_str());
    CFileSp destination(path.Text());
    if (auto* picture = dynamic_cast<CPictTexture*>(texture)) {
        C3dCImage* found = nullptr;
        for (uint32_t i = 0; gPictureList && i < gPictureList->Used() && !found; ++i)
            if (std::strcmp(gPictureList->GetEntry(i)->name, picture->Name()) == 0)
                found = gPictureList->GetEntry(i)->picture;
        if (!found || !found->Image())
            return 1;
        return imGt::Put(found->Image(), destination, nullptr, 0);
    }
    auto* procedural = dynamic_cast<C3dTexture*>(texture);
    if (!procedural)
        return kNoErr;
    // The material baked over the unit square of the object's surface coordinates.
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(CImCreation(scratch, kBakeSide, kBakeSide), parms));
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    C3dDocument* document = Document_();
    SBoundingBox bounds = object->WorldBounds();
    if (document && document->GetRaytraceParm() && ComputeSceneBounds(*document->GetRaytraceParm()))
        bounds = document->GetRaytraceParm()->worldBounds;
    CImNavigator nav(image.get(), nullptr, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    for (int32_t x = 0; x < kBakeSide; ++x)
        for (int32_t y = 0; y < kBakeSide; ++y) {
            SHitPoint hit;
            const double u = x / double(kBakeSide), v = y / double(kBakeSide);
            hit.objectPoint = C3dVector(u, 1, v);
            object->GetWorldMatrix().TransformPoint(hit.objectPoint, hit.worldPoint);
            hit.u = u;
            hit.v = v;
            hit.tangentU = C3dVector(1, 0, 0);
            hit.tangentV = C3dVector(0, 0, 1);
            hit.object = object;
            SSurfaceSample sample;
            sample.InitFromMaterial(material);
            material.EvaluateHitST(hit, sample, bounds);
            const C3dColor c = ChannelColor(hit, k.code, sample);
            *nav.AtAbs(x, y) = CImVector(0, BridgeByte(c.r), BridgeByte(c.g), BridgeByte(c.b));
        }
    return imGt::Put(image.get(), destination, nullptr, 0);
}

uint32_t CPosewrightTransfers::WriteObjectRecords(CBridgeCursor& cursor, C3dObject* object,
                                                  const std::vector<C3dVector>& points,
                                                  const std::vector<std::array<double, 2>>& uvs,
                                                  const CBridgeData::CTriangleGroup& triangles,
                                                  const CBridgeData::CMaterialChunk& material)
{
    uint32_t written = 0;
    CBridgeData::CObjectInfoChunk info(BridgeString(object->Name()));
    written += info.Write(cursor);
    bridge_.Host().SetProgress("Sending geometry...", 0.0);
    CBridgeData::CGeometryChunk geometry(points, uvs, triangles);
    geometry.progress = [this](const char* text, double f) { bridge_.Host().SetProgress(text, f); };
    written += geometry.Write(cursor);
    bridge_.Host().SetProgress("Sending materials...", 0.0);
    written += material.Write(cursor);
    bridge_.Host().SetProgress("Sending animation...", 0.0);
    written += CBridgeData::CAnimationChunk().Write(cursor);
    return written;
}

bool CPosewrightTransfers::SendObject(C3dObject* object)
{
    if (!object)
        return true;
    BridgeSharedMemory& map = bridge_.DynamicMap();
    bridge_.SetSending(true);
    if (map.Exists()) {
        map.Detach();
        map.Free(1);
    }
    if (map.Exists()) {
        // The other program still holds the last map: it is asked to let go, and the object
        // waits for its next "ready".
        if (map.Attach(1)) {
            map.Detach();
            map.Free(1);
        }
        bridge_.PostBridgeMessage(PosewrightBridge::eCloseMap, true);
        bridge_.SetSending(false);
        return false;
    }
    std::vector<C3dVector> points, values;
    std::vector<SMeshBuilder> polygons;
    object->Tessellate(points, values, polygons, kSendDetail);
    std::vector<std::array<double, 2>> uvs;
    uvs.reserve(values.size());
    for (const C3dVector& v : values)
        uvs.push_back({v.x, v.y});
    CBridgeData::CTriangleGroup triangles;
    BridgeTriangles(polygons, triangles);

    CBridgeData::CMapPairs maps;
    if (auto* terrain = dynamic_cast<C3dHeightField*>(object))
        WriteTerrainMapPairs(*terrain, maps);
    else if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
        for (int32_t kind = 0; kind < 4; ++kind)
            WriteMapFile(object, kind, *material, maps[size_t(kind)].name, maps[size_t(kind)].path);
    else
        for (int32_t kind = 0; kind < 4; ++kind)
            maps[size_t(kind)].name = BridgeString(kBridgeMapKinds[kind].name);

    // The record sends a copy of the object's material; its size counts in the map's.
    C3dMaterial* copy = CreateMaterial();
    if (copy)
        if (const auto* own = dynamic_cast<const C3dMaterial*>(object->Material()))
            copy->CopyFrom(*own);
    const CBridgeData::CMaterialChunk material({copy}, {maps});
    const uint64_t geometry = 24 + 24ull * points.size() + 16ull * uvs.size() + 40ull * (triangles.size() / 3);
    const uint64_t size = 24 + BridgeString(object->Name()).Length() + geometry + material.WrittenSize() + 8;
    if (size < 0x7FFFFFFF && bridge_.PrepareDynamicMap(int32_t(size))) {
        CBridgeCursor cursor(map.Data(), uint32_t(map.Size()));
        WriteObjectRecords(cursor, object, points, uvs, triangles, material);
        bridge_.PostBridgeMessage(PosewrightBridge::eDataSent, true);
    }
    map.Unlock();
    if (copy)
        DisposeObject(copy);
    return true;
}

// ---- Receiving ----------------------------------------------------------------------------------

C3dCImage* CPosewrightTransfers::LoadBridgePicture(const char* name, const char* path, bool& outOfMemory)
{
    outOfMemory = false;
    for (uint32_t i = 0; gPictureList && i < gPictureList->Used(); ++i)
        if (std::strcmp(gPictureList->GetEntry(i)->name, name) == 0)
            return gPictureList->GetEntry(i)->picture;
    CFileSp spec(path);
    CImage* read = nullptr;
    if (imGt::LoadImageA(&spec, read) != kNoErr || !read)
        return nullptr;
    std::unique_ptr<CImage> owned(read);
    C3dCImage* picture = nullptr;
    if (NewPictureInList(HostScratchSpool(), read->UnitsPerRow(), read->TotalRows(), picture) != kNoErr ||
        !picture || !picture->Image()) {
        NotifyError("Fail to allocate memory. Texture image conversion Failed.");
        outOfMemory = true;
        return nullptr;
    }
    CImNavigator from(read, nullptr, true, true), to(picture->Image(), nullptr, true, true);
    if (!from.IsValid() || !to.IsValid()) {
        if (gPictureList)
            (void)gPictureList->Remove(picture);
        return nullptr;
    }
    // The alpha byte takes the red one: 0xAARRGGBB becomes 0xRRRRGGBB.
    for (int32_t y = 0; y < from.TotalY() && y < to.TotalY(); ++y)
        for (int32_t x = 0; x < from.TotalX() && x < to.TotalX(); ++x) {
            const uint32_t p = from.AtAbs(x, y)->Get();
            *to.AtAbs(x, y) = CImVector((p & 0x00FFFFFFu) | ((p & 0x00FF0000u) << 8));
        }
    (void)RegisterPictureName(picture, name);
    return picture;
}

int32_t CPosewrightTransfers::ApplyBridgeMap(C3dMaterial& material, const CBridgeData::SReceivedMaterial& record,
                                             int32_t kind)
{
    const CBridgeData::SMapPair& pair = record.maps[size_t(kind)];
    if (record.maps[size_t(kind)].path.IsEmpty())
        return kNoErr;
    const SBridgeMapKind& k = kBridgeMapKinds[kind];
    if (kind == 3) {
        const double bump = double(record.bumpScale) * double(record.bumpRange) * 0.5;
        material.ValueChannel(kMatBump).constantA = float(std::clamp(bump, -999.99, 999.99));
    }
    bool outOfMemory = false;
    C3dCImage* picture = LoadBridgePicture(pair.name.Text(), pair.path.Text(), outOfMemory);
    if (!picture)
        return outOfMemory ? kErrOutOfMemory : kNoErr;
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetPicture(picture);
    texture->SetName(pair.name.Text());
    texture->mapping.mode = 2;
    texture->mapping.flags = 0;
    for (int32_t c = 0; c < 3; ++c)
        material.SetChannelTexture(k.channel, c, nullptr);
    material.SetChannelMode(k.channel, int32_t(0x10000000u));
    material.SetChannelTexture(k.channel, 0, texture);
    if (kind == 2)
        material.SetFlag(0x8, true);
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();
    return kNoErr;
}

int32_t CPosewrightTransfers::ImportObject(CBridgeCursor& cursor)
{
    C3dDocument* document = Document_();
    if (!document)
        return -kErrInvalidParameter;
    CPosewrightHost& host = bridge_.Host();
    const uint32_t start = cursor.Position();
    host.SetProgress("Reading geometry...", 0.0);
    CBridgeData::CObjectInfoChunk info;
    CBridgeData::CGeometryChunk geometry;
    CBridgeData::CMaterialChunk materials;
    geometry.progress = materials.progress = [&host](const char* text, double f) { host.SetProgress(text, f); };
    info.Read(cursor);
    geometry.Read(cursor);
    host.SetProgress("Reading materials...", 0.0);
    materials.Read(cursor);
    if (materials.OutOfMemory())
        return -kErrOutOfMemory;
    if (info.Failed() || geometry.Failed() || materials.Failed() || !geometry.IndexesValid())
        return -kErrInvalidFormat;

    // The import owns the materials until a mesh takes them.
    std::vector<std::unique_ptr<C3dMaterial, void (*)(C3dMaterial*)>> owned;
    for (CBridgeData::SReceivedMaterial& r : materials.received) {
        owned.emplace_back(r.material, [](C3dMaterial* m) { DisposeObject(m); });
        r.material = nullptr;
    }
    for (size_t i = 0; i < materials.received.size() && !materials.keep; ++i)
        for (int32_t kind = 0; kind < 4; ++kind)
            if (ApplyBridgeMap(*owned[i], materials.received[i], kind) == kErrOutOfMemory)
                return -kErrOutOfMemory;

    host.SetProgress("Converting...", 0.0);
    auto& received = bridge_.ReceivedMeshes();
    const int32_t number = info.objectNumber;
    const bool repeat = received.count({number, 0}) != 0;
    const double frameAt = bridge_.AnimationStart() + info.frameTime / kBridgeTicks;
    std::vector<C3dObject*> made;
    const size_t groups = geometry.groups.size();
    for (size_t n = 0; n < groups; ++n) {
        const CBridgeData::CTriangleGroup& group = geometry.groups[n];
        if (repeat) {
            auto found = received.find({number, int32_t(n)});
            auto* mesh = found == received.end() ? nullptr : dynamic_cast<C3dTriangleMesh*>(found->second);
            // A group the first appearance did not have is skipped.
            if (!mesh)
                continue;
            if (mesh->frames.empty()) {
                w3dMeshState first{{mesh->vertices.begin(), mesh->vertices.end()}, {mesh->normals.begin(), mesh->normals.end()}};
                if (!mesh->AddFrame(first, bridge_.AnimationStart()))
                    return -kErrOutOfMemory;
                C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, mesh, true);
                if (info.frameStep > 0)
                    bridge_.SetReceivedFrameRate(kBridgeTicks / info.frameStep);
            }
            w3dMeshState frame{{mesh->vertices.begin(), mesh->vertices.end()}, {mesh->normals.begin(), mesh->normals.end()}};
            frame.vertices.resize(std::min(geometry.positions.size(), mesh->vertices.size()));
            frame.normals.resize(std::min(geometry.normals.size(), mesh->normals.size()));
            const size_t triangles = std::min(group.size() / 3, mesh->faces.size());
            for (size_t s = 0; s < triangles; ++s)
                for (int k = 0; k < 3; ++k) {
                    const CBridgeData::SCorner& c = group[3 * s + size_t(k)];
                    const SMeshFace& f = mesh->faces[s];
                    if (f.vertex[k] >= 0 && size_t(f.vertex[k]) < frame.vertices.size())
                        frame.vertices[size_t(f.vertex[k])] = geometry.positions[size_t(c.position)];
                    if (!geometry.normals.empty() && f.normal[k] >= 0 && size_t(f.normal[k]) < frame.normals.size())
                        frame.normals[size_t(f.normal[k])] = geometry.normals[size_t(c.normal)];
                }
            if (!mesh->AddFrame(frame, frameAt))
                return -kErrOutOfMemory;
            bridge_.SetAnimationEnd(std::max(bridge_.AnimationEnd(), frameAt));
            bridge_.SetReceivedFrameRate(30.0);
            if (!materials.keep) {
                if (auto* own = dynamic_cast<C3dMaterial*>(mesh->Material())) {
                    std::unique_ptr<C3dMaterial, void (*)(C3dMaterial*)> fallback(nullptr, [](C3dMaterial* m) {
                        DisposeObject(m);
                    });
                    const C3dMaterial* source = n < owned.size() ? owned[n].get() : nullptr;
                    if (!source) {
                        fallback.reset(CreateMaterial());
                        source = fallback.get();
                    }
                    if (source) {
                        own->CopyChannels(*source);
                        uint8_t changed = 0;
                        own->SetKeyAtTime(&frameAt, &changed, -1);
                    }
                }
            }
        } else {
            // First appearance: a mesh of the group's corners over the tables it uses.
            C3dTriangleMesh* mesh = nullptr;
            if (const int32_t err = BuildMeshFromGroup(mesh, geometry.positions, geometry.normals, geometry.texCoords,
                                                       group))
                return err == kErrOutOfMemory ? -kErrOutOfMemory : 0;
            C3dMaterial* material = n < owned.size() ? owned[n].release() : CreateMaterial();
            if (material)
                mesh->SetMaterial(material);
            const bool named = n < geometry.materialNames.size() && !geometry.materialNames[n].IsEmpty();
            mesh->SetName(named ? geometry.materialNames[n].Text() : info.name.Text());
            mesh->SetFamily(kReceivedFamily);
            C3dBaseSys* receiving = GetObjectDatabase(bridge_, document);
            if (!receiving) {
                DisposeObject(mesh);
                return -kErrOutOfMemory;
            }
            if (const int32_t err = AddToBaseSystem(receiving, mesh)) {
                DisposeObject(mesh);
                return -err;
            }
            received[{number, int32_t(n)}] = mesh;
            made.push_back(mesh);
        }
        host.SetProgress("Converting...", double(n) / double(groups));
    }

    // An object of several meshes becomes a group named after it.
    if (!repeat && received.size() > 1)
        GroupReceivedObjects(made, info.name.Text());
    return int32_t(cursor.Position() - start);
}

int32_t CPosewrightTransfers::BuildMeshFromGroup(C3dTriangleMesh*& mesh, const std::vector<C3dVector>& positions,
                                                 const std::vector<C3dVector>& normals,
                                                 const std::vector<std::array<double, 2>>& texCoords,
                                                 const CBridgeData::CTriangleGroup& group)
{
    mesh = nullptr;
    C3dDocument* document = Document_();
    C3dBaseSys* database = document ? document->Database() : nullptr;
    const C3dBaseSys::CCreator creator = database ? database->CreatorForType(FourCC("3dob"), FourCC("tmsh")) : nullptr;
    auto* made = dynamic_cast<C3dTriangleMesh*>(creator ? creator() : nullptr);
    if (!made)
        return kErrFailedCreation;
    try {
        // Each position, normal and texture coordinate the group uses becomes one entry.
        std::vector<int32_t> vertexOf(positions.size(), -1), normalOf(normals.size(), -1), uvOf(texCoords.size(), -1);
        auto take = [](std::vector<int32_t>& of, int32_t index, auto&& push) {
            if (of[size_t(index)] < 0)
                of[size_t(index)] = push();
            return of[size_t(index)];
        };
        for (size_t s = 0; s + 2 < group.size(); s += 3) {
            SMeshFace f;
            for (int k = 0; k < 3; ++k) {
                const CBridgeData::SCorner& c = group[s + size_t(k)];
                f.vertex[k] = take(vertexOf, c.position, [&] {
                    made->vertices.push_back(positions[size_t(c.position)]);
                    return int32_t(made->vertices.size() - 1);
                });
                if (!normals.empty())
                    f.normal[k] = take(normalOf, c.normal, [&] {
                        made->normals.push_back(normals[size_t(c.normal)]);
                        return int32_t(made->normals.size() - 1);
                    });
                else
                    f.cornerFlags[k] |= SMeshFace::kCornerNoNormal;
                if (!texCoords.empty())
                    f.uv[k] = take(uvOf, c.texture, [&] {
                        const auto& uv = texCoords[size_t(c.texture)];
                        made->uvs.push_back(C2Vector(float(uv[0]), float(uv[1])));
                        return int32_t(made->uvs.size() - 1);
                    });
                else
                    f.cornerFlags[k] |= SMeshFace::kCornerNoUV;
            }
            f.flags = uint8_t((normals.empty() ? 0 : SMeshFace::kSmooth) | (texCoords.empty() ? 0 : SMeshFace::kHasUVs));
            made->faces.push_back(f);
        }
    } catch (const std::bad_alloc&) {
        DisposeObject(made);
        return kErrOutOfMemory;
    }
    made->ComputeBounds();
    if (const int32_t err = made->RebuildGeometry()) {
        DisposeObject(made);
        return err;
    }
    mesh = made;
    return kNoErr;
}

int32_t CPosewrightTransfers::GroupReceivedObjects(const std::vector<C3dObject*>& objects, const char* name)
{
    if (objects.size() < 2)
        return kNoErr;
    C3dBaseSys* receiving = bridge_.ReceivingDatabase();
    const C3dBaseSys::CCreator creator = receiving ? receiving->CreatorForType(FourCC("3dob"), FourCC("grou")) : nullptr;
    auto* group = dynamic_cast<C3dObject*>(creator ? creator() : nullptr);
    if (!group)
        return kErrFailedCreation;
    group->SetName(name);
    group->SetFamily(0);
    if (const int32_t err = AddToBaseSystem(receiving, group)) {
        DisposeObject(group);
        return err;
    }
    for (C3dObject* object : objects)
        object->LinkToParent(group, false, false);
    CentreGroupOnMembers(group);
    return kNoErr;
}

void CPosewrightTransfers::FinishReceiving()
{
    C3dDocument* document = Document_();
    C3dBaseSys* receiving = bridge_.ReceivingDatabase();
    if (!document)
        return;
    // Each frame becomes the key at its time.
    for (uint32_t i = 0; receiving && i < receiving->Count(); ++i) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(receiving->Entity(i));
        if (!mesh || mesh->frames.empty())
            continue;
        std::vector<std::unique_ptr<w3dMeshState>> frames = std::move(mesh->frames);
        std::vector<double> times = std::move(mesh->frameTimes);
        mesh->frames.clear();
        mesh->frameTimes.clear();
        for (size_t f = 0; f < frames.size() && f < times.size(); ++f) {
            mesh->animatedState = *frames[f];
            uint8_t changed = 1;
            mesh->SetKeyAtTime(&times[f], &changed, -1);
        }
        mesh->animatedState = *frames.front();
        mesh->ApplyAnimatedState();
    }
    w3dCAnimManager& clock = document->Clock();
    const double remembered = clock.AnimationTime();
    if (clock.FrameRate() < bridge_.ReceivedFrameRate())
        clock.SetFrameRate(bridge_.ReceivedFrameRate());
    clock.SetAnimationTime(bridge_.AnimationEnd());
    AddKeysAtCurrentTime(window_);
    clock.SetAnimationTime(remembered);
}

void CPosewrightTransfers::ReceiveObject()
{
    BridgeSharedMemory& map = bridge_.DynamicMap();
    CPosewrightHost& host = bridge_.Host();
    int32_t exit = PosewrightBridge::eCloseMap;
    const bool ready = map.Exists() && map.Attach(1) && map.Lock(500) && map.IsAttached();
    if (ready) {
        SetPointerBusy(true);
        CBridgeCursor cursor(map.Data(), uint32_t(map.Size()));
        const int32_t read = ImportObject(cursor);
        if (read == -kErrOutOfMemory) {
            NotifyError("Out of memory!");
            bridge_.SetObjectsToReceive(0);
            exit = PosewrightBridge::eLastMessage;
        }
        bridge_.SetObjectsToReceive(std::max(0, bridge_.ObjectsToReceive() - 1));
        host.SetProgress("Receiving...", 1.0 / (bridge_.ObjectsToReceive() + 1));
    } else {
        NotifyError("Out of memory!");
        bridge_.SetObjectsToReceive(0);
        exit = PosewrightBridge::eLastMessage;
    }
    if (bridge_.ObjectsToReceive() == 0) {
        FinishReceiving();
        host.HideProgress();
        C3dDocument* document = Document_();
        C3dBaseSys*& receiving = bridge_.ReceivingDatabase();
        if (receiving && document && document->Database())
            C3dBaseSpoolTable::TransferAll(receiving, document->Database(), false);
        bridge_.ReceivedMeshes().clear();
        if (document)
            document->RebuildSpools(true);
        if (window_)
            window_->InvalidateViews(false, true);
        SetPointerBusy(false);
    }
    map.Unlock();
    map.Detach();
    bridge_.PostBridgeMessage(exit, true);
    map.Free(1);
}
