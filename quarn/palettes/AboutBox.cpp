// The about box of the menu: the splash screen's resources opened again and its window, which
// the application folder builds, run in the middle of the desktop with the menu bar put away.

#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/palettes/PaletteManager.h"

// Finds the splash screen's resource file through the application, opens it, has the make hook
// build a window over it, centres that window and waits in the run hook until it returns. A
// failure at one of the earlier steps returns before the menu bar is hidden, so no failing path
// has to put it back.
CPaletteManager::SAboutBoxHooks CPaletteManager::sAboutBox;

int32_t CPaletteManager::ShowAboutBox()
{
    CPaletteManager& manager = *this;
    CAppl* appl = appl_;
    if (!appl)
        return kErrFailedCreation;
    CFileSp file;
    const std::string relative = manager.DataFolder() + "splashscreen.dat";
    if (const int32_t err = appl->ResolveApplRelative(relative.c_str(), file))
        return err;
    auto env = std::make_unique<CResourceEnv>(file, CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess,
                                              true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    if (!env->IsValid())
        return kErrFailedCreation;
    if (!sAboutBox.make || !sAboutBox.run)
        return kErrFailedCreation;
    // Declared after env, so it is destroyed first, while the resource environment it was built
    // over still exists.
    std::unique_ptr<CUIHostCanvas> window = sAboutBox.make(env.get(), &manager.Commands());
    if (!window || !window->IsValid())
        return kErrFailedCreation;
    if (const int32_t err = window->Setup())
        return err;
    const CiRect desktop = appl->FulcrumDesktop();
    const CiRect own = window->Destination();
    // A desktop 1920 wide starting at 0 and a window 600 wide give a left edge of 660.
    window->MoveTo(C2iVector(desktop.left + (desktop.Width() - own.Width()) / 2,
                             desktop.top + (desktop.Height() - own.Height()) / 2));
    appl->HideMenuBar(true);
    sAboutBox.run(*window);
    appl->HideMenuBar(false);
    window->Hide();
    return kNoErr;
}
