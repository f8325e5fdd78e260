// Baking a terrain's material channels into pictures over its ground plan, and saving four of
// them as picture files for the exchange with other programs.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/SceneBounds.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"

namespace {

// A picture under construction: its entry, channel (-1: the elevations), image and navigator.
struct STerrainMapPicture {
    // Points into the caller's entries and is not owned here.
    SAttributeEntry* entry = nullptr;
    int32_t channel = -1;
    std::unique_ptr<CImage> image;
    // Declared after the image so that it is destroyed first, while the image it walks still
    // exists.
    std::unique_ptr<CImNavigator> nav;
};

constexpr CImVector TerrainMapGrey(uint8_t g) { return CImVector(0xFF, g, g, g); }

// Clamped while still a double, since converting an out-of-range double to a byte is undefined.
// 0.5 gives 127, and 1.0 or more gives 255.
uint8_t TerrainMapComponent(double c)
{
    const double v = std::trunc(c * 255.0);
    return uint8_t(v < 0.0 ? 0 : (v > 255.0 ? 255 : v));
}

CImVector TerrainMapColour(const C3dColor& c)
{
    return CImVector(0xFF, TerrainMapComponent(c.r), TerrainMapComponent(c.g), TerrainMapComponent(c.b));
}

// The low 8 bits of trunc(255 value).
CImVector TerrainMapValue(double value) { return TerrainMapGrey(uint8_t(int64_t(std::trunc(value * 255.0)) & 0xFF)); }

// The pixel of a material channel from an evaluated sample; bend is the bump's bend of the
// shading normal (zero without textures).
CImVector TerrainMapPixel(int32_t channel, const SSurfaceSample& s, const C3dVector& bend)
{
    // The case numbers are the entry indices that RenderAttributeMaps stores as the picture's
    // channel, so the two must change together.
    switch (channel) {
    case 0: return TerrainMapColour(s.diffuseColor);
    case 1: return TerrainMapColour(s.ambientColor);
    case 2: return TerrainMapColour(s.specularColor);
    case 5: return TerrainMapColour(s.transmissionColor);
    case 6: return TerrainMapValue(s.diffuse);
    case 7: return TerrainMapValue(s.ambient);
    case 8: return TerrainMapValue(s.specular);
    case 9: return TerrainMapValue(s.transparency);
    case 10: return TerrainMapValue(s.reflection);
    case 11: {
        // No bend gives 128 and so a grey of 127. A bend of 1 along x gives 192 and a grey of 63;
        // the weights make y count most.
        const double v = std::clamp(std::trunc((bend.y * 8.0 + bend.z * 5.0 + bend.x) * 64.0 + 128.0), 0.0, 255.0);
        return TerrainMapGrey(uint8_t(255 - int32_t(v)));
    }
    // Channels without a case, such as 3 and 4, come out as zero in all four bytes, alpha
    // included.
    default: return CImVector(uint32_t(0));
    }
}

} // namespace

int32_t C3dHeightField::GetAttributeList(SAttributeEntry* entries) const
{
    return FillAttributeList(entries, Material(), GridSide());
}

