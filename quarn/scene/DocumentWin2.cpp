// Reading a Windows 2.x scene: the reader of the scene-file code turns the file's resources
// into entities; the document orders the reading, makes the sky, rebuilds the groups and takes
// the file's sizes.

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/LoadedGroups.h"

CWin2Reader::CMaker CWin2Reader::sMaker = nullptr;

namespace {
// The object types of the file's type list, in reading order: materials, textures, pictures
// and the sky (12 to 16) are read through the objects and the sky that use them.
constexpr uint32_t kWin2ObjectTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 19, 20, 21, 22, 23, 24};
} // namespace

int32_t C3dDocument::ImportWin2File(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode)
{
    if (!env || !database)
        return kErrInvalidParameter;
    if (!CWin2Reader::sMaker)
        return kErrNotImplemented;
    std::unique_ptr<CWin2Reader> reader(CWin2Reader::sMaker(env, database, mode));
    if (!reader)
        return kErrOutOfMemory;
    if (int32_t err = reader->Begin())
        return err;
    for (uint32_t type : kWin2ObjectTypes)
        if (int32_t err = reader->ReadResourcesOfType(type))
            return err;

    if (!sSkyServices.createSky)
        return kErrNotImplemented;
    C3dAnimBase* sky = nullptr;
    if (int32_t err = sSkyServices.createSky(database, sky))
        return err;
    if (int32_t err = reader->ReadSky(sky))
        return err;

    if (int32_t err = ResolveWin2Groups(database, reader->PendingGroups()))
        return err;

    SWin2DocSizes sizes{};
    if (!objectsOnly && reader->ReadDocSettings(sizes)) {
        CHolder holder(&docSettings_, true);
        if (holder.IsHeld()) {
            SDocSettings& s = *docSettings_.Record();
            s.documentWidth = sizes.documentWidth;
            s.documentHeight = sizes.documentHeight;
            s.renderWidth = sizes.renderWidth;
            s.renderHeight = sizes.renderHeight;
            s.renderTop = sizes.renderTop;
            s.renderLeft = sizes.renderLeft;
            s.renderBottom = sizes.renderBottom;
            s.renderRight = sizes.renderRight;
        }
    }
    const bool autoKey = AutoKey();
    clock_.Reset();
    SetAutoKey(autoKey);
    return kNoErr;
}
