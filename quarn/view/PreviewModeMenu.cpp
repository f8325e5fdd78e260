/*
 * Offers the two preview modes in a pop-up and switches the preview between them. The menu items
 * carry the mode codes as their values, so the choice passes unchanged from the pop-up to
 * ApplyPreviewMode, which writes the page's flag in place before it updates the scene.
 */
#include "quarn/view/PreviewModeMenu.h"

#include <memory>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/view/PreviewObject.h"

bool ApplyPreviewMode(SPreviewModePage& page, int32_t mode)
{
    if (!page.preview || !page.inScene || (mode != kPreviewModeNeutral && mode != kPreviewModeInScene))
        return false;
    CPreviewObject& preview = *page.preview;
    bool changed = false;
    if (mode == kPreviewModeNeutral) {
        // The old flag is compared before it is overwritten, because the result and the render
        // restart depend on it.
        changed = *page.inScene != 0;
        *page.inScene = 0;
        preview.RebuildScene();
    } else {
        changed = *page.inScene == 0;
        *page.inScene = 1;
        // Without a document the flag still switches, but the scene is not refreshed.
        if (page.document) {
            preview.SyncWithDocument(*page.document, true);
            bool moved = false;
            preview.UpdateView(page.document->Clock().AnimationTime(), moved, true);
        }
    }
    if (changed && preview.RaytracePreview().ResetShadowCache())
        preview.RaytracePreview().Restart(1);
    return changed;
}

int32_t PreviewModeMenu(SPreviewModePage& page, const C2iVector& at)
{
    if (!page.preview || !page.inScene)
        return kNoErr;
    const std::unique_ptr<CMenu> menu(new (std::nothrow) CMenu(CMenuCreation(HostScratchSpool())));
    // Failures before the pop-up return kNoErr, just as a cancelled menu does.
    if (!menu || !menu->IsValid())
        return kNoErr;
    menu->SetFlags(CMenu::kScrolling);
    if (menu->PlatformSetup_() != kNoErr)
        return kNoErr;
    constexpr int32_t kModeItemFlags = CMenuItem::kCheckable | 8;
    if (!menu->AppendItem(CMenuItem("Render in scene", kPreviewModeInScene, kModeItemFlags)) ||
        !menu->AppendItem(CMenuItem("Render Against Neutral", kPreviewModeNeutral, kModeItemFlags)))
        return kNoErr;
    // Positions count from 1 in the order appended: 1 is in scene, 2 is neutral.
    menu->CheckItem(*page.inScene ? 1 : 2, true, nullptr, true);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (menu->TrackPopup(at, page.window, &chosen, &item, &inSub, false))
        ApplyPreviewMode(page, int32_t(chosen));
    return kNoErr;
}
