/*
 * Runs the frame common to both object formats. Run opens the file and creates the stream and mesh
 * builder, ReadForm checks the header and passes each chunk to the derived reader, and EndRead
 * finishes the object. Any nonzero result travels back to Run, which closes the file and discards
 * the meshes.
 */
#include "plugins/lwobloader/LwObjectReader.h"

#include <algorithm>
#include <new>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/lwobloader/LwScene.h"
#include "plugins/lwobloader/LwStrings.h"

namespace {

// Reports again only after this many points.
constexpr int64_t kLwPointProgressStep = 4096;

} // namespace

LwObjectReader::LwObjectReader(const PluginHostTable* host, const char* path, LwscObject* scene, const char* formType,
                               int32_t shortCode)
    : host_(host), path_(path), scene_(scene), formType_(formType), shortCode_(shortCode)
{
}

int32_t LwObjectReader::Run()
{
    // The host may lack this function; the document then stays null.
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    char opening[64];
    LoadLwString(5, opening, sizeof(opening));
    LoadLwString(6, vertexText_, sizeof(vertexText_));
    LoadLwString(7, polygonText_, sizeof(polygonText_));
    LoadLwString(11, smoothingText_, sizeof(smoothingText_));
    host_->HostShowProgress(opening, 0, 1);
    FILE* file = std::fopen(path_, "rb");
    if (!file)
        return kPlugErrFile;
    // If the size can't be found it stays 0, and the point table merely grows without a
    // reservation.
    if (fseeko(file, 0, SEEK_END) == 0)
        fileSize_ = ftello(file);
    std::rewind(file);
    int32_t result = 0;
    // Allocation failures are turned into a result here, so the file is still closed and the
    // meshes are still discarded.
    try {
        stream_ = std::make_unique<LwStream>(file);
        meshes_ = std::make_unique<LwMeshBuilder>(host_, doc_, scene_);
        result = ReadForm();
    } catch (const std::bad_alloc&) {
        result = kPlugErrMemory;
    }
    std::fclose(file);
    stream_.reset();
    if (result != 0)
        DiscardMaterialMeshes(host_);
    return result;
}

int32_t LwObjectReader::ReadForm()
{
    LwStream& s = *stream_;
    char id[4], type[4];
    uint32_t formLength = 0;
    if (!ReadChunkHeader(s, id, formLength))
        return shortCode_;
    if (!LwId(id, "FORM"))
        return kPlugErrOpen;
    if (!s.Read(type, 4))
        return shortCode_;
    if (!LwId(type, formType_))
        return kPlugErrOpen;
    // Begun only once the form type matches, so a file of another kind never opens an import in
    // the host.
    host_->HostBeginMeshImport(doc_);
    for (int64_t left = int64_t(formLength) - 4; left > 0;) {
        uint32_t length = 0;
        if (!ReadChunkHeader(s, id, length))
            return kPlugErrFile;
        // A body of 5 bytes costs 8 + 5 + 1 = 14. The walk trusts this sum, so ReadChunk must
        // consume exactly length bytes; the pad is skipped below.
        left -= 8 + int64_t(length) + (length & 1);
        if (const int32_t result = ReadChunk(id, length))
            return result;
        if ((length & 1) && !s.Skip(1))
            return kPlugErrFile;
    }
    return EndRead();
}

int32_t LwObjectReader::ReadPoints(uint32_t length)
{
    const int64_t count = length / 12;
    // The table is sized by what the file can hold, not by the length a damaged chunk claims.
    points_.clear();
    points_.reserve(size_t(std::min<int64_t>(count, fileSize_ / 12)) * 3);
    // Starting one step below zero makes point 0 report. The next report comes at 4100, the first
    // multiple of 10 at least 4096 later, and the last point reports too.
    int64_t shown = -kLwPointProgressStep;
    for (int64_t i = 0; i < count; ++i) {
        if ((i % 10 == 0 && i - shown >= kLwPointProgressStep) || i == count - 1) {
            if (!meshes_->ShowProgress(vertexText_, i, count - 1))
                return kPlugErrCancelled;
            shown = i;
        }
        float p[3];
        if (!ReadVec12(*stream_, p))
            return kPlugErrFile;
        points_.insert(points_.end(), p, p + 3);
    }
    // Bytes beyond whole points are skipped to stay in step: a length of 30 holds 2 points and
    // leaves 6.
    return Skip(length - uint32_t(count * 12));
}

PluginObject LwObjectReader::EndObject(const char* group)
{
    // A null result is stored in the scene's record too, and PlaceForScene then does nothing.
    PluginObject made = meshes_->EndObject(group);
    if (scene_)
        scene_->object = made;
    return made;
}

void LwObjectReader::PlaceForScene(PluginObject made)
{
    if (scene_ && made)
        PlaceSceneObject(host_, doc_, made, *scene_);
}
