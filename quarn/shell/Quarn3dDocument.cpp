/*
 * Extends the scene document so that opening, preparing, editing and timing a scene keep the
 * document window and its palettes in step. OpenFile picks and checks the file, lets the base read
 * it and, when an open fails, falls back to a default ground. PrepareDocument fits the window's
 * image to the stored size, runs the base and has the palettes reset. Without a document window
 * the edit notifications are skipped, while OpenFile, PrepareDocument and PrepareRender give up
 * with 1. CQuarn3dBaseSys chooses the class made for a stored type pair.
 */
#include "quarn/shell/Quarn3dDocument.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/Selection.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/Quarn3dCamera.h"
#include "quarn/edit/Quarn3dObjectUI.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/anim/AnimManager.h"

namespace {
// The family of the standard cameras.
constexpr int32_t kCameraFamily = 23;
// A time palette scale this small was never set.
constexpr float kTimeScaleFloor = 1e-6f;
// The remembered folders of the open and merge dialogs.
constexpr uint32_t kOpenSlot = 0;
constexpr uint32_t kMergeSlot = 2;
// The window shows the render image stored beside the scene.
constexpr uint32_t kRenderImageShown = 0x4;

C3dObjectUI* NewQuarnPathCompanion_()
{
    return NewOrNull_<CQuarn3dPathUI>();
}

C3dBase* NewQuarnPath_() { return NewQuarnPath(); }

// The time palette at a document's scale (within the palette's range), scrolled to the time.
void ShowTimePaletteScale(CTimePalette* palette, float scale)
{
    if (!palette)
        return;
    // Only the palette gets the clamped value; ReadSettings keeps the file's own number in
    // timePaletteScale_.
    palette->SetSecondsPerPixel(
        std::clamp(scale, CTimePalette::kMinSecondsPerPixel, CTimePalette::kMaxSecondsPerPixel));
    palette->UpdateScale();
    if (w3dCAnimManager* clock = palette->LinkedClock())
        (void)palette->ScrollToTime(true, true, clock->CurrentTime());
}
} // namespace

C3dBase* NewQuarnPath() { return NewValidEntity<CQuarn3dPath>(&NewQuarnPathCompanion_); }

CQuarn3dBaseSys::CQuarn3dBaseSys(uint32_t preallocation, uint32_t expansion) : C3dBaseSys(preallocation, expansion) {}

CQuarn3dBaseSys::~CQuarn3dBaseSys() = default;

namespace {
// The scene classes a document file holds beside the base table's: lights, the program's
// camera, terrains.
struct SQuarnCreator_ {
    uint32_t family;
    uint32_t type;
    C3dBaseSys::CCreator creator;
};

// An entry matches only when both codes agree. Two different types share C3dHeightField, so the
// type code alone tells such objects apart in a file.
const SQuarnCreator_ kQuarnCreators_[] = {
    {FourCC("lght"), FourCC("sphr"), &NewEntity<C3dSphereLight>},
    {FourCC("lght"), FourCC("cone"), &NewEntity<C3dConeLight>},
    {FourCC("lght"), FourCC("pyrm"), &NewEntity<C3dPyramidLight>},
    {FourCC("lght"), FourCC("cube"), &NewEntity<C3dCubeLight>},
    {FourCC("lght"), FourCC("cyln"), &NewEntity<C3dCylinderLight>},
    {FourCC("lght"), FourCC("dist"), &NewEntity<C3dDistantLight>},
    {FourCC("lght"), FourCC("prll"), &NewEntity<C3dParallelLight>},
    {FourCC("lght"), FourCC("clst"), &NewEntity<C3dClusterLight>},
    {FourCC("lght"), FourCC("sunl"), &NewEntity<C3dSunLight>},
    {FourCC("camr"), FourCC("base"), &NewEntity<CQuarn3dCamera>},
    {FourCC("3dob"), FourCC("hfld"), &NewEntity<C3dHeightField>},
    {FourCC("3dob"), FourCC("symh"), &NewEntity<C3dHeightField>},
};
} // namespace

