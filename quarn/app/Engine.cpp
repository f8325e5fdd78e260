// The engine's start-up and end, and the progress window (QuarnApp.h).

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/HostServices.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/app/EngineServices.h"
#include "quarn/app/QuarnApp.h"
#include "quarn/palettes/IOProgress.h"
#include "quarn/shell/PreviewScreen.h"

namespace {

// Set at the end of InitializeEngine. TerminateEngine is called from RunEnd and again from the
// application's destructor; this flag makes the second call do nothing.
bool gEngineReady = false;
std::string gDefaultMaterialName;
// Owned here. The pointer installed as the I/O progress window is a second reference to the same
// object.
CIOProgress* gProgressWindow = nullptr;

// Gives up every picture of a picture list, then the list.
void EngineReleasePictures(CPictTexture::CImageList* list)
{
    // Works from the last entry down and reads the count anew each round. A failed removal ends
    // the loop, which could otherwise try the same entry forever.
    while (list && list->Used() > 0)
        if (list->Remove(list->GetEntry(list->Used() - 1)->picture) != kNoErr)
            break;
}

} // namespace

int32_t InstallSceneReadingServices()
{
    // What the scene reader needs to make the objects' materials and the sky of an opened file.
    InstallSceneFileServices();
    // The pictures of picture textures and of the sky: the picture library shows and makes them.
    if (!gPictureList)
        if (const int32_t code = CreatePictureList())
            return code;
    if (!gSkyPictureList)
        if (const int32_t code = CreateSkyPictureList())
            return code;
    return kNoErr;
}

int32_t InitializeEngine()
{
    if (const int32_t code = InstallEngineServices())
        return code;
    if (const int32_t code = InstallSceneReadingServices())
        return code;
    // With no palette manager, or with a screen already set, the step is skipped, so a repeated
    // call makes no second screen.
    if (CPaletteManager* manager = GetPaletteManager(); manager && !manager->PreviewScreen()) {
        if (const int32_t code = CreatePreviewScreen())
            return code;
        // The new screen is found in sScreen; from here the manager owns it, until TerminateEngine
        // sets null in its place.
        manager->SetPreviewScreen(std::unique_ptr<CPreviewScreen>(CPreviewScreen::sScreen));
    }
    // A missing text is no error: the name just stays empty.
    if (CResourceEnv* resources = HostResources()) {
        CIxTextLocal names(*resources, "Default material", 0);
        if (names.IsValid() && names.Text(0))
            gDefaultMaterialName = names.Text(0);
    }
    gEngineReady = true;
    return kNoErr;
}

void TerminateEngine()
{
    if (!gEngineReady)
        return;
    if (CPaletteManager* manager = GetPaletteManager())
        manager->SetPreviewScreen(nullptr);
    if (ReleaseSharedObjectResources() == kNoErr)
        gEngineReady = false;
    RemoveEngineServices();
}

int32_t ReleaseSharedObjectResources()
{
    EngineReleasePictures(gPictureList);
    DestroyPictureList();
    EngineReleasePictures(gSkyPictureList);
    DeleteSecondPictureList();
    return kNoErr;
}

bool EngineReady()
{
    return gEngineReady;
}

const char* DefaultMaterialName()
{
    return gDefaultMaterialName.c_str();
}

int32_t CreateProgressWindow()
{
    CPaletteManager* manager = GetPaletteManager();
    CDocWindow* doc = manager ? manager->DocWindow() : nullptr;
    // The window is built on the document window's command function, so it can be made only once
    // that window exists.
    if (!HostResources() || !doc)
        return kErrFailedCreation;
    DeleteProgressWindow();
    gProgressWindow = new (std::nothrow) CIOProgress(doc->UICmF(), HostResources());
    // One branch covers no memory, an invalid window and a failed set-up; deleting a null pointer
    // does nothing.
    if (!gProgressWindow || !gProgressWindow->IsValid() || gProgressWindow->Setup() != kNoErr) {
        DeleteProgressWindow();
        return kErrFailedCreation;
    }
    InstallIOProgress(gProgressWindow);
    return kNoErr;
}

void DeleteProgressWindow()
{
    // Another window may have been installed since, so only the own one is withdrawn, and before
    // the delete, so that the installed pointer does not outlive it.
    if (gProgressWindow && IOProgressWindow() == gProgressWindow)
        InstallIOProgress(nullptr);
    delete gProgressWindow;
    gProgressWindow = nullptr;
}
