/*
 * Writes one mesh object, with an optional mirror image and picture, to a file, and prepares that
 * picture from the host's texture maps. PrepareTexture copies the host's pixels into a
 * host-allocated block and points texture at a picture built over it. Write then attaches a copy
 * of the picture, derives texture coordinates, lets PrepareObjects place the objects and hands the
 * list to the library. Release gives picture and block back; PrepareTexture and the destructor
 * call it, so the host table must outlive the writer.
 */
#include "plugins/terrainsaver/TerrainFileWriter.h"

#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "quarn/files/PluginAbi.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>

namespace {

constexpr int kTerrainFileWriterNoObject = 10019;
constexpr int kTerrainFileWriterOutOfMemory = 9;
constexpr int kTerrainFileWriterNoTexture = 10002;
constexpr int kTerrainFileWriterFailed = 1;

// Row vector times the 3 x 3 part plus the translation, then y and z exchanged (the file's
// vertical axis is z).
void TerrainFileWriterPlace(yqk::DuTrans& object, const float m[12], bool mirror)
{
    for (yqk::Float3& p : object.coords) {
        const float x = p.x, y = mirror ? -p.y : p.y, z = p.z;
        const float wx = x * m[0] + y * m[3] + z * m[6] + m[9];
        const float wy = x * m[1] + y * m[4] + z * m[7] + m[10];
        const float wz = x * m[2] + y * m[5] + z * m[8] + m[11];
        p = {wx, wz, wy};
    }
    object.SetFlags(object.Flags() | CTerrainFileWriter::kWorldSpaceFlag);
}

}  // namespace

void CTerrainFileWriter::PrepareObjects(yqk::DuTrans& object, const float transform[12], bool mirrored,
                                        std::vector<yqk::DuTrans*>& objects)
{
    if (mirrored) {
        // The copy has to be taken before the object itself is placed: placing overwrites the
        // points, so a later copy would go through the transform twice.
        std::unique_ptr<yqk::DuTrans> mirror(yqk::CopyMesh(&object));
        if (!mirror)
            throw std::bad_alloc();
        TerrainFileWriterPlace(*mirror, transform, true);
        // When uExtent spans both halves, the object uses u from 0 to 0.5, and the added half
        // gives its mirror 0.5 to 1.
        if (texture)
            for (yqk::Float2& uv : mirror->txtCoords)
                uv.u += 0.5f;
        objects.push_back(mirror.release());
    }
    TerrainFileWriterPlace(object, transform, false);
    objects.push_back(&object);
}

int CTerrainFileWriter::Write(yqk::DuTrans* object, const float transform[12], bool mirrored)
{
    if (!object)
        return kTerrainFileWriterNoObject;
    if (texture) {
        try {
            auto* info = new yqk::TxtInfo();
            info->applymode = 1;
            info->minfilt = 1;
            info->magfilt = 1;
            object->SetTxtInfo(info);
            info->SetPicture(new yqk::Picture(*texture), true);
            object->txtCoords.count = 0;
            object->txtCoords.Resize(object->coords.count);
            for (int32_t i = 0; i < object->coords.count; ++i) {
                const yqk::Float3& p = object->coords[i];
                // With xOffset 50 and uExtent 100, p.x = -50 gives u = 0 and p.x = 50 gives u = 1.
                // This needs the untransformed points, so it runs before PrepareObjects overwrites
                // them.
                object->txtCoords[i] = {(p.x + xOffset) / uExtent, (p.z + zOffset) / vExtent};
            }
        } catch (const std::bad_alloc&) {
            return kTerrainFileWriterOutOfMemory;
        } catch (...) {
            return kTerrainFileWriterNoTexture;
        }
    }
    std::vector<yqk::DuTrans*> objects;
    // The list also holds the caller's object, which must not be deleted, hence the pointer
    // comparison.
    const auto freeMirror = [&]() {
        for (yqk::DuTrans* o : objects)
            if (o != object)
                delete o;
    };
    // The file is written under a name of its own and takes its name only when complete, so a
    // failure never leaves a partial file where the user asked for one.
    const std::string partial = path + ".partial";
    int result = 0;
    try {
        PrepareObjects(*object, transform, mirrored, objects);
        // The stream is a temporary: it creates or empties the file and is closed again before the
        // library opens the same name.
        if (!std::ofstream(partial, std::ios::out | std::ios::binary | std::ios::trunc))
            throw yqk::ErrorX("CTerrainFileWriter", "cannot open file");
        {
            // The inner block destroys the file object before the rename below.
            yqk::HistWriteSettings settings;
            settings.coord_bits = kCoordinateBits;
            yqk::ZFOStdIOHistFile file(partial);
            file.WriteObjects(objects, &settings);
            file.Stream().Flush();
        }
        if (std::rename(partial.c_str(), path.c_str()) != 0)
            throw yqk::ErrorX("CTerrainFileWriter", "cannot rename file");
    } catch (const std::bad_alloc&) {
        result = kTerrainFileWriterOutOfMemory;
    } catch (const yqk::ErrorX&) {
        result = kTerrainFileWriterFailed;
    }
    if (result)
        std::remove(partial.c_str());
    freeMirror();
    return result;
}

