// The ways other parts of the program take a triangle mesh apart: the tessellation exporters and
// converters read, the triangle cache the tracer holds, the wireframe of the views and the
// pictures of the material's channels that exporters ask for. Texture coordinates are generated
// from the material's mapping when the mesh has none.

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/3dDraw.h"

namespace {

// Mapping kinds that project each face on its own plane.
bool IsFaceProjectionMapping(int32_t kind) { return kind == 12 || kind == 16; }

// The low 8 bits of trunc(x) as a grey.
CImVector MeshAttributeGrey(double x)
{
    // The detour through int64_t makes values beyond a byte wrap modulo 256 rather than clamp:
    // 255.0 gives 255, 256.5 gives 0 and -1.0 gives 255.
    const uint8_t g = uint8_t(int64_t(std::trunc(x)) & 0xFF);
    return CImVector(g, g, g);
}

uint8_t MeshAttributeQuantise(float c)
{
    // Truncated, not rounded, so 0.5 gives 127. The clamp comes before the byte conversion: a
    // component of 1.2 reaches 306 and is stored as 255.
    const double v = std::trunc(double(c) * 255.0);
    return uint8_t(v < 0.0 ? 0 : (v > 255.0 ? 255 : v));
}

CImVector MeshAttributeColour(const C3dColor& c, double level)
{
    // The level scales the component before quantising, so a red of 0.5 at level 0.5 becomes 0.25
    // and is stored as 63. A product above 1 saturates instead of wrapping, unlike in
    // MeshAttributeGrey.
    return CImVector(MeshAttributeQuantise(float(c.r * level)), MeshAttributeQuantise(float(c.g * level)),
                     MeshAttributeQuantise(float(c.b * level)));
}

// The pixel of attribute kind k from an evaluated sample; perturbation is the bend of the
// shading normal away from the surface normal.
CImVector MeshAttributePixel(uint32_t k, const SSurfaceSample& s, const C3dVector& perturbation)
{
    // Kinds without a case of their own, 3 and 4 among them, give black, so every pixel of a
    // wanted picture is written whatever its kind.
    switch (k) {
    case 0: return MeshAttributeColour(s.diffuseColor, s.diffuse);
    case 1: return MeshAttributeColour(s.ambientColor, s.ambient);
    case 2: return MeshAttributeColour(s.specularColor, s.specular);
    case 5: return MeshAttributeColour(s.volumeColor, 1.0);
    case 6: return MeshAttributeGrey(255.0 * s.diffuse);
    case 7: return MeshAttributeGrey(255.0 * s.ambient);
    case 8: return MeshAttributeGrey(255.0 * s.specular);
    // Stored as opacity: a transparency of 0 gives white and 1 gives black.
    case 9: return MeshAttributeGrey(255.0 * (1.0 - s.transparency));
    case 10: return MeshAttributeGrey(255.0 * s.reflection);
    case 11: {
        const C3dVector& d = perturbation;
        // An unbent normal gives 128 here and so a grey of 127 after the inversion below. A bend
        // of 0.1 along z adds 0.5 * 64 = 32, which makes 160 and a grey of 95. The clamp keeps
        // strong bends from wrapping to the opposite shade.
        const double raw = std::trunc((d.x + 8.0 * d.y + 5.0 * d.z) * 64.0 + 128.0);
        const uint8_t g = uint8_t(255 - int32_t(raw < 0.0 ? 0.0 : (raw > 255.0 ? 255.0 : raw)));
        return CImVector(g, g, g);
    }
    default: return CImVector(uint8_t(0), uint8_t(0), uint8_t(0));
    }
}

// A picture under construction: the image and its navigator.
struct SMeshBakePicture {
    // Borrowed from the caller's table. It receives the picture only when the whole bake has
    // succeeded.
    SAttributeEntry* entry = nullptr;
    uint32_t kind = 0;
    std::unique_ptr<CImage> image;
    // Declared after the image because it works on that image through a plain pointer: members are
    // destroyed in reverse order, so the navigator goes first when a picture is abandoned.
    std::unique_ptr<CImNavigator> nav;
};

} // namespace

