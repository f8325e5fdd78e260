/*
 * Restores a scene's link to the figure-posing program after the scene was opened. RelinkAfterOpen
 * looks for animated meshes, moves the clock to their earliest key and runs RelinkPosewrightScene,
 * which opens the link, deletes the marked objects and has the other program load the scene path
 * remembered for the window. RememberPeerScene has to run earlier for that window, since an empty
 * path ends the re-link before anything is deleted.
 */
#include "quarn/shell/PosewrightRelink.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PosewrightBridge.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/shell/DeleteCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/shell/PosewrightStart.h"

namespace {

struct SPeerScene {
    std::string path;
    // Tells a window whose search found nothing from one that was never searched; path is empty in
    // both cases.
    bool lookedUp = false;
};
std::map<const CDocWindow*, SPeerScene>& PeerScenes()
{
    static std::map<const CDocWindow*, SPeerScene> scenes;
    return scenes;
}

// Set while a re-link runs, so that a nested call returns at once instead of deleting and loading
// again.
bool gRelinking = false;

} // namespace

std::string FindPeerScene(const std::string& documentPath)
{
    // "/w/shot.1.x" becomes "/w/shot.1.tvn". In "/w.d/shot" the dot belongs to the folder, so the
    // result is "/w.d/shot.tvn".
    const size_t dot = documentPath.rfind('.');
    const size_t slash = documentPath.rfind('/');
    std::string path = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? documentPath.substr(0, dot) + ".tvn"
                           : documentPath + ".tvn";
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

std::string& PeerScenePath(CDocWindow& window)
{
    // Indexing creates an empty entry for a window not seen before. The returned reference stays
    // valid while other windows are added, because map nodes do not move.
    return PeerScenes()[&window].path;
}

bool PeerSceneLookedUp(CDocWindow& window)
{
    return PeerScenes()[&window].lookedUp;
}

void RememberPeerScene(CDocWindow& window, const std::string& documentPath)
{
    SPeerScene& scene = PeerScenes()[&window];
    scene.path = FindPeerScene(documentPath).substr(0, 511);
    scene.lookedUp = true;
}

bool EarliestBridgeMeshKeyTime(C3dDocument& document, float& earliest)
{
    double best = 1e18;
    bool found = false;
    C3dObjectSpoolTable& table = document.ObjectTable();
    {
        // The table stays held for the whole walk and is released at the end of the block. When
        // the hold fails, earliest is left untouched.
        CHolder holder(&table);
        if (!holder.IsHeld())
            return false;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            // The flag first: the cast is for the few objects that carry it.
            C3dBase* entry = *table.Item_(i);
            C3dObject* object = entry ? entry->AsObject() : nullptr;
            if (!object || !(object->AttributeFlags() & C3dTriangleMesh::kAnimatedMesh))
                continue;
            auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
            if (!mesh)
                continue;
            found = true;
            best = std::min(best, mesh->Timelines().EarliestKeyTime());
        }
    }
    earliest = float(best);
    return found;
}

int32_t SelectBridgeObjects(C3dDocument& document, SSelectionRecord& selection)
{
    // Cleared before the table is held, so a failed hold leaves an empty selection and not the
    // previous one.
    ClearSelection(selection);
    C3dObjectSpoolTable& table = document.ObjectTable();
    // Matches are gathered during the walk and selected only after the holder's scope has ended,
    // so SelectObject does not run while the table is being walked.
    std::vector<C3dObject*> marked;
    {
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            auto* o = dynamic_cast<C3dObject*>(*table.Item_(i));
            if (o && o->IsPickable() && o->FamilyCode() != FourCC("camr") &&
                (o->StateFlags() & C3dObject::kCopiedStateBit) && !(o->AttributeFlags() & C3dObject::kUserHidden))
                marked.push_back(o);
        }
    }
    for (C3dObject* o : marked)
        SelectObject(selection, o, false);
    return kNoErr;
}

int32_t SelectBridgeObjectsAndRefresh(CDocWindow& window)
{
    C3dDocument& document = window.Document();
    const int32_t result = SelectBridgeObjects(document, document.Selection());
    // Done even when the selecting failed, since the old selection is gone by then.
    window.InvalidateViews(false, true);
    if (window.ShouldUpdateObjectInfo())
        window.NotifyObjectInfoChanged(2, true);
    return result;
}

int32_t RelinkPosewrightScene(CDocWindow& window)
{
    if (gRelinking)
        return kNoErr;
    gRelinking = true;
    HostSetPointerBusy(true);
    // Each return from here on goes through done; otherwise the flag would block later re-links
    // and the pointer would stay busy.
    auto done = [] {
        gRelinking = false;
        HostSetPointerBusy(false);
        return kNoErr;
    };
    const std::string path = PeerScenePath(window);
    PosewrightBridge* bridge = PosewrightBridge::sProgramBridge;
    // SendToPosewright also answers kStatusHandled when no program is installed or the launch
    // failed, so LinkOpen has to confirm the link. These tests come before the deletion, so the
    // scene keeps its objects when the program cannot be reached.
    if (path.empty() || !bridge ||
        SendToPosewright(*bridge, CChoosePosewright::sProgramChooser, false, nullptr) != kStatusHandled ||
        !bridge->LinkOpen())
        return done();
    if (CAppl* appl = CAppl::appl_)
        appl->ShowMenuBar();
    if (window.MenuLink()) {
        EnableMenuItemInList(window.MenuLink(), kMenuStateSavable, false);
        window.SetSavePending(true);
    }
    C3dDocument& document = window.Document();
    // The order matters: the marked objects must be the selection when DeleteSelection runs, and
    // the load comes after it so that newly received objects are not deleted with the old ones.
    SelectBridgeObjectsAndRefresh(window);
    DeleteSelection(window.CommandHost());
    bridge->LoadSceneInPeer(path);
    window.NotifyObjectInfoChanged(2, true);
    document.UndoManager().ClearHistory();
    return done();
}

void RelinkAfterOpen(CDocWindow& window)
{
    C3dDocument& document = window.Document();
    float earliest = 0.0f;
    if (!EarliestBridgeMeshKeyTime(document, earliest))
        return;
    // Taken before the clock moves. RelinkPosewrightScene reports 0 on each of its paths, so the
    // time is put back whether or not a link was made.
    const float saved = float(document.Clock().AnimationTime());
    document.Clock().SetAnimationTime(earliest);
    RelinkPosewrightScene(window);
    document.Clock().SetAnimationTime(saved);
}