C3dBaseSys::CCreator CQuarn3dBaseSys::CreatorForType(uint32_t family, uint32_t type) const
{
    // Paths and the table are tried before the base, so a pair listed here wins over any creator
    // the base has for it; that is how cameras come out as CQuarn3dCamera.
    if (family == FourCC("3dob") && type == FourCC("path"))
        return &NewQuarnPath_;
    for (const SQuarnCreator_& e : kQuarnCreators_)
        if (e.family == family && e.type == type)
            return e.creator;
    return C3dBaseSys::CreatorForType(family, type);
}

// The defaults are copied, so a later change to them does not reach a document already made. With
// none installed the table keeps its empty initial value.
CQuarn3dDocument::CQuarn3dDocument()
{
    // A new document's families are the program's defaults.
    if (sDefaultFamilies)
        families_ = *sDefaultFamilies;
}

CQuarn3dDocument::~CQuarn3dDocument() = default;

C3dBaseSys* CQuarn3dDocument::CreateBaseSys(uint32_t preallocation, uint32_t expansion)
{
    // An exception from the allocation or the constructor ends here, so the caller has to test for
    // null instead of catching.
    try {
        return new CQuarn3dBaseSys(preallocation, expansion);
    } catch (...) {
        return nullptr;
    }
}

int32_t CQuarn3dDocument::Modified()
{
    // The result is kept rather than tested, because the window hears of the change even after a
    // failed rebuild. The true passed below also differs from Paste and ModifiedResult, which pass
    // false.
    const int32_t result = RebuildSpools(true);
    if (CDocWindow* window = CDocWindow::sDocWindow)
        window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, true);
    return result;
}

int32_t CQuarn3dDocument::Paste()
{
    const int32_t result = C3dDocument::Paste();
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    return result;
}

int32_t CQuarn3dDocument::ModifiedResult()
{
    const int32_t result = RebuildSpools(true);
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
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
    // The last slash is found first so that a dot in a folder name does not count:
    // "/jobs.old/scene" has no extension and is accepted. "scene.VLX" is accepted too, while
    // "scene.psd" and a bare trailing dot as in "scene." are refused.
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    return !dot || strncasecmp(dot + 1, "vl", 2) == 0;
}

// The documents only read through this pointer and never delete the table, so whoever installs it
// must keep it alive.
const SFamilyTable* CQuarn3dDocument::sDefaultFamilies = nullptr;

int32_t CQuarn3dDocument::ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode)
{
    const int32_t result = C3dDocument::ReadSettings(env, objectsOnly, database, mode);
    if (objectsOnly)
        return result;
    CDocWindow* window = CDocWindow::sDocWindow;
    // The holder keeps the settings record held while the reference below is in use. If it cannot
    // be held, nothing is taken from it, but missing family settings still count as success.
    CHolder holder(GetDocSettings());
    if (!holder.IsHeld())
        return result == kNoFamilySettings ? kNoErr : result;
    const SDocSettings& settings = *GetDocSettings()->Record();
    if (result == kNoErr || result == kNoFamilySettings) {
        if (std::fabs(settings.timePaletteScale) >= kTimeScaleFloor) {
            timePaletteScale_ = settings.timePaletteScale;
            if (window)
                ShowTimePaletteScale(dynamic_cast<CTimePalette*>(window->TimePaletteWindow()), timePaletteScale_);
        }
        SetOptionB(uint8_t(settings.documentByte));
    }
    // This stands outside the test above, so the window takes its byte even when the base reported
    // another error.
    if (window)
        window->SetOptionByte(uint8_t(settings.windowByte));
    if (result == kNoFamilySettings) {
        if (sDefaultFamilies)
            families_ = *sDefaultFamilies;
        return kNoErr;
    }
    if (result != kNoErr)
        return result;
    // Reached only after a full success. When the family record cannot be held, the table stays as
    // it is and the read still succeeds.
    CHolder familyHolder(GetFamilySettings());
    if (familyHolder.IsHeld()) {
        const SFamSettings& stored = *GetFamilySettings()->Record();
        for (uint32_t i = 0; i < SFamilyTable::kEntries; ++i) {
            SFamilyEntry& entry = families_.entries[i];
            entry.colour = stored.colours[i];
            // The stored name may fill its field: it is cut to the table's.
            std::snprintf(entry.name, sizeof entry.name, "%.*s", int(sizeof entry.name - 1), stored.names[i]);
        }
    }
    return kNoErr;
}