// ---- Texture coordinates -----------------------------------------------------------------------

int32_t C3dTriangleMesh::MaterialMappingKind(const C3dAnimBase* material)
{
    // A null material and one of another class both fail the cast and give -1, the same answer as
    // a material without textures.
    const auto* m = dynamic_cast<const C3dMaterial*>(material);
    if (!m)
        return -1;
    int32_t kind = -1;
    for (int32_t c = 0; c < 15; ++c)
        for (int32_t k = 0; k < 3; ++k) {
            const CBaseTexture* texture = m->ChannelTextures(c)[k];
            if (!texture)
                continue;
            // The last texture met decides, so later slots and channels replace earlier ones. In
            // channels 0 and 1 a face projection ends the search of that channel's slots: modes 12
            // and then 2 in channel 0 leave 12. The break leaves only the slot loop, and a texture
            // in a later channel still replaces that 12.
            kind = texture->mapping.mode;
            if (c < 2 && IsFaceProjectionMapping(kind))
                break;
        }
    return kind;
}

void C3dTriangleMesh::GenerateUVs()
{
    if (!Material())
        return;
    const int32_t kind = MaterialMappingKind(Material());
    // uvMappingMode records the kind the coordinates were last made for, so repeated calls cost
    // only the material search until the mapping changes.
    if (kind == uvMappingMode)
        return;
    // Coordinates already present serve kind 2 as they are, except those made by a face
    // projection, which belong to the old mapping and must be made anew.
    if (!uvs.empty() && kind == 2 && !IsFaceProjectionMapping(uvMappingMode))
        return;
    uvMappingMode = kind;
    uvs.clear();
    // With no mapping the old coordinates are gone and -1 is recorded, so the next call returns
    // early.
    if (kind == -1)
        return;
    const bool perFace = IsFaceProjectionMapping(kind);
    // The projection axes come from each face's stored normal, so the face table has to exist
    // before the loop below reads it.
    if (perFace && !FaceTableBuilt())
        RebuildFaceTable();
    const C3dVector extent = bounds.max - bounds.min;
    const double min[3] = {bounds.min.x, bounds.min.y, bounds.min.z};
    const double ext[3] = {extent.x, extent.y, extent.z};
    const uint32_t vertexCount = VertexCount();
    for (uint32_t i = 0; i < FaceCount(); ++i) {
        // Every other mapping kind projects along y: x (0) runs across and z (2) runs up.
        int32_t h = 0, o = 2;
        const SMeshFace& face = faces[i];
        const bool cornersInTable = uint32_t(face.vertex[0]) < vertexCount &&
                                    uint32_t(face.vertex[1]) < vertexCount && uint32_t(face.vertex[2]) < vertexCount;
        if (perFace && i < tableFaces_) {
            // A face with a corner outside the table has no plane of its own: axis 0 for both.
            h = o = 0;
            if (cornersInTable)
                ProjectionAxes(face.faceNormal, h, o);
            // For a face seen along x the axes are exchanged, so that z runs across and y runs up.
            if (h == 1 && o == 2) {
                h = 2;
                o = 1;
            }
        }
        // Each corner in range gets an entry of its own, even where faces share a vertex, because
        // neighbouring faces may project on different planes. A corner outside the vertex table is
        // passed over and keeps its old index.
        for (int k = 0; k < 3; ++k) {
            const int32_t vi = faces[i].vertex[k];
            if (vi < 0 || uint32_t(vi) >= vertexCount)
                continue;
            const C3dVector& p = vertices[size_t(vi)];
            const double pc[3] = {p.x, p.y, p.z};
            // Both coordinates are relative to the bounding box and v is turned upside down. With
            // a minimum of 0 and extents of 4 across and 2 up, a point at 1 across and 0.5 up
            // gives u = 0.25 and v = 0.75.
            const C2Vector uv(float((pc[h] - min[h]) / ext[h]), float(1.0 - (pc[o] - min[o]) / ext[o]));
            if (!AddUV(&uv))
                return;
            faces[i].uv[k] = int32_t(uvs.size() - 1);
        }
    }
}