int CTerrainFileWriter::PrepareTexture(PluginImageRecord* records, const int size[2])
{
    Release();
    if (!host || !records)
        return 0;
    const auto progress = [this](const char* text, int32_t done, int32_t total) {
        return host->HostShowProgress ? host->HostShowProgress(text, done, total) : 0;
    };
    bool rendered = false;
    // Frees only maps rendered by this call; pixels the host already held stay. On the error paths
    // its answer is dropped, so the first error is the one returned.
    const auto freeMaps = [&]() {
        return rendered && host->HostFreeTextureMaps ? host->HostFreeTextureMaps(records, nullptr) : 0;
    };
    if (!records[0].pixels) {
        if (!records[0].valid)
            return 0;
        // Only the first map kind is embedded.
        for (int i = 1; i < PluginExportRecord::kMapKinds; ++i)
            records[i].valid = 0;
        char text[64];
        TerrainSaverProgressText(5, text, sizeof text);
        progress(text, 0, 1);
        records[0].width = size[0];
        records[0].height = size[1];
        for (int i = 0; i < PluginExportRecord::kMapKinds; ++i)
            if (records[i].valid)
                records[i].flags |= 2;
        if (!host->HostRenderTextureMaps)
            return kPlugErrNullArg;
        // Set before the call, so a failed render also goes through the freeing of the maps.
        rendered = true;
        if (const int error = host->HostRenderTextureMaps(hostObject, records, 2, nullptr)) {
            freeMaps();
            return error;
        }
        progress(nullptr, 0, 0);
        if (!records[0].pixels)
            return freeMaps();
    }
    const int32_t width = records[0].width, height = records[0].height;
    // The byte count is later computed as an int, so the pixel count may not pass 715827882: 26754
    // x 26754 is accepted, 26755 x 26755 is refused.
    if (width <= 0 || height <= 0 || int64_t(width) * height > INT32_MAX / 3) {
        freeMaps();
        return kPlugErrBadSize;
    }
    char* block = nullptr;
    const int error = host->HostAllocate ? host->HostAllocate(&block, width * height * 3) : kPlugErrMemory;
    if (error || !block) {
        freeMaps();
        return error ? error : kPlugErrMemory;
    }
    // Kept in the member at once, so Release can hand the block back even when the picture cannot
    // be made.
    pixelBlock_ = block;
    const uint32_t* from = records[0].pixels;
    auto* to = reinterpret_cast<uint8_t*>(block);
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) {
        const uint32_t argb = from[i];
        to[3 * i] = uint8_t(argb >> 16);
        to[3 * i + 1] = uint8_t(argb >> 8);
        to[3 * i + 2] = uint8_t(argb);
    }
    try {
        ownTexture_ = new yqk::Picture(to, width, height, 3 * width, 3);
        texture = ownTexture_;
    } catch (const std::bad_alloc&) {
        // Without the picture record there is no texture, and no error.
    }
    return freeMaps();
}

void CTerrainFileWriter::Release()
{
    // A picture set from outside stays. The comparison must come before ownTexture_ is reset.
    if (texture == ownTexture_)
        texture = nullptr;
    // The picture was built over the pixel block, so it goes before the block does.
    delete ownTexture_;
    ownTexture_ = nullptr;
    if (pixelBlock_ && host && host->HostDispose)
        host->HostDispose(pixelBlock_);
    pixelBlock_ = nullptr;
}
