#include "quarn/shell/SceneDocumentReader.h"

#include <strings.h>

#include <cstring>

#include "fulcrum/core/File.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/material/MaterialDisplacement.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/shell/OldQuarnFile.h"
#include "quarn/shell/PosewrightRelink.h"
#include "quarn/shell/Win2File.h"
#include "quarn/images/ImPictFile.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/sky/3dSky.h"
#include "quarn/tree/3dTree.h"
#include "quarn/shell/PreviewScreen.h"

namespace {
constexpr const char* kSceneFileType = "VFil";

// An open that failed left the default scene under the document's old name and file: the next
// save asks for a name, so that it never writes the default scene over that file.
// A scene that was read brings back the render stored beside it (and with it the render's
// progress); what the picture's loading answers does not fail the open. A document just read
// has nothing to save until its first change.
int32_t AfterOpen(CDocWindow& window, int32_t result)
{
    if (result != kNoErr) {
        window.SetDocumentFlags(window.DocumentFlags() | CDocWindow::kConvertedDocument);
    } else {
        CMakeMovie::ForgetMovieName();
        window.LoadSceneImage(window.Document().GetFileSpec());
        if (window.MenuLink()) {
            EnableMenuItemInList(window.MenuLink(), kMenuStateSavable, false);
            window.SetSavePending(true);
        }
        // The figure-posing program's scene beside the document, and its meshes sent again.
        RememberPeerScene(window, window.Document().GetFileSpec().Path());
        RelinkAfterOpen(window);
    }
    return result;
}
C3dAnimBase* NewSceneMaterial()
{
    return CreateMaterial();
}
// The scene reader's picture loader: a picture texture whose picture is not in the document's
// list yet reads it from the file it was saved in, into the application's scratch spool system.
int32_t LoadScenePicture(C3dEntityStore& store, int32_t id, CPictTexture::CImageList* table)
{
    CSpoolSys* scratch = HostScratchSpool() ? HostScratchSpool() : store.ScratchSpool();
    if (!store.Environment() || !scratch)
        return kErrNotFound;
    return LoadPictureResource(C3dImResRef(id), table, store.Environment(), scratch);
}
// The preview window builds its objects afresh, with its progress shown, for the scene read.
void ResetPreviewScreen()
{
    if (CPreviewScreenFrame::sCurrent)
        CPreviewScreenFrame::sCurrent->ready = 0;
}
} // namespace

void InstallSceneFileServices()
{
    C3dObject::sMaterialCreator = &NewSceneMaterial;
    gLoadPictureResource = &LoadScenePicture;
    InstallMaterialDisplacement();
    InstallDocumentSkyServices();
    InstallPersisFileFolders();
    InstallWin2FileReader();
    InstallOldQuarnFileReader();
    qimages::InstallPictFileReader();
    CEditLight::sGradientFileChooser = &ChooseGradientFile;
}

bool IsWin2SceneName(const CFileSp& spec)
{
    const char* path = spec.Path();
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    return dot && strcasecmp(dot, ".vlc") == 0;
}

int32_t OpenDocument(CDocWindow& window, const CFileSp& spec)
{
    CFile file(spec);
    if (int32_t err = file.Exists(1))
        return err;
    ResetPreviewScreen();
    C3dTree::sTreeDataLoaded = false;
    return AfterOpen(window, window.Document().OpenFile(&spec, false, kSceneFileType, false));
}

int32_t OpenOrMergeDocument(CDocWindow& window, const CFileSp* spec, bool passThrough, bool merge)
{
    ResetPreviewScreen();
    C3dTree::sTreeDataLoaded = false;
    const int32_t result = window.Document().OpenFile(spec, passThrough, kSceneFileType, merge);
    // A merge that failed left the document as it was; a cancelled dialog changed nothing. A
    // merge does not re-link with the figure-posing program: the re-link deletes every received
    // mesh and asks for the window's own scene, which does not hold the merged file's meshes.
    return merge || result == kStatusCancelled ? result : AfterOpen(window, result);
}