// ---- Tessellation and triangle cache ------------------------------------------------------------

bool C3dTriangleMesh::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                 std::vector<SMeshBuilder>& polygons, int32_t)
{
    if (uvs.empty())
        GenerateUVs();
    // The vectors may already hold the output of other objects, so this mesh's indexes are shifted
    // by what is there: with 8 points present, vertex 2 becomes index 10.
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    const C34Matrix& world = GetWorldMatrix();
    for (const C3dVector& v : vertices)
        points.push_back(TransformPoint34(v, world));
    for (const C2Vector& uv : uvs)
        texCoords.emplace_back(double(uv.x), double(uv.y), 0.0);
    // GenerateUVs can leave the mesh without coordinates, for example when it has no material. The
    // polygons then carry point indexes only.
    const bool withUVs = !uvs.empty();
    for (const SMeshFace& f : faces) {
        SMeshBuilder polygon;
        polygon.pointIndexes = {p0 + f.vertex[0], p0 + f.vertex[1], p0 + f.vertex[2]};
        if (withUVs)
            polygon.valueIndexes = {t0 + f.uv[0], t0 + f.uv[1], t0 + f.uv[2]};
        polygons.push_back(std::move(polygon));
    }
    return false;
}

bool C3dTriangleMesh::BuildStaticGeometry(float scale)
{
    // A built cache is kept whatever scale is passed, so a new scale takes effect only after the
    // old cache has been dropped. Every way out of this method answers true; whether a cache was
    // made shows only in TriangleCache().
    if (TriangleCache() && TriangleCache()->IsBuilt())
        return true;
    SetTriangleCache(nullptr);
    // The guard disposes of the unfinished cache on every early return below. Ownership passes to
    // the mesh only at the release near the end.
    std::unique_ptr<STriangleCache, void (*)(STriangleCache*)> cache(NewOrNull_<STriangleCache>(),
                                                                    &STriangleCache::Delete);
    if (!cache)
        return true;
    const bool ownNormals = !normals.empty();
    const bool ownUVs = !uvs.empty();
    const uint32_t nv = VertexCount(), nf = FaceCount();
    const uint32_t nn = ownNormals ? NormalCount() : nf;
    const uint32_t nt = ownUVs ? UVCount() : nv;
    // A face naming an entry the tables do not have would index the cache out of range.
    for (const SMeshFace& f : faces)
        for (int k = 0; k < 3; ++k)
            if (uint32_t(f.vertex[k]) >= nv || (ownNormals && uint32_t(f.normal[k]) >= nn) ||
                (ownUVs && uint32_t(f.uv[k]) >= nt))
                return true;
    // Reached only with every index in range. The unsigned casts above let one comparison catch
    // negative indexes too, as -1 becomes 4294967295.
    if (!cache->Allocate(nf, nv, nn, nt))
        return true;
    for (uint32_t i = 0; i < nv; ++i)
        *cache->Vertex(i) = vertices[i];
    for (uint32_t i = 0; i < nn; ++i)
        *cache->Normal(i) = ownNormals ? normals[i] : faces[i].faceNormal;
    for (uint32_t i = 0; i < nt; ++i) {
        if (ownUVs) {
            *cache->TexCoord(i) = uvs[i];
            continue;
        }
        double u = 0.0, v = 0.0;
        // PointToUV also delivers two tangent vectors, which the cache has no use for here.
        C3dVector tu, tv;
        PointToUV(vertices[i], u, v, tu, tv, 0);
        *cache->TexCoord(i) = C2Vector(float(u), float(v));
    }
    // Corners 1 and 2 change places, which reverses the winding: a face 4, 5, 6 is stored as 4, 6,
    // 5. Normal and texture indexes are taken from the same corner k, so they stay with their
    // vertex.
    static constexpr int kCacheCornerOrder[3] = {0, 2, 1};
    for (uint32_t j = 0; j < nf; ++j) {
        const SMeshFace& f = faces[j];
        STriangleFace& out = *cache->Face(j);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const int k = kCacheCornerOrder[slot];
            STriangleCache::SetFaceVertex(out, slot, f.vertex[k], ownNormals ? f.normal[k] : int32_t(j),
                                          ownUVs ? f.uv[k] : f.vertex[k]);
        }
    }
    cache->SetTolerance(0.01f);
    cache->SetScale(scale);
    cache->SetGridCounts(30, 30, 30, 80, 80, 80);
    SetTriangleCache(cache.release());
    return true;
}

