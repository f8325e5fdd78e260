#include "quarn/shell/Quarn3dDocument.h"

#include <cstring>
#include <strings.h>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/Selection.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/view/Quarn3dObjectUI.h"

namespace {
// The family of the standard cameras.
constexpr int32_t kCameraFamily = 23;

C3dObjectUI* NewQuarnPathCompanion_()
{
    return NewOrNull_<CQuarn3dPathUI>();
}

// A path whose companion could not be made or attached is not valid and gives null.
C3dBase* NewQuarnPath_()
{
    return NewValidEntity<CQuarn3dPath>(&NewQuarnPathCompanion_);
}
} // namespace

CQuarn3dBaseSys::CQuarn3dBaseSys(uint32_t preallocation, uint32_t expansion) : C3dBaseSys(preallocation, expansion) {}

CQuarn3dBaseSys::~CQuarn3dBaseSys() = default;

C3dBaseSys::CCreator CQuarn3dBaseSys::CreatorForType(uint32_t family, uint32_t type) const
{
    if (family == FourCC("3dob") && type == FourCC("path"))
        return &NewQuarnPath_;
    return C3dBaseSys::CreatorForType(family, type);
}

CQuarn3dDocument::CQuarn3dDocument() = default;

CQuarn3dDocument::~CQuarn3dDocument() = default;

C3dBaseSys* CQuarn3dDocument::CreateBaseSys(uint32_t preallocation, uint32_t expansion)
{
    try {
        return new CQuarn3dBaseSys(preallocation, expansion);
    } catch (...) {
        return nullptr;
    }
}

int32_t CQuarn3dDocument::Modified()
{
    const int32_t result = RebuildSpools(true);
    if (CDocWindow* window = CDocWindow::sDocWindow)
        (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, true);
    return result;
}

int32_t CQuarn3dDocument::Paste()
{
    const int32_t result = C3dDocument::Paste();
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    return result;
}

int32_t CQuarn3dDocument::ModifiedResult()
{
    const int32_t result = RebuildSpools(true);
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    return result;
}

int32_t CQuarn3dDocument::KeyAdded()
{
    if (CDocWindow* window = CDocWindow::sDocWindow)
        return window->NotifyKeyAdded();
    return kNoErr;
}

bool IsSceneFileName(const char* path)
{
    if (!path)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    return !dot || strncasecmp(dot + 1, "vl", 2) == 0;
}

int32_t CQuarn3dDocument::ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode)
{
    const int32_t result = C3dDocument::ReadSettings(env, objectsOnly, database, mode);
    if (objectsOnly || (result != kNoErr && result != kNoFamilySettings))
        return result;
    CHolder holder(GetDocSettings());
    if (holder.IsHeld())
        SetOptionB(uint8_t(GetDocSettings()->Record()->documentByte));
    return kNoErr;
}

int32_t CQuarn3dDocument::OpenFile(const CFileSp* file, bool replaceSkyAndSun, const char* fileType, bool merge)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return 1;
    CFileSp chosen;
    if (!file) {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
        if (!platform)
            return 1;
        // The filter comes from the program's texts; without them the dialog shows every file.
        CFileSp folder;
        if (int32_t err = platform->GetFile(chosen, folder, "", "", nullptr, nullptr))
            return err;
        file = &chosen;
    }
    if (!IsSceneFileName(file->Path()))
        return kNoErr;
    window->DiscardDocumentRender();
    if (merge && replaceSkyAndSun)
        ClearSelection(Selection());
    const char* creator = CQuarnDataFile6::IsQuarnDataFile6(*file) == 1 ? "V6CF" : "Vld7";
    int32_t result = C3dDocument::OpenFile(*file, replaceSkyAndSun, fileType, creator, merge);
    // A merged or converted document is saved under a new name. A merge that failed reports
    // its failure.
    const bool converted = result == kOlderFileRead;
    if (converted)
        result = kNoErr;
    if (result == kNoErr && (merge || converted))
        window->SetDocumentFlags(window->DocumentFlags() | CDocWindow::kConvertedDocument);
    if (!merge && result != kNoErr) {
        // The document stays usable: empty and prepared.
        (void)PrepareDocument(false, false);
        window->DiscardDocumentRender();
        return result;
    }
    if (!merge)
        window->SetDocumentFlags(window->DocumentFlags() & ~CDocWindow::kSceneChanged);
    return result;
}

int32_t CQuarn3dDocument::SetUpStandardCamera(int32_t index)
{
    if (C3dObject* camera = StandardCamera(uint32_t(index)))
        camera->SetFamily(kCameraFamily);
    return C3dDocument::SetUpStandardCamera(index);
}

int32_t CQuarn3dDocument::CreateDefaultSun()
{
    const int32_t result = C3dDocument::CreateDefaultSun();
    if (auto* sun = dynamic_cast<C3dObject*>(SunLight()))
        sun->SetFamily(0);
    return result;
}

int32_t CQuarn3dDocument::PrepareRender()
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return 1;
    const int32_t err = C3dDocument::PrepareRender();
    if (!err && (window->DocumentFlags() & CDocWindow::kSceneChanged))
        GetRaytraceParm()->IndexedObjects().RemoveAll();
    if (CAppl::appl_)
        CAppl::appl_->SetPointerReady();
    return err;
}

int32_t CQuarn3dDocument::SetTime(double t, bool evaluate)
{
    if (int32_t err = C3dDocument::SetTime(t, evaluate))
        return err;
    (void)UpdateViewGrid();
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return kNoErr;
    window->SceneChanged();
    if (!window->UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, "docwindow", nullptr, "time palette", CUIMessage::kMsgLocal);
    return window->UICmF()->SendUIMessage(&message);
}