std::string SceneFileFilter(CResourceEnv* env, const char* listName)
{
    return TextListFilter(env, listName);
}

int32_t CQuarn3dDocument::OpenFile(const CFileSp* file, bool replaceSkyAndSun, const char* fileType, bool merge)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return 1;
    const std::string filter = SceneFileFilter(window->ResEnv());
    CFileSp chosen;
    if (!file) {
        if (!HostFileDialogs())
            return 1;
        CUICmFunction* commands = window->UICmF();
        // The raised modality spans only the dialog. It is lowered before the dialog's code is
        // looked at, so a cancel or an error cannot leave the window locked.
        if (commands)
            commands->IncreaseModality();
        // The dialog starts where the last open (or merge) ended.
        const uint32_t slot = merge ? kMergeSlot : kOpenSlot;
        CFileSp folder;
        // After a failed load the folder is emptied again, whatever the call may have written into
        // it.
        if (sRememberedFolders.load && !sRememberedFolders.load(slot, folder))
            folder = CFileSp();
        const int32_t err =
            HostGetFile(chosen, folder, filter.empty() ? nullptr : filter.c_str(), "", nullptr, nullptr);
        if (commands)
            commands->DecreaseModality();
        // The folder is saved only after a file was chosen, so cancelling keeps the earlier one.
        if (err == kNoErr && sRememberedFolders.save && !sRememberedFolders.save(slot, folder))
            return 1;
        if (err)
            return err;
        // The pointer now refers to the local chosen, which lives until the function returns.
        file = &chosen;
    }
    // The name is checked before any flag, render or selection is touched, so a refused file
    // leaves the open document as it was.
    if (!IsSceneFileName(file->Path()))
        return kNoErr;
    // The changed bit set here is cleared again at the end of a successful PrepareDocument.
    window->SetDocumentFlags((window->DocumentFlags() | CDocWindow::kDocumentChanged) & ~kRenderImageShown);
    window->DiscardDocumentRender();
    if (merge && replaceSkyAndSun)
        ClearSelection(Selection());
    // Only an answer of exactly 1 selects the first code; any other answer opens the file with the
    // second.
    const char* creator = CQuarnDataFile6::IsQuarnDataFile6(*file) == 1 ? "V6CF" : "Vld7";
    int32_t result = C3dDocument::OpenFile(*file, replaceSkyAndSun, fileType, creator, merge);
    // A merged or converted document is saved under a new name. A merge that failed reports
    // its failure.
    const bool converted = result == kOlderFileRead;
    // The older-format code is noted and then turned into success, as the failure branch below
    // would otherwise empty a document that was read properly. Opening such a file thus sets
    // kConvertedDocument and returns 0.
    if (converted)
        result = kNoErr;
    if (result == kNoErr && (merge || converted))
        window->SetDocumentFlags(window->DocumentFlags() | CDocWindow::kConvertedDocument);
    // The file's render progress belongs to the render image stored beside it: the window's
    // loader of that picture brings the progress back with it, and without it the next render
    // starts afresh instead of going on over a blank image.
    GetRaytraceParm()->ResetProgress();
    // A failed merge skips this branch and keeps the document. After a failed open the order
    // matters: emptying comes first, then the ground is added, and then PrepareDocument works on
    // the result. The read's own error is returned, not that of the recovery.
    if (!merge && result != kNoErr) {
        // The document stays usable: the default ground on its own, prepared.
        EmptyForOpen();
        AddDefaultGround(window->CommandHost(), false);
        PrepareDocument(false, false);
        window->DiscardDocumentRender();
        return result;
    }
    // A fresh open starts with an unchanged scene; a merge leaves the mark as it stands.
    if (!merge)
        window->SetSceneChangedMark(false);
    return result;
}

