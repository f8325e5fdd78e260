/*
 * Answers plug-in requests from one document window, and takes the folder names from the
 * application object. The window is held by reference, so it must outlive this host. Drawing
 * borrows the window's own draw object, aims it at the caller's image and detaches it again before
 * returning, after which the views are marked for redrawing.
 */
#include "quarn/pluginhost/DocWindowPlugInHost.h"
#include "quarn/pluginhost/PlugInApplication.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"

namespace {

// Null when the application object does not implement CPlugInApplication; the folder methods test
// for that and fall back to a default or an empty string.
CPlugInApplication* DocWindowPlugInHostApplication()
{
    return dynamic_cast<CPlugInApplication*>(CAppl::Appl());
}

} // namespace

C3dDocument* CDocWindowPlugInHost::Document() { return &window_.Document(); }

CUICmFunction* CDocWindowPlugInHost::Commands() { return window_.LinkedCommands(); }

int32_t CDocWindowPlugInHost::NameObjectByType(C3dObject* object)
{
    return window_.CommandHost().NameObjectByType(object);
}

int32_t CDocWindowPlugInHost::GroupObjects(const std::vector<C3dObject*>& objects, const char* name, C3dGroup*& out)
{
    out = nullptr;
    C3dGroup* group = nullptr;
    const int32_t result = ::GroupObjects(window_.CommandHost(), &group, objects, name, true, false);
    out = group;
    // Success goes by the group, not by the code: a group with a non-zero result still answers
    // kNoErr, and no group with a zero result becomes kErrGeneric.
    return group ? kNoErr : (result ? result : kErrGeneric);
}

void CDocWindowPlugInHost::RefreshAfterChange()
{
    window_.InvalidateViews(true, true);
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
    window_.NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, true);
}

void CDocWindowPlugInHost::RefreshAfterKeys()
{
    window_.RefreshLinkedTimePalette();
    window_.InvalidateViews(false, true);
}

void CDocWindowPlugInHost::PumpPaintMessages()
{
    MSG message;
    // Both ends of the range are WM_PAINT, so input and other messages stay in the queue.
    while (platform::PeekMessage(message, 0, WM_PAINT, WM_PAINT, true))
        platform::DispatchMessage(message);
}

int32_t CDocWindowPlugInHost::DrawInto(CImage* image, int32_t mode)
{
    if (!image || image->UnitsPerRow() == 0)
        return kErrInvalidParameter;
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image, &all, true, true);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    C3dDraw& draw = window_.Draw();
    // The navigator is a local while the draw object belongs to the window, so every path from
    // here must reach DetachTarget; an early return would leave the target pointing at a dead
    // navigator.
    draw.SetTargetImage(&navigator);
    if (C3dObject* camera = window_.Document().CurrentCamera())
        draw.camera = camera;
    int32_t result = draw.SetupView();
    if (result == kNoErr) {
        C3dObjectSpoolTable& table = window_.Document().ObjectTable();
        CHolder holder(&table);
        if (holder.IsHeld()) {
            // The corners are inclusive and rows come first: a view 640 wide and 480 high is
            // filled from (0, 0) to (479, 639).
            draw.FillRect(CiRect(0, 0, draw.height - 1, draw.width - 1), draw.backgroundColour);
            draw.DrawScene(mode != 0);
        } else {
            result = kErrOutOfMemory;
        }
    }
    // The window's own view is set up again on its image at its next drawing.
    draw.DetachTarget();
    window_.InvalidateViews(true, true);
    return result;
}

C3dAnimBase* CDocWindowPlugInHost::DefaultMaterial()
{
    return dynamic_cast<C3dAnimBase*>(window_.CurrentMaterial());
}

std::string CDocWindowPlugInHost::DataFolder()
{
    CPlugInApplication* app = DocWindowPlugInHostApplication();
    return app ? app->DataFolderName() : CPlugInApplication::kDefaultDataFolder;
}

std::string CDocWindowPlugInHost::PlugInFolder()
{
    CPlugInApplication* app = DocWindowPlugInHostApplication();
    return app ? app->PlugInPath() : "";
}

std::string CDocWindowPlugInHost::PlugInDataFolder()
{
    CPlugInApplication* app = DocWindowPlugInHostApplication();
    return app ? app->PlugInFolderName() : "";
}