// ---- Wireframe ---------------------------------------------------------------------------------

uint32_t C3dTriangleMesh::WireframeDetail(uint32_t contextDetail, int32_t mode) const
{
    if (AttributeFlags() & kConvertedMesh)
        return contextDetail < 64 ? 2 * contextDetail : 64;
    // A negative mode becomes a huge level, which WireframeFaceStep clamps to drawing every face.
    return uint32_t(mode);
}

uint32_t C3dTriangleMesh::WireframeFaceStep(uint32_t level, uint32_t faceCount)
{
    // Level 0 wraps round to a huge value and so draws every face, as level 128 does.
    double e = double(level - 1u) / 127.0;
    e = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
    const double r = 1.0 - e;
    // The step falls with the fourth power of the remaining detail. For 100000 faces, level 1
    // draws every 1000th face, level 64 every 64th and level 128 all of them. Below 200 faces the
    // product stays under 2, so every face is drawn at every level.
    const double step = std::trunc(r * r * r * r * 0.01 * double(faceCount));
    return step < 1.0 ? 1u : uint32_t(step);
}

bool C3dTriangleMesh::DrawWireframe(C3dDraw& draw, int32_t mode, bool, bool)
{
    if (Flags() & kShownAsBox)
        return false;
    const uint32_t level = WireframeDetail(uint32_t(draw.normalDetail), mode);
    // The edges of ForEachWireframeEdge in its order, three a drawn face (an edge WireframeEdge
    // leaves out draws nothing), each point transformed and projected once.
    const uint32_t n = FaceCount(), step = WireframeFaceStep(level, n), vertexCount = VertexCount();
    // Rounded up, since face 0 is always drawn: 10 faces at step 4 draw faces 0, 4 and 8. Zero
    // faces are handled apart because n - 1 would wrap.
    const uint32_t drawnFaces = n == 0 ? 0 : (n - 1) / step + 1;
    // Three lines a face must fit the 32-bit line count.
    if (drawnFaces > UINT32_MAX / 3)
        return true;
    const C3dVector* points = vertices.data();
    const SMeshFace* table = faces.data();
    draw.DrawIndexedLines3D(
        vertexCount, [points](uint32_t i) -> const C3dVector& { return points[i]; }, drawnFaces * 3,
        [table, step, vertexCount](uint32_t k, uint32_t& a, uint32_t& b) {
            WireframeEdge(table[size_t(k / 3) * step], k % 3, vertexCount, a, b);
        });
    return true;
}

// ---- Attribute maps ----------------------------------------------------------------------------

bool MakeAttributePicture(int32_t width, int32_t height, std::unique_ptr<CImage>& image,
                          std::unique_ptr<CImNavigator>& nav)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv() || width < 1 || height < 1 || width > 0x10000 || height > 0x10000)
        return false;
    CImParms parms;
    image.reset(new CImage(CImCreation(appl->SpoolEnv(), uint32_t(width), uint32_t(height)), parms));
    if (!image->IsValid())
        return false;
    nav.reset(new CImNavigator(image.get(), nullptr, true, true));
    return nav->IsValid();
}

int32_t FillAttributeList(SAttributeEntry* entries, const C3dAnimBase* owner, int32_t side)
{
    if (!entries)
        return kErrInvalidParameter;
    const auto* material = dynamic_cast<const C3dMaterial*>(owner);
    for (uint32_t k = 0; k < kAttributeListEntries; ++k) {
        SAttributeEntry& e = entries[k];
        e.wanted = 0;
        e.width = e.height = 0;
        // The kind number doubles as the material's channel number, so only kinds that have a
        // channel are looked up. The others are listed as not wanted, with size 0.
        const bool mapped = k <= 2 || (k >= 5 && k <= 11);
        if (!mapped || !material)
            continue;
        const auto& slots = material->ChannelTextures(int32_t(k));
        if (slots[0] || slots[1] || slots[2]) {
            e.wanted = 1;
            e.width = e.height = side;
        }
    }
    return kNoErr;
}