int32_t CQuarn3dDocument::PrepareDocument(bool olderFormat, bool merging)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return 1;
    window->DiscardDocumentRender();
    int32_t width = 0, height = 0;
    {
        // The inner block ends the hold before the image is made and the base runs. If the record
        // cannot be held, both sizes stay 0 and the window keeps its image.
        CHolder holder(GetDocSettings());
        if (holder.IsHeld()) {
            width = GetDocSettings()->Record()->documentWidth;
            height = GetDocSettings()->Record()->documentHeight;
        }
    }
    // Settings that never held a size keep the window's image.
    const CImage* shown = window->ViewImage();
    // A stored size of 640 by 480 replaces the image unless it already has 640 units per row and
    // 480 rows. The counts are widened to 64 bits so the comparison cannot cut them.
    if ((width || height) &&
        !(shown && int64_t(shown->UnitsPerRow()) == width && int64_t(shown->TotalRows()) == height)) {
        CImage* image = NewWhiteRenderImage(width, height);
        if (!image)
            return kErrFailedCreation;
        window->SetViewImage(image);
    }
    // The new image is already in the window here, so a failure of the base returns with the image
    // changed but the palettes not reset.
    const int32_t result = C3dDocument::PrepareDocument(olderFormat, merging);
    if (result != kNoErr)
        return result;
    if (!merging)
        RefreshTimePalette(window);
    window->SceneChanged();
    // The view looked through a camera of the database just emptied: it takes the document's
    // current one before the palettes' reset draws it.
    window->SetRedrawFlags(window->RedrawFlags() | CDocWindow::kRedrawSetupView | CDocWindow::kRedrawScene |
                           CDocWindow::kRedrawBlit);
    if (CUICmFunction* commands = window->UICmF()) {
        CUIMessage message(CUIMessage::kUIMsgNotify, "reset palettes", nullptr, "docwindow", CUIMessage::kMsgLocal);
        commands->SendUIMessage(&message);
    }
    // Cleared last, so that an early return for a failed image or base leaves the document marked
    // as changed.
    window->SetDocumentFlags(window->DocumentFlags() & ~CDocWindow::kDocumentChanged);
    return result;
}

int32_t CQuarn3dDocument::SetUpStandardCamera(int32_t index)
{
    // The family is set before the base runs. A missing camera is passed over, and the base still
    // decides the answer.
    if (C3dObject* camera = StandardCamera(uint32_t(index)))
        camera->SetFamily(kCameraFamily);
    return C3dDocument::SetUpStandardCamera(index);
}

int32_t CQuarn3dDocument::CreateDefaultSun()
{
    const int32_t result = C3dDocument::CreateDefaultSun();
    // This follows the base call because the base makes the sun. Without a sun the cast gives null
    // and the family step is skipped.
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
    // The list is emptied only after the base succeeded. The scene-changed mark is not cleared
    // here, so another call with the mark still set empties the list again.
    if (!err && window->SceneChangedMark())
        GetRaytraceParm()->IndexedObjects().RemoveAll();
    // Runs after success and failure alike, so an error does not leave a busy pointer behind.
    HostSetPointerBusy(false);
    return err;
}

int32_t CQuarn3dDocument::SetTime(double t, bool evaluate)
{
    // The base sets the time first; if it fails, neither the grid, the views nor the palette are
    // touched.
    if (int32_t err = C3dDocument::SetTime(t, evaluate))
        return err;
    UpdateViewGrid();
    CDocWindow* window = CDocWindow::sDocWindow;
    // A missing window or command function is no error, since the document's time has already been
    // set.
    if (!window)
        return kNoErr;
    window->SceneChanged();
    if (!window->UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, "docwindow", nullptr, "time palette", CUIMessage::kMsgLocal);
    return window->UICmF()->SendUIMessage(&message);
}
