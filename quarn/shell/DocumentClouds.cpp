// The application document's sky reset: the current sky at its defaults with the two cloud
// textures named by the window's "cloud texture names" list, read from the cloud file beside
// the program.

#include <algorithm>
#include <cstring>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/material/TextureLoading.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/sky/3dSky.h"

namespace {

constexpr const char* kCloudList = "cloud texture names";
enum : uint32_t { kHighCloudEntry = 0, kLowCloudEntry = 1, kCloudFileEntry = 2 };

// The list's text, or null when the entry is missing.
const char* CloudListText(const CIxText& list, uint32_t entry)
{
    const char* text = entry < list.Entries() ? list.Text(entry) : nullptr;
    return text && std::strcmp(text, CIxText::kInvalidText) != 0 ? text : nullptr;
}

// A path that stays below the program's folder: relative, either separator, no ".." step.
// Empty when the text leaves the folder.
std::string CloudFilePath(const char* text)
{
    std::string path(text);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos)
        return std::string();
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return std::string();
        start = end + 1;
    }
    return path;
}

} // namespace

std::string CloudTextureFilePath(const char* text) { return text ? CloudFilePath(text) : std::string(); }

int32_t CQuarn3dDocument::ResetSky()
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return 1;
    auto* sky = dynamic_cast<C3dSky*>(Sky());
    if (!sky || !window->ResEnv())
        return C3dDocument::ResetSky();
    CIxText list(*window->ResEnv(), kCloudList, CIxText::kNone);
    // A program without cloud textures still gives its documents a sky.
    if (list.Result() == kErrNotFound)
        return C3dDocument::ResetSky();
    if (list.Result() != kNoErr || !list.IsValid())
        return list.Result() ? list.Result() : kErrGeneric;
    CIxTxHolder holder(&list, true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    const char* high = CloudListText(list, kHighCloudEntry);
    const char* low = CloudListText(list, kLowCloudEntry);
    const char* file = CloudListText(list, kCloudFileEntry);
    if (!high || !low || !file)
        return kErrNotFound;
    const std::string relative = CloudFilePath(file);
    if (relative.empty())
        return kErrInvalidPath;
    CFileSp spec;
    if (!HostPresent())
        return kErrGeneric;
    if (int32_t err = HostResolve(EHostFolder::kProgram, relative.c_str(), spec))
        return err;
    CResourceEnv clouds(spec, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                        CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                        CResourceEnv::kTablePriority, true);
    if (!clouds.IsValid())
        return clouds.ResResult() ? clouds.ResResult() : kErrGeneric;

    // The plain reset first: defaults, name and, when animating, the keys at time 0.
    if (int32_t err = C3dDocument::ResetSky())
        return err;
    C3dTexture* textures[2] = {};
    const char* names[2] = {"high cloud texture", "low cloud texture"};
    const char* stored[2] = {high, low};
    for (uint32_t i = 0; i < 2; ++i) {
        if (int32_t err = LoadNamedTexture(&clouds, textures[i], stored[i])) {
            if (textures[0])
                DisposeObject(textures[0]);
            return err;
        }
        textures[i]->SetName(names[i]);
    }
    for (uint32_t i = 0; i < 2; ++i)
        sky->SetTexture(i, textures[i]);
    return kNoErr;
}