int32_t C3dTriangleMesh::GetAttributeList(SAttributeEntry* entries) const
{
    return FillAttributeList(entries, Material(), 512);
}

int32_t C3dTriangleMesh::BakeAttributeMaps(SAttributeEntry* entries, int32_t, SAttributeEntry* extra)
{
    if (!entries)
        return kNoErr;
    int32_t width = 0, height = 0;
    bool anyWanted = false;
    // All pictures share one size, that of the first wanted entry. The picture pointers are
    // cleared before anything can fail, so an error leaves no stale ones.
    for (uint32_t k = 0; k < kAttributeKinds; ++k) {
        SAttributeEntry& e = entries[k];
        if (e.wanted && !anyWanted) {
            anyWanted = true;
            width = e.width;
            height = e.height;
        }
        e.picture = nullptr;
    }
    const bool extraWanted = extra && extra->wanted;
    if (extraWanted) {
        extra->picture = nullptr;
        // The extra entry's size counts only when the table itself wants nothing.
        if (!anyWanted) {
            width = extra->width;
            height = extra->height;
        }
    }
    if (sourceObject && sourceObject->TypeCode() == FourCC("cube")) {
        width *= 2;
        height *= 2;
    }
    std::vector<SMeshBakePicture> pictures;
    try {
        // The loop runs one past the table to take in the extra entry, whose kind is then
        // kAttributeKinds.
        for (uint32_t k = 0; k <= kAttributeKinds; ++k) {
            SAttributeEntry* e = k < kAttributeKinds ? &entries[k] : (extraWanted ? extra : nullptr);
            if (!e || !e->wanted)
                continue;
            SMeshBakePicture p;
            p.entry = e;
            p.kind = k;
            // One failure abandons the whole bake: the pictures made so far are freed with the
            // vector, and the entries still hold null.
            if (!MakeAttributePicture(width, height, p.image, p.nav))
                return kErrOutOfMemory;
            pictures.push_back(std::move(p));
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    auto* material = dynamic_cast<C3dMaterial*>(Material());
    const bool threadIndexed = GetProcessorCount() >= 2;
    for (int32_t y = 0; y < height && !pictures.empty(); ++y)
        for (int32_t x = 0; x < width; ++x) {
            SSurfaceSample sample;
            C3dVector perturbation;
            if (material) {
                sample.InitFromMaterial(*material);
                SHitPoint hit;
                UVToPoint(double(y) / height, double(x) / width, hit.objectPoint, 0);
                NormalAtPoint(hit.normal, hit.objectPoint);
                hit.worldPoint = TransformPoint34(hit.objectPoint, GetWorldMatrix());
                hit.objectNormal = hit.normal;
                // Starts equal to the normal, so the perturbation below is zero unless the
                // evaluation bends it.
                hit.shadingNormal = hit.normal;
                hit.u = double(x) / width;
                hit.v = double(y) / height;
                hit.object = this;
                if (threadIndexed)
                    material->EvaluateHitMT(hit, sample, bounds);
                else
                    material->EvaluateHitST(hit, sample, bounds);
                perturbation = hit.shadingNormal - hit.normal;
            }
            // One evaluation serves every picture, so further kinds add only a conversion for each
            // pixel.
            for (SMeshBakePicture& p : pictures)
                *p.nav->AtAbs(x, y) = MeshAttributePixel(p.kind, sample, perturbation);
        }
    for (SMeshBakePicture& p : pictures) {
        // The navigator must go before its image is handed over. From the release on, the picture
        // is the caller's, and the entry gets the size really used, which may differ from the one
        // it asked for.
        p.nav.reset();
        p.entry->picture = p.image.release();
        p.entry->width = width;
        p.entry->height = height;
    }
    return kNoErr;
}