// Samples the surface over a width x height plan and writes all wanted pictures in the same sweep.
// On success the entries own new pictures and carry the size actually made; on any failure or
// cancel their picture pointers stay null.
int32_t C3dHeightField::RenderAttributeMaps(SAttributeEntry* entries, int32_t mode, SAttributeEntry* elevation)
{
    if (!entries)
        return kErrInvalidParameter;
    // Mode 0 bakes the upper surface, 1 its mirror image and 2 both side by side. The mirrored
    // modes apply only to symmetric terrains; everything else falls back to 0.
    if (!symmetric || mode < 0 || mode > 2)
        mode = 0;
    const bool elevationWanted = elevation && elevation->wanted;
    int32_t width = 0, height = 0;
    bool anyWanted = false;
    for (uint32_t k = 0; k < kAttributeEntries; ++k) {
        // The first wanted entry sets the size for every picture, and the sizes in later entries
        // are overwritten at the end.
        if (entries[k].wanted && !anyWanted) {
            anyWanted = true;
            width = entries[k].width;
            height = entries[k].height;
        }
        // Cleared without deleting, so the caller must have taken or freed any earlier picture.
        entries[k].picture = nullptr;
    }
    if (elevationWanted) {
        elevation->picture = nullptr;
        // The elevation entry's size counts only when no material channel is wanted.
        if (!anyWanted) {
            width = elevation->width;
            height = elevation->height;
        }
    }
    const int32_t sides = mode == 2 ? 2 : 1;

    // Every picture lives in its owner until the bake ends well: any failure deletes them all.
    std::vector<STerrainMapPicture> pictures;
    try {
        // One turn beyond the last entry handles the elevation picture, so it is made under the
        // same rules.
        for (uint32_t k = 0; k <= kAttributeEntries; ++k) {
            SAttributeEntry* e = k < kAttributeEntries ? &entries[k] : (elevationWanted ? elevation : nullptr);
            if (!e || !e->wanted)
                continue;
            STerrainMapPicture p;
            p.entry = e;
            p.channel = k < kAttributeEntries ? int32_t(k) : -1;
            // The width is tested first, so that doubling it for two sides cannot overflow.
            if (width > 0x8000 || !MakeAttributePicture(width * sides, height, p.image, p.nav))
                return kErrOutOfMemory;
            pictures.push_back(std::move(p));
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Nothing wanted is a success, reached before the grid is held or a scratch terrain made.
    if (pictures.empty())
        return kNoErr;

    // Stays in force to the end of the bake, because the elevations and ray records are read for
    // every pixel.
    CMemHolder hold(false, this);
    if (!hold.IsHeld() || BuildRayAccelerators(1, clipMin, clipMax) != kNoErr)
        return kErrOutOfMemory;
    C3dHeightField* scratchTerrain = nullptr;
    if (NewTerrainOfSide(scratchTerrain, height) != kNoErr)
        return kErrOutOfMemory;
    // Takes ownership at once, so the returns below free the scratch terrain. The hold declared
    // after it ends before the terrain is deleted.
    std::unique_ptr<C3dHeightField> scratch(scratchTerrain);
    CMemHolder scratchHold(true, scratch.get());
    if (!scratchHold.IsHeld())
        return kErrOutOfMemory;

    // The terrain's own bounds serve when there is no current document or it has no ray tracing
    // parameters.
    SBoundingBox sceneBounds = localBounds;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (C3dRaytraceParm* parms = document ? document->GetRaytraceParm() : nullptr) {
        ComputeSceneBounds(*parms);
        sceneBounds = parms->worldBounds;
    }
    SBoundingBox ground = localBounds;
    // The small inset keeps the first row and column just inside the terrain's edge instead of
    // exactly on it.
    ground.min.x += 0.01;
    ground.min.y += 0.01;
    ground.min.z += 0.01;
    ground.max.x -= 0.01;
    ground.max.z -= 0.01;
    PrepareMapBake(height, 1);

    const int32_t n = GridSide();
    // The elevations at the bake's side.
    const uint16_t* elevations = Grid();
    if (elevationWanted && n != height) {
        ResampleGrid(scratch->Grid(), Grid(), n, height);
        elevations = scratch->Grid();
    }

    const SRayGrid& records = RayGridFor(0);
    // Brings the clip level to elevation units, as the plane about which the lower side is
    // mirrored.
    const double floor = clipMin * 65535.0;
    const C34Matrix& world = GetWorldMatrix();
    // Normals go through the transposed inverse so that they stay perpendicular to the surface
    // under uneven scaling.
    const C34Matrix inverse = world.Inverse();
    // Null when the terrain has no material or one of another class; the samples then keep their
    // initial values.
    auto* material = dynamic_cast<C3dMaterial*>(Material());
    const bool textured = material && material->IsTextured();
    const bool threadIndexed = GetProcessorCount() >= 2;

    for (int32_t y = 0; y < height; ++y) {
        // Asked once per row. A cancel simply returns, and the local owners delete the half-made
        // pictures.
        if (ProgressHook(y, height) != 0)
            return kStatusCancelled;
        for (int32_t j = 0; j < width; ++j) {
            const double x = ground.min.x + double(j) / width * (ground.max.x - ground.min.x);
            const double z = ground.min.z + double(y) / height * (ground.max.z - ground.min.z);
            double surfaceHeight = 0.0;
            C3dVector faceNormal, vertexNormal;
            // Object coordinates are centred on the terrain while the ray records count from a
            // corner, hence the shift by half the side.
            const bool found = records.SurfaceAt(surfaceHeight, faceNormal, vertexNormal, x + n / 2, z + n / 2);
            // Each picture reads the elevation of its own (resampled) row and column.
            const uint16_t elevationHere =
                elevations[size_t(y) * size_t(height) + size_t(std::min(height - 1, int32_t(int64_t(j) * height / width)))];
            for (int32_t side = 0; side < sides; ++side) {
                SSurfaceSample sample;
                C3dVector bend;
                if (found) {
                    double h = surfaceHeight;
                    C3dVector normal = vertexNormal;
                    if (mode == 1 || side == 1) {
                        // Mirrors the height about the floor: with a floor of 1000, a height of
                        // 1500 becomes 500. The normal's y turns with it.
                        h = 2.0 * floor - h;
                        normal.y = -normal.y;
                    }
                    if (!symmetric)
                        h -= kPlainOffset;
                    const C3dVector objectPoint(x, h, z);
                    C3dVector worldPoint, worldNormal;
                    world.TransformPoint(objectPoint, worldPoint);
                    inverse.TransposeTransformVector(worldNormal, normal);
                    worldNormal.Normalize();
                    if (material) {
                        sample.InitFromMaterial(*material);
                        if (textured) {
                            SHitPoint hit;
                            hit.object = this;
                            hit.objectPoint = objectPoint;
                            hit.worldPoint = worldPoint;
                            // Both normals start equal, so their difference after the evaluation
                            // is just the bend added by the textures, and zero if there is none.
                            hit.normal = hit.shadingNormal = worldNormal;
                            hit.objectNormal = normal;
                            hit.u = double(j) / width;
                            hit.v = double(y) / height;
                            hit.tangentU = C3dVector(1, 0, 0);
                            hit.tangentV = C3dVector(0, 0, 1);
                            // The choice was made once before the loops, so one bake never mixes
                            // the two evaluation paths.
                            if (threadIndexed)
                                material->EvaluateHitMT(hit, sample, sceneBounds);
                            else
                                material->EvaluateHitST(hit, sample, sceneBounds);
                            bend = hit.shadingNormal - hit.normal;
                        }
                    }
                }
                // One evaluated sample feeds every picture, so an extra channel costs only a pixel
                // write.
                for (STerrainMapPicture& p : pictures) {
                    const uint32_t o = p.entry->orientation;
                    // Bit 0 mirrors the columns within each half, not across both: with width 256,
                    // column 0 of side 1 lands at 255 + 256 = 511. Without bit 1 the rows are
                    // flipped, so plan row 0 goes to the bottom.
                    const int32_t column = ((o & 1) ? width - 1 - j : j) + side * width;
                    const int32_t row = (o & 2) ? y : height - 1 - y;
                    CImVector pixel(uint32_t(0));
                    // Points where no surface was found stay zero, so their alpha is 0 as well,
                    // unlike the opaque pixels of most channels.
                    if (found)
                        pixel = p.channel < 0 ? TerrainMapGrey(uint8_t(elevationHere >> 8))
                                              : TerrainMapPixel(p.channel, sample, bend);
                    *p.nav->AtAbs(column, row) = pixel;
                }
            }
        }
    }
    for (STerrainMapPicture& p : pictures) {
        // The navigator is let go before its image changes owner, as the caller may delete the
        // picture at any time afterwards.
        p.nav.reset();
        p.entry->picture = p.image.release();
        p.entry->width = width * sides;
        p.entry->height = height;
    }
    return kNoErr;
}

// Bakes all offered channels but writes only four. files receives one path per map name, and after
// an error it may already contain the maps saved before it.
int32_t C3dHeightField::SaveMaterialMaps(std::map<std::string, std::string>& files)
{
    // A private folder, so that no other user can put or swap files at the names written.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quarn-maps-XXXXXX").string();
    if (ec)
        pattern = "/tmp/quarn-maps-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (!mkdtemp(folder.data()))
        return kErrFileNotFound;

    SAttributeEntry entries[kAttributeEntries];
    int32_t err = GetAttributeList(entries);
    if (err == kNoErr)
        err = RenderAttributeMaps(entries, 2, nullptr);
    // Called on every way out once the bake has run, since the pictures belong to this function
    // from then on. Nulling each pointer keeps a second call harmless.
    const auto release = [&entries]() {
        for (SAttributeEntry& e : entries) {
            delete e.picture;
            e.picture = nullptr;
        }
    };
    if (err != kNoErr) {
        release();
        return err;
    }
    // The indices match the channel cases of TerrainMapPixel, so the file named opacity holds the
    // transparency value of channel 9.
    static constexpr struct {
        uint32_t entry;
        const char* name;
    } kSavedMaps[] = {{0, "diffuse"}, {1, "ambient"}, {9, "opacity"}, {11, "bumpmap"}};
    for (const auto& m : kSavedMaps) {
        SAttributeEntry& e = entries[m.entry];
        if (!e.wanted || !e.picture) {
            // An empty path tells the caller that the map does not exist; the name is still
            // entered.
            files[m.name] = std::string();
            continue;
        }
        {
            // Only tests that the picture can be held, and lets go again before the picture is
            // written out.
            CImNavigator held(e.picture);
            if (!held.IsValid()) {
                release();
                return kErrMapNotHeld;
            }
        }
        const std::string path = std::string(folder.data()) + "/" + m.name + ".jpg";
        CFileSp file(path.c_str());
        err = imGt::Put(e.picture, file, nullptr, 0);
        if (err != kNoErr) {
            release();
            return err;
        }
        // Entered only after a successful write. The folder is not removed here, so the files
        // remain for the caller to use.
        files[m.name] = path;
    }
    release();
    return kNoErr;
}

int32_t CQuarn3dHeightField::ProgressHook(int32_t done, int32_t total)
{
    // Folds any non-zero answer into the one cancel code; zero lets the work go on.
    return ReportProgress(nullptr, done, total) != 0 ? kStatusCancelled : kNoErr;
}
