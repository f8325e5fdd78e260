/*
 * Builds the program's windows at start, keeps them in slots, arranges and shows the palettes, and
 * takes everything down again in a fixed order. BuildWindows opens the resource files, then walks
 * kPaletteBuildOrder, where MakeWindow_ constructs a window and SetupNow_ sets it up; later rows
 * look up windows of earlier ones. The windows made here belong to made_, editors_ or valuePopup_,
 * and windows_ only points at them. TearDown walks kTearDownOrder, so that a window goes before
 * its resource file. Menu choices and keys end in ExecuteCommand, while palette positions, sizes
 * and recent files pass through the preferences record.
 */
#include "quarn/palettes/PaletteManager.h"
#include "quarn/netrenderui/NetRenderManager.h"
#include "quarn/netrenderui/NetRenderMailbox.h"
#include "quarn/netrenderui/NetRenderPurgeJobs.h"
#include "quarn/netrenderui/NetRenderSettings.h"

#include <algorithm>
#include <span>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/IxText.h"
#include "quarn/palettes/TimelineDescriptions.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/MenuBar.h"
#include "platform/SystemInfo.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/animui/EditTime.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/mateditors/ColorPicker.h"
#include "quarn/mateditors/ColorPickerChooser.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/EditGradient.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/mateditors/SaveReplaceTexture.h"
#include "quarn/mateditors/PictTextDlg.h"
#include "quarn/controls/ValuePopupWindow.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/renderui/DocSetup.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/renderui/RenderSetup.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/PosewrightStart.h"
#include "quarn/shell/TvAnimeImporter.h"
#include "quarn/palettes/ExportDialogs.h"
#include "quarn/shell/DeleteMasterDialog.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/NanoEditor.h"
#include "quarn/shell/EditFamily.h"
#include "quarn/shell/EditPaletteTools.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/PictureListSwap.h"
#include "quarn/palettes/ControlPalette.h"
#include "quarn/palettes/DisplayPalette.h"
#include "quarn/palettes/CreatePalette.h"
#include "quarn/palettes/EditPalette.h"
#include "quarn/palettes/MouseOverText.h"
#include "quarn/palettes/PlainWindow.h"
#include "quarn/palettes/PrefsDialog.h"
#include "quarn/palettes/SaveChanges.h"
#include "quarn/skyui/EditSkyFog.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/RenderSkyRes.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/skyui/SkyFogPresets.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/editui/Edit3dTrans.h"
#include "quarn/editui/EditHierarchy.h"
#include "quarn/editui/EditObjAttrs.h"
#include "quarn/shell/EditCamera.h"
#include "quarn/editui/EditPoly.h"
#include "quarn/editui/EditTori.h"
#include "quarn/editui/InstancingLab.h"
#include "quarn/editui/ReplicateDialogs.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/treeui/TreeLab.h"
#include "quarn/shell/PreviewScreen.h"

namespace {

// Not owned. SetPaletteManager sets it and the destructor clears it, so callbacks that ask
// GetPaletteManager() must expect null.
CPaletteManager* gPaletteManager = nullptr;

using W = CPaletteManager;

// The order in which start-up makes the windows, and how each is set up.
struct SPaletteBuildRow {
    CPaletteManager::EWindow slot;
    CPaletteManager::ESetup setup;
};
// The order carries dependencies, because MakeWindow_ looks up windows that must already exist.
// The document window comes before the DTE2, sky and object material windows that take it or its
// document, the four preset and category dialogs come before kObjMatPresets, and kControlPalette
// comes before kTimePalette, which looks for its read-out there. A row moved above what it needs
// would be made with null pointers.
constexpr SPaletteBuildRow kPaletteBuildOrder[] = {
    {W::kEditFamily, W::kSetupLater},        {W::kSaveChanges, W::kSetupLater},
    {W::kRevertChanges, W::kSetupLater},     {W::kDocWindow, W::kSetupAtOnce},
    {W::kNanoEditor, W::kSetupAtOnce},       {W::kDocSetup, W::kSetupEager},
    {W::kRenderSetup, W::kSetupEager},       {W::kReplicate, W::kSetupLater},
    {W::kRandomReplicate, W::kSetupLater},   {W::kEditSkyFog, W::kSetupLater},
    {W::kTreeLab, W::kSetupLater},           {W::kInstancingLab, W::kSetupLater},
    {W::kAddPreset, W::kSetupLater},         {W::kDeletePreset, W::kSetupLater},
    {W::kAddCategory, W::kSetupLater},       {W::kDelCategory, W::kSetupLater},
    {W::kDeleteMaster, W::kSetupLater},      {W::kTvAnimeImporter, W::kSetupLater},
    {W::kExportMetaballs, W::kSetupLater},   {W::kRenderSkyRes, W::kSetupLater},
    {W::kExportTree, W::kSetupLater},        {W::kChoosePosewright, W::kSetupLater},
    {W::kBrushPatterns, W::kSetupLater},     {W::kSaveNewTexture, W::kSetupLater},
    {W::kReplaceTexture, W::kSetupLater},    {W::kEditObjAttrs, W::kSetupEager},
    {W::kEdit3dTrans, W::kSetupLater},       {W::kPictTextDlg, W::kSetupLater},
    {W::kEditPoly, W::kSetupLater},          {W::kEditTori, W::kSetupLater},
    {W::kEditHierarchy, W::kSetupLater},     {W::kEditTime, W::kSetupLater},
    {W::kReportRender, W::kSetupLater},      {W::kExportRender, W::kSetupLater},
    {W::kDTE2, W::kSetupLater},              {W::kMakeMovie, W::kSetupLater},
    {W::kReplaceMovie, W::kSetupLater},      {W::kEditCamera, W::kSetupLater},
    {W::kTimeRoom, W::kSetupLater},          {W::kColorPicker, W::kSetupAtOnce},
    {W::kNetRenderManager, W::kSetupLater},  {W::kNetRenderPurgeJobs, W::kSetupLater},
    {W::kControlPalette, W::kSetupAtOnce},   {W::kMouseOverText, W::kSetupAtOnce},
    {W::kCreatePalette, W::kSetupAtOnce},    {W::kEditPalette, W::kSetupAtOnce},
    {W::kDisplayPalette, W::kSetupAtOnce},   {W::kSkyFogPalette, W::kSetupAtOnce},
    {W::kTimePalette, W::kSetupAtOnce},      {W::kObjMatPresets, W::kSetupLater},
    {W::kPictTextures, W::kSetupLater},      {W::kMaterialComposer, W::kSetupEager},
    {W::kTextEditPopup, W::kSetupLater},     {W::kEditGradient, W::kSetupLater},
    {W::kEditLight, W::kSetupLater},         {W::kSkyFogPresets, W::kSetupEager},
    {W::kPrefs, W::kSetupLater},             {W::kNetRender, W::kSetupEager},
    {W::kTerrainEditor, W::kSetupLater},
};
// Only the number of rows is checked. A new slot needs a row here, one in kWindowInfo and one in
// kTearDownOrder; a slot listed twice in place of another would still compile.
static_assert(std::size(kPaletteBuildOrder) == CPaletteManager::kWindowCount);

// The six palettes that palette-wide operations treat as one group.
constexpr CPaletteManager::EWindow kPaletteGroup[] = {W::kControlPalette, W::kCreatePalette, W::kEditPalette,
                                                      W::kSkyFogPalette,  W::kTimePalette,   W::kDisplayPalette};

// The order the palettes are shown in: each comes in front of those before it.
constexpr CPaletteManager::EWindow kPaletteShowOrder[] = {W::kControlPalette, W::kSkyFogPalette, W::kEditPalette,
                                                          W::kCreatePalette,  W::kTimePalette,   W::kDisplayPalette};

// Makes a window of class T on the function and the environment: 9 without memory, 13 when it
// reports itself not built.
template <class T, class... Args>
int32_t PaletteMake(CUIHostCanvas*& out, Args&&... args)
{
    T* window = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!window)
        return kErrOutOfMemory;
    // The window is handed out before its validity is known. A window that reports itself not
    // built still reaches MakeWindow_, which records it in made_, so it is deleted with the rest.
    out = window;
    return window->IsValid() ? kNoErr : kErrFailedCreation;
}

std::string PaletteFolderPath(CAppl* appl, const char* dataFolder)
{
    CFileSp spec;
    if (!appl || appl->ResolveApplRelative(dataFolder, spec) != kNoErr || !spec.Path())
        return std::string();
    std::string path = spec.Path();
    // Separators at the end are dropped so that callers can add their own, but one character is
    // kept: "/data//" becomes "/data", while "/" stays as it is.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

// The position in this table is the EUIFile value: OpenResourceFiles uses one number for the name
// and for the slot in files_. A name moved here without its enumerator would open the wrong file
// for a window.
const std::array<const char*, CPaletteManager::kUIFileCount> CPaletteManager::kUIFileNames = {
    "menus.dat",          "docwindow.dat",       "controlpalette.dat",  "mouseovertext.dat",
    "brushpresets.dat",   "createpalette.dat",   "editpalette.dat",     "skyfogpalette.dat",
    "timepalette.dat",    "timeroom.dat",        "displaypalette.dat",  "docsetup.dat",
    "rendersetup.dat",    "tldescriptions.dat",  "netrender.dat",       "netrendermgr.dat",
    "materialcomposer.dat", "terraineditor.dat", "replicate.dat",       "randomreplicate.dat",
    "saverevert.dat",     "editskyfog.dat",      "treelab.dat",         "instlab.dat",
    "objmatpresets.dat",  "skyfogpresets.dat",   "editcamera.dat",      "edit3dtrans.dat",
    "picttextdlg.dat",    "editgradient.dat",    "editlight.dat",       "picttextures.dat",
    "editobjattrs.dat",   "addpreset.dat",       "deletepreset.dat",    "deletemaster.dat",
    "addcategory.dat",    "deletecategory.dat",  "savereplacetxt.dat",  "importposewright.dat",
    "exportmetaballs.dat", "renderskyres.dat",   "exporttree.dat",      "chooseposewright.dat",
    "colorpicker.dat",    "editpoly.dat",        "edittori.dat",        "edithierarchy.dat",
    "edittime.dat",       "reportrender.dat",    "editfamily.dat",      "exportrender.dat",
    "dteditors.dat",      "makemovie.dat",       "prefs.dat",
};

// Indexed by EWindow, so the rows must follow the enumerators. The first text names the window in
// the error messages and the last one is the layout that MakeWindow_ gives a plain window. Some
// files serve several windows, as kSaveRevertFile does for "save changes" and "revert changes";
// kTearDownOrder must then keep the file open until the last of them is gone.
const std::array<CPaletteManager::SWindowInfo, CPaletteManager::kWindowCount> CPaletteManager::kWindowInfo = {{
    {"doc window", kDocWindowFile, "doc window"},
    {"control palette", kControlPaletteFile, "control palette"},
    {"create palette", kCreatePaletteFile, "create palette"},
    {"edit palette", kEditPaletteFile, "edit palette"},
    {"sky&fog palette", kSkyFogPaletteFile, "sky&fog palette"},
    {"mouse over text", kMouseOverTextFile, "mouse over text"},
    {"brush presets", kBrushPresetsFile, "brushpresets"},
    {"time room", kTimeRoomFile, "time room"},
    {"time palette", kTimePaletteFile, "time palette"},
    {"display palette", kDisplayPaletteFile, "display palette"},
    {"text edit popup", kMaterialComposerFile, "text edit popup"},
    {"objmatpresets", kObjMatPresetsFile, "objmatpresets"},
    {"skyfogpresets", kSkyFogPresetsFile, "skyfogpresets"},
    {"edit camera", kEditCameraFile, "edit camera"},
    {"doc setup", kDocSetupFile, "doc setup"},
    {"render setup", kRenderSetupFile, "render setup"},
    {"edit 3dtrans", kEdit3dTransFile, "edit 3dtrans"},
    {"pict dlg", kPictTextDlgFile, "pict dlg"},
    {"edit gradient", kEditGradientFile, "edit gradient"},
    {"edit light", kEditLightFile, "edit light"},
    {"picttextures", kPictTexturesFile, "picttextures"},
    {"replicate", kReplicateFile, "replicate"},
    {"random replicate", kRandomReplicateFile, "random replicate"},
    {"edit skyfog", kEditSkyFogFile, "edit skyfog"},
    {"treelab", kTreeLabFile, "treelab"},
    {"instlab", kInstLabFile, "instlab"},
    {"edit objattrs", kEditObjAttrsFile, "edit objattrs"},
    {"add preset", kAddPresetFile, "add preset"},
    {"delete preset", kDeletePresetFile, "delete preset"},
    {"delete master", kDeleteMasterFile, "delete master"},
    {"add category", kAddCategoryFile, "add category"},
    {"delete category", kDeleteCategoryFile, "delete category"},
    {"import posewright animation", kImportPosewrightFile, "import posewright animation"},
    {"export metaballs", kExportMetaballsFile, "export metaballs"},
    {"render sky res", kRenderSkyResFile, "render sky res"},
    {"export tree", kExportTreeFile, "export tree"},
    {"choose posewright", kChoosePosewrightFile, "choose posewright"},
    {"save changes", kSaveRevertFile, "save changes"},
    {"revert changes", kSaveRevertFile, "revert changes"},
    {"save new texture", kSaveReplaceTxtFile, "save new texture"},
    {"replace texture", kSaveReplaceTxtFile, "replace texture"},
    {"color picker", kColorPickerFile, "color picker"},
    {"edit poly", kEditPolyFile, "edit poly"},
    {"edit tori", kEditToriFile, "edit tori"},
    {"edit hierarchy", kEditHierarchyFile, "edit hierarchy"},
    {"edit time", kEditTimeFile, "edit time"},
    {"report render time", kReportRenderFile, "report render time"},
    {"edit family", kEditFamilyFile, "edit family"},
    {"export render", kExportRenderFile, "export render"},
    {"dte", kDTEditorsFile, "dte"},
    {"replace movie", kMakeMovieFile, "replace movie"},
    {"make movie", kMakeMovieFile, "make movie"},
    {"Preferences", kPrefsFile, "Preferences"},
    {"netrender settings", kNetRenderFile, "netrender settings"},
    {"netrender manager", kNetRenderMgrFile, "netrender manager"},
    {"purge jobs", kNetRenderMgrFile, "purge jobs"},
    {"mat comp", kMaterialComposerFile, "mat comp"},
    {"terrain editor", kTerrainEditorFile, "terrain editor"},
    {"nano editor", kDocWindowFile, "nano editor"},
}};

CPaletteManager* GetPaletteManager()
{
    return gPaletteManager;
}

void SetPaletteManager(CPaletteManager* manager)
{
    // The manager also becomes the network render host. The destructor takes back both
    // registrations, each only while it still points at this manager, so a manager registered
    // later is not lost when an older one goes.
    gPaletteManager = manager;
    SetNetRenderHost(manager);
}

CPaletteManager::CPaletteManager(CAppl* appl) : appl_(appl), valid_(1), commands_(CDynParms(0, 16))
{
    // The program's exports carry their objects' materials.
    InstallExportMaterialRecord();
}

CPaletteManager::~CPaletteManager()
{
    CDocWindow::sMenuStatesUpdater = nullptr;
    // The import plug-ins stay loaded from one import to the next: they go with the windows.
    if (PlugInsKept())
        UnloadAllPlugIns();
    // The windows go before the files because they were built from them. After a TearDown both
    // calls find little left to do; after a start that failed halfway they release whatever had
    // been made by then.
    ReleaseWindows();
    ReleaseResourceFiles();
    if (gPaletteManager == this)
        gPaletteManager = nullptr;
    if (GetNetRenderHost() == this)
        SetNetRenderHost(nullptr);
}

CDocWindow* CPaletteManager::DocWindow() const
{
    // The cast is unchecked: kDocWindow may only ever hold what CreateDocWindow made. Before that
    // window is made, and after it is deleted, the result is null, which is why callers test it.
    return static_cast<CDocWindow*>(windows_[kDocWindow]);
}

void CPaletteManager::SetPreviewScreen(std::unique_ptr<CPreviewScreen> screen)
{
    // Handing in the screen already held would make the assignment below delete the object it is
    // about to keep. Letting go of the old pointer first leaves the argument as its one owner.
    if (previewScreen_.get() == screen.get())
        (void)previewScreen_.release();
    previewScreen_ = std::move(screen);
    if (previewScreen_) {
        CPreviewScreen::sScreen = previewScreen_.get();
        CPreviewScreenFrame::sCurrent = previewScreen_.get();
    }
}

// ---- Start-up ------------------------------------------------------------------------------------

int32_t CPaletteManager::OpenUIResourceFile(CAppl* appl, const char* dataFolder, const char* name,
                                            std::unique_ptr<CResourceEnv>& slot)
{
    // The slot is emptied before anything can fail, so an unresolved path never leaves an earlier
    // file in it. Without an application the answer is kErrInvalidParameter.
    slot.reset();
    std::string relative = dataFolder ? dataFolder : "";
    // The folder and the name are joined as they stand, so dataFolder has to bring its own
    // separator at the end.
    relative += name;
    CFileSp file;
    if (const int32_t code = appl ? appl->ResolveApplRelative(relative.c_str(), file) : int32_t(kErrInvalidParameter))
        return code;
    slot.reset(new (std::nothrow) CResourceEnv(file, CFile::kPermRead, CResourceEnv::DefFormat(),
                                               CResourceEnv::DefCreator(), nullptr, nullptr,
                                               CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                               CResourceEnv::kTablePriority, true));
    return slot && slot->IsValid() ? kNoErr : kErrFailedCreation;
}

int32_t CPaletteManager::LoadMenuIntoBar(CResourceEnv* env, HWND window, int32_t identity, std::vector<CMenu*>& bar)
{
    CMenu* menu = nullptr;
    if (const int32_t code = CMenu::GetResMenu(env, identity, menu, window))
        return code;
    // The bar holds plain pointers and owns the menus through CMenuBar::DeleteAll. Until push_back
    // succeeds nobody else holds the new menu, so a failed allocation has to delete it here.
    try {
        bar.push_back(menu);
    } catch (const std::bad_alloc&) {
        delete menu;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CPaletteManager::OpenResourceFiles(const char* dataFolder)
{
    dataFolder_ = dataFolder ? dataFolder : "";
    // The first file that fails ends the loop and its code is returned. Files opened before it
    // stay in files_ and menus loaded before it stay in the bar until ReleaseResourceFiles.
    for (int32_t n = 0; n < kUIFileCount; ++n) {
        // The time line's descriptions are loaded with every one of their lists; the channels
        // show their names from them.
        int32_t code = kNoErr;
        // This file has no environment in files_; its slot stays empty. FileEnv and
        // DeleteWindowAndEnv therefore treat kTimelineDescriptionsFile as a case of its own, and
        // ReleaseTimelineDescriptions lets it go.
        if (n == kTimelineDescriptionsFile) {
            code = LoadTimelineDescriptions(appl_, dataFolder_.c_str());
            if (code == kNoErr)
                C3dObject::sCopyParameterName = &CopyTimelineChannelName;
        } else {
            code = OpenUIResourceFile(appl_, dataFolder_.c_str(), kUIFileNames[size_t(n)], files_[size_t(n)]);
        }
        if (code != kNoErr) {
            std::fprintf(stderr, "Quarn: the resource file \"%s%s\" cannot be opened (%d).\n", dataFolder_.c_str(),
                         kUIFileNames[size_t(n)], code);
            return code;
        }
        // The menus are loaded as soon as their file is open, in the order of kBarMenus. That
        // order matters later, as BuildWindows finds the links menu by its position in the bar.
        // Without a CPlatform the menus get a null window handle.
        if (n == kMenusFile) {
            auto* platform = dynamic_cast<CPlatform*>(appl_);
            const HWND window = platform ? platform->AppWindow() : HWND(0);
            for (int32_t identity : kBarMenus)
                if (const int32_t err = LoadMenuIntoBar(files_[kMenusFile].get(), window, identity, menuBar_)) {
                    std::fprintf(stderr, "Quarn: menu %d of \"menus.dat\" cannot be loaded (%d).\n", identity, err);
                    return err;
                }
        }
    }
    return kNoErr;
}

int32_t CPaletteManager::MakeWindow_(EWindow slot)
{
    CUICmFunction* f = &commands_;
    CResourceEnv* env = Env(slot);
    // Most cases only fill made and code and leave the recording to the end of the function. The
    // text pop-up and the four document editors return early instead, because valuePopup_ and
    // editors_ own them and a place in made_ would delete them twice.
    CUIHostCanvas* made = nullptr;
    int32_t code = kNoErr;
    switch (slot) {
    case kDocWindow: {
        CDocWindow* window = nullptr;
        code = CreateDocWindow(window, f, env);
        made = window;
        break;
    }
    case kCreatePalette: code = PaletteMake<CCreatePalette>(made, f, env, appl_); break;
    case kEditPalette: code = PaletteMake<CEditPalette>(made, f, env, appl_); break;
    case kControlPalette: code = PaletteMake<CControlPalette>(made, f, env, appl_); break;
    case kMouseOverText: code = PaletteMake<CMouseOverText>(made, f, env, appl_); break;
    case kNanoEditor: code = PaletteMake<CNanoEditor>(made, f, env); break;
    case kTextEditPopup: {
        // The pop-up owns its window; the slot shows the window.
        valuePopup_ = std::make_unique<CTextEditPopupWindow>(f, env);
        // The pop-up is dropped before it is made global, so a failed one is never reachable
        // through CTextEditPopup.
        if (!valuePopup_->IsValid()) {
            valuePopup_.reset();
            return kErrFailedCreation;
        }
        CTextEditPopup::SetGlobal(valuePopup_.get());
        windows_[size_t(slot)] = valuePopup_->Window();
        return kNoErr;
    }
    case kRenderSetup: code = PaletteMake<CRenderSetup>(made, f, env); break;
    case kDocSetup:
        code = PaletteMake<CDocSetup>(made, f, env);
        // Not shown while the document window renders.
        if (auto* setup = dynamic_cast<CDocSetup*>(made))
            setup->renderStateSource = [this] { return DocWindow() ? DocWindow()->RenderRequest() : 0u; };
        break;
    case kEditSkyFog: code = PaletteMake<CEditSkyFog>(made, f, env, appl_); break;
    case kMaterialComposer: code = PaletteMake<CMaterialComposer>(made, f, env, appl_); break;
    case kAddPreset: code = PaletteMake<CAddPreset>(made, f, env); break;
    case kDeletePreset: code = PaletteMake<CDeletePreset>(made, f, env); break;
    case kAddCategory: code = PaletteMake<CAddCategory>(made, f, env); break;
    case kDelCategory: code = PaletteMake<CDelCategory>(made, f, env); break;
    case kDeleteMaster: code = PaletteMake<CDeleteMaster>(made, f, env); break;
    case kRenderSkyRes: code = PaletteMake<CRenderSkyRes>(made, f, env); break;
    case kExportMetaballs: code = PaletteMake<CExportMetaballs>(made, f, env); break;
    case kExportTree: code = PaletteMake<CExportTree>(made, f, env); break;
    case kTreeLab: code = PaletteMake<CTreeLab>(made, f, env, appl_); break;
    case kInstancingLab: code = PaletteMake<CInstancingLab>(made, f, env, appl_); break;
    case kChoosePosewright: code = PaletteMake<CChoosePosewright>(made, f, env); break;
    case kTvAnimeImporter: code = PaletteMake<CTvAnimeImporter>(made, f, env); break;
    case kPictTextDlg: code = PaletteMake<CPictTextDlg>(made, f, env); break;
    case kReportRender: code = PaletteMake<CReportRender>(made, f, env); break;
    case kPrefs: code = PaletteMake<CPrefs>(made, f, env); break;
    case kSaveChanges: code = PaletteMake<CSaveChanges>(made, f, env); break;
    case kRevertChanges: code = PaletteMake<CRevertChanges>(made, f, env); break;
    case kNetRenderPurgeJobs: code = PaletteMake<CNetRenderPurgeJobs>(made, f, env); break;
    case kExportRender: code = PaletteMake<CExportRender>(made, f, env); break;
    case kReplicate: code = PaletteMake<CReplicate>(made, f, env); break;
    case kEditObjAttrs: code = PaletteMake<CEditObjAttrs>(made, f, env); break;
    case kEditCamera: code = PaletteMake<CEditCamera>(made, f, env); break;
    case kEdit3dTrans: code = PaletteMake<CEdit3dTrans>(made, f, env); break;
    case kEditGradient: code = PaletteMake<CEditGradient>(made, f, env); break;
    case kColorPicker:
        // The chooser is installed only once the picker reports itself built, so a colour choice
        // is never sent to a picker that failed.
        code = PaletteMake<CColorPicker>(made, f, env, appl_);
        // The picker answers the system's colour chooser (a plug-in's colour choice).
        if (code == kNoErr)
            InstallColorPickerChooser();
        break;
    case kDisplayPalette: code = PaletteMake<CDisplayPalette>(made, f, env, appl_); break;
    case kSaveNewTexture: code = PaletteMake<CSaveNewTexture>(made, f, env); break;
    case kReplaceTexture: code = PaletteMake<CReplaceTexture>(made, f, env); break;
    case kRandomReplicate: code = PaletteMake<CRandomReplicate>(made, f, env); break;
    case kMakeMovie:
        code = PaletteMake<CMakeMovie>(made, f, env);
        CMakeMovie::sOpenWithShell = &RunShellOpen;
        // The palettes are looked up at each call rather than captured, so one that is gone is
        // passed over. The manager itself is captured, which is why UnlinkWindows_ must clear this
        // function before the manager goes.
        CMakeMovie::sRefreshAfterMovie = [this] {
            if (auto* sky = dynamic_cast<CSkyFogPaletteWindow*>(Window(kSkyFogPalette)))
                SetStarCatalogLocation(sky, true);
            if (auto* control = dynamic_cast<CControlPalette*>(Window(kControlPalette)))
                control->UpdateNanoPreview();
        };
        break;
    case kReplaceMovie: code = PaletteMake<CReplaceMovie>(made, f, env); break;
    case kDTE2:
        code = PaletteMake<CDTE2>(made, f, env, appl_);
        if (auto* editor = dynamic_cast<CDTE2*>(made)) {
            // The editor keeps plain pointers into the document window's document. They are null
            // when there is no document window, and they hold only while that window lives;
            // kTearDownOrder deletes kDTE2 well before kDocWindow.
            editor->document = DocWindow() ? &DocWindow()->Document() : nullptr;
            editor->animation = editor->document ? &editor->document->Clock() : nullptr;
            editor->monitorPreference = PrefByte(kPrefMultipleMonitors) ? 1u : 0u;
            // What the editor tells the document window, and its current material.
            CDTE2::sNotifyKeyAdded = [] {
                // This function and the two below capture nothing and ask for the manager at each
                // call. Unlike the ones that capture this, they need no clearing in
                // UnlinkWindows_: without a manager or a document window they do nothing.
                if (CPaletteManager* manager = GetPaletteManager(); manager && manager->DocWindow())
                    manager->DocWindow()->NotifyKeyAdded();
            };
            CDTE2::sObjectsChanged = [] {
                if (CPaletteManager* manager = GetPaletteManager(); manager && manager->DocWindow())
                    manager->DocWindow()->NotifyObjectInfoChanged(0xffff, true);
            };
            CDTE2::sCurrentMaterial = []() -> C3dMaterial* {
                CPaletteManager* manager = GetPaletteManager();
                return manager && manager->DocWindow()
                           ? dynamic_cast<C3dMaterial*>(manager->DocWindow()->CurrentMaterial())
                           : nullptr;
            };
        }
        break;
    case kNetRender: code = PaletteMake<CNetRender>(made, f, env); break;
    case kNetRenderManager:
        code = PaletteMake<CNetRenderManager>(made, f, env, appl_);
        // A network movie that starts shows the manager of the network render jobs: "show" sent at
        // once through the document window's callbacks.
        CNarServer::sShowManager = [this] {
            // The message goes out through the document window's callbacks, so both the window and
            // its callbacks are tested. The function holds this manager and is cleared in
            // UnlinkWindows_.
            if (CDocWindow* doc = DocWindow(); doc && doc->UICmF()) {
                CUIMessage show(CUIMessage::kUIMsgNotify, "show", nullptr, "netrender manager", CUIMessage::kMsgGlobal);
                doc->UICmF()->SendUIMessage(&show);
            }
        };
        // The jobs' threads ask for the render windows' refreshes through the mailbox that the
        // heartbeat empties.
        CNetRenderMailbox::InstallProgramMailbox(appl_);
        break;
    case kEditLight: code = PaletteMake<CEditLight>(made, f, env, appl_); break;
    case kSkyFogPresets: code = PaletteMake<CSkyFogPresets>(made, f, env, appl_); break;
    case kObjMatPresets:
        // Here the environment comes before the function, the reverse of the other constructors.
        // The document window and the four dialogs are handed over as pointers, so their rows have
        // to come earlier in kPaletteBuildOrder.
        code = PaletteMake<CObjMatPresets>(made, env, f, DocWindow(), dynamic_cast<CAddPreset*>(Window(kAddPreset)),
                                           dynamic_cast<CDeletePreset*>(Window(kDeletePreset)),
                                           dynamic_cast<CAddCategory*>(Window(kAddCategory)),
                                           dynamic_cast<CDelCategory*>(Window(kDelCategory)), appl_);
        if (made)
            static_cast<CObjMatPresets*>(made)->SetPresetPlaces(platform::ProgramFolder(), {});
        break;
    case kPictTextures: code = PaletteMake<CPictTextures>(made, f, env, appl_, nullptr); break;
    case kEditTime: code = PaletteMake<CEditTime>(made, f, env); break;
    case kEditHierarchy: code = PaletteMake<CEditHierarchy>(made, f, env); break;
    case kEditFamily: code = PaletteMake<CEditFamily>(made, f, env); break;
    case kTimeRoom: code = PaletteMake<CTimeRoom>(made, f, env, appl_); break;
    case kTimePalette: {
        code = PaletteMake<CTimePalette>(made, f, env, CCanvas::EStyle(0x80000000u), appl_);
        // Leaving here skips the casts below, yet the failed palette is still recorded after the
        // switch.
        if (code != kNoErr)
            break;
        // The palette keeps its state in the preferences record and shows the time in the
        // control palette's read-out.
        static_cast<CTimePalette*>(made)->SetPreferencesRecord(PreferencesRecord());
        // The read-out is optional: without a control palette, or without an element at that path,
        // sTimeText keeps what it had and the start goes on.
        if (CUIHostCanvas* control = Window(kControlPalette)) {
            CElement* readout = nullptr;
            if (control->HoElement() &&
                control->HoElement()->FindByPathName("multiplex text container|smpte", readout) == kNoErr)
                CTimePalette::sTimeText = dynamic_cast<CTxElement*>(readout);
        }
        break;
    }
    case kSkyFogPalette: {
        CDocWindow* doc = DocWindow();
        code = PaletteMake<CSkyFogPaletteWindow>(made, f, env, doc ? &doc->SkyChangeHost() : nullptr, appl_);
        if (code == kNoErr)
            static_cast<CSkyFogPaletteWindow*>(made)->dataFolder = PaletteFolderPath(appl_, dataFolder_.c_str());
        break;
    }
    // The editors of the document window's edit command are made together, on their own files.
    case kBrushPatterns:
    case kEditPoly:
    case kEditTori:
    case kTerrainEditor: {
        // The first of these four slots to be made creates all the editors, and the others only
        // pick theirs. In kPaletteBuildOrder that is kBrushPatterns, so an error in the terrain
        // editor's files already shows up at that row.
        if (!editors_.brushPresets && !editors_.meshEditor && !editors_.torusEditor && !editors_.terrainEditor) {
            SBrushPresetPlaces places;
            places.installRoot = platform::ProgramFolder();
            code = CreateDocumentEditors(editors_, f, PaletteFolderPath(appl_, dataFolder_.c_str()),
                                         appl_ ? appl_->SpoolEnv() : nullptr, places);
            // A file that is not found is reported as a failed creation, so callers see the same
            // code as for any window that could not be built.
            if (code != kNoErr)
                return code == kErrNotFound ? int32_t(kErrFailedCreation) : code;
        }
        made = slot == kBrushPatterns ? static_cast<CUIHostCanvas*>(editors_.brushPresets.get())
               : slot == kEditPoly    ? static_cast<CUIHostCanvas*>(editors_.meshEditor.get())
               : slot == kEditTori    ? static_cast<CUIHostCanvas*>(editors_.torusEditor.get())
                                      : static_cast<CUIHostCanvas*>(editors_.terrainEditor.get());
        // Only the slot is filled. The editor stays with editors_, where DeleteWindowAndEnv finds
        // it by comparing pointers.
        windows_[size_t(slot)] = made;
        return made ? kNoErr : kErrFailedCreation;
    }
    default:
        // A slot without a case of its own gets a plain window, which needs nothing but the layout
        // name from kWindowInfo.
        code = PaletteMake<CPlainWindow>(made, f, env, kWindowInfo[size_t(slot)].layout);
        break;
    }
    // This runs for a failed window too, as PaletteMake hands it out with its error code. Being in
    // made_ is what gets it deleted. made stays null only when no object came into being.
    if (made) {
        made_.push_back(made);
        windows_[size_t(slot)] = made;
    }
    return code;
}

int32_t CPaletteManager::SetupNow_(EWindow slot, ESetup kind)
{
    // The kind is noted before any test, so it is recorded even for an empty slot or a window
    // already set up. Both of these count as success, which makes a repeated call harmless.
    setupKinds_[size_t(slot)] = kind;
    CUIHostCanvas* window = windows_[size_t(slot)];
    if (!window || window->IsSetup())
        return kNoErr;
    int32_t code = window->Setup();
    // The edit palette's resize pad and randomize control are drag tools of the document window.
    if (code == kNoErr && slot == kEditPalette)
        code = BindEditPaletteTools(*window);
    if (code != kNoErr)
        std::fprintf(stderr, "Quarn: the window \"%s\" cannot be set up (%d).\n", kWindowInfo[size_t(slot)].group,
                     code);
    return code;
}

int32_t CPaletteManager::BuildWindows(const char* dataFolder, const char* linksFileName)
{
    // A closing dialog leaves the menu bar hidden while a room still runs modally.
    SetMenuBarKeptHiddenTest([] {
        CPaletteManager* manager = GetPaletteManager();
        if (!manager)
            return false;
        // Visibility alone is not enough: a room that is open without running modally does not
        // keep the bar hidden. The test goes through GetPaletteManager() and not a captured
        // pointer, since it stays installed after this function returns.
        for (EWindow slot : kRooms)
            if (CUIHostCanvas* room = manager->Window(slot); room && room->Visible() && room->Modality() != 0)
                return true;
        return false;
    });
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    // The queue is flushed before the clock starts, because the loop below reads the same queue
    // for button presses to decide whether eager windows can wait.
    if (platform)
        platform->FlushQueue();
    CTimer started;
    started.RememberTicks();

    // The default link: the program's own texts, else the program's fixed home page.
    webLinks_.SetDefaultLink("Quarn", "https://example.com/quarn/");
    if (appl_ && appl_->ResEnv()) {
        // Texts 0 and 1 go together as the link's name and address. A list with fewer than two
        // entries or with either text missing leaves the built-in pair in force.
        CIxTextLocal defaults(*appl_->ResEnv(), "default links", 0);
        if (defaults.IsValid() && defaults.Entries() >= 2 && defaults.Text(0) && defaults.Text(1))
            webLinks_.SetDefaultLink(defaults.Text(0), defaults.Text(1));
    }

    // The files must be open before the first window is made, since MakeWindow_ hands each window
    // the environment of its file. An error here or in the loop returns at once and leaves what
    // was made to the destructor.
    if (const int32_t code = OpenResourceFiles(dataFolder))
        return code;

    for (const SPaletteBuildRow& row : kPaletteBuildOrder) {
        if (const int32_t code = MakeWindow_(row.slot)) {
            std::fprintf(stderr, "Quarn: the window \"%s\" cannot be made (%d).\n",
                         kWindowInfo[size_t(row.slot)].group, code);
            return code;
        }
        ESetup kind = row.setup;
        // Eager windows are set up during the start only while it is quick and the user has not
        // clicked. Once kEagerTicks have passed, each later eager row is put off as well, because
        // the clock is never restarted. Rows marked kSetupAtOnce are not affected.
        if (kind == kSetupEager &&
            (started.DeltaTicks() >= kEagerTicks || (platform && platform->ButtonDownsInQueue())))
            kind = kSetupLater;
        if (kind == kSetupLater) {
            // Only the kind is noted here; the window exists but has not run its Setup().
            setupKinds_[size_t(row.slot)] = kSetupLater;
        } else if (const int32_t code = SetupNow_(row.slot, kind)) {
            return code;
        }
        // The document is prepared right after its window and before the next row, because later
        // rows already take pointers into it, such as the document and clock given to the DTE2
        // editor.
        if (row.slot == kDocWindow && DocWindow()) {
            // The window's document is the program's current one, a new scene in it rendered at
            // the default size; the working view's image takes the window's size.
            CDocWindow* doc = DocWindow();
            const CiRect client = doc->HoElement() ? doc->HoElement()->Location() : CiRect();
            // The render size of the last run when the record restores the previous state.
            C2iVector render;
            // TearDown writes these words: the render width at kPrefDocumentSetup and the height 4
            // bytes on. A width of 0 counts as no stored size, and render then keeps its default
            // value.
            if (PrefWord(kPrefRestoreState) == 1 && PrefWord(kPrefDocumentSetup) != 0)
                render = C2iVector(PrefWord(kPrefDocumentSetup), PrefWord(kPrefDocumentSetup + 4));
            if (const int32_t code = doc->InitDocument(render, C2iVector(client.Width(), client.Height()), true))
                return code;
        }
        // The picture is loaded as soon as the palette is made, and a failure ends the whole
        // start, unlike a damaged links file further down.
        if (row.slot == kSkyFogPalette)
            if (const int32_t code = static_cast<CSkyFogPaletteWindow*>(Window(kSkyFogPalette))->LoadMoonPicture(0)) {
                std::fprintf(stderr, "Quarn: the moon picture cannot be read (%d).\n", code);
                return code;
            }
    }

    // The palettes and dialogs work on the new document.
    UpdateDocumentDependants();
    // The links of the help menu, from the links file beside the program; without one the menu
    // keeps its own items.
    CFileSp links;
    if (linksFileName && *linksFileName && appl_ &&
        appl_->ResolveApplRelative(linksFileName, links) == kNoErr) {
        // The old links go only once the path has been resolved. A missing file is passed over in
        // silence and a damaged one is reported, but neither stops the start.
        webLinks_.RemoveAllLinks();
        if (const int32_t err = ReadLinksFile(webLinks_, links); err != kNoErr && err != kErrFileNotFound)
            std::fprintf(stderr, "Quarn: the links file \"%s\" is damaged (%d).\n", linksFileName, err);
        // The help menu is the fourth in the bar, at index 3, so kBarMenus has to keep it there.
        // The size test covers a bar with fewer menus.
        if (menuBar_.size() > 3 && menuBar_[3])
            BuildLinksMenu(webLinks_, *menuBar_[3]);
    }
    // The manager joins the command function under its own address, which MemberProc_ turns back
    // into a pointer. UnlinkWindows_ removes the same identity, and has to do so before the
    // manager is destroyed.
    if (!commands_.AddMember(reinterpret_cast<intptr_t>(this), &MemberProc_))
        return kErrOutOfMemory;
    // The exports of the render to disk and the terrain editor go through the plug-in host.
    if (auto* exportRender = dynamic_cast<CExportRender*>(Window(kExportRender)))
        exportRender->plugins = &ProgramImageExports();
    SetTerrainExportPlugIns(&ProgramTerrainExports());
    // Movie plug-ins that were set earlier stay; the program's own are only the fallback.
    if (!MoviePlugIns())
        SetMoviePlugIns(&ProgramMoviePlugIns());
    if (CDocWindow* doc = DocWindow())
        LinkDocWindow_(*doc);
    if (platform)
        platform->FlushQueue();
    if (CDocWindow* doc = DocWindow()) {
        // Preparing the document and setting up the windows may have marked it as changed.
        // Clearing the flag last lets the program start with a scene that counts as unchanged.
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kDocumentChanged);
        if (appl_)
            appl_->PushActiveWindow(doc);
    }
    return kNoErr;
}

void CPaletteManager::HideWindows()
{
    // One active window is taken off, matching the single push at the end of BuildWindows. The
    // windows are only hidden: they keep their slots and can be shown again.
    if (appl_ && appl_->GetActiveWindow())
        appl_->PopActiveWindow();
    for (EWindow slot : kPaletteGroup)
        if (CUIHostCanvas* w = Window(slot))
            w->Hide();
    if (CUIHostCanvas* doc = Window(kDocWindow))
        doc->Hide();
}

void CPaletteManager::UnlinkWindows_()
{
    // TearDown calls this directly and again through ReleaseWindows, so every step added here has
    // to bear running twice. Leaving the command function comes first, so that no command reaches
    // the manager while its windows go.
    commands_.RemoveMember(reinterpret_cast<intptr_t>(this));
    // The refresh after a movie and the network jobs' calls reach these windows.
    CMakeMovie::sRefreshAfterMovie = nullptr;
    // Both this function and the movie refresh hold a pointer to the manager, and a network job or
    // a finished movie could call them after it is gone.
    CNarServer::sShowManager = nullptr;
    CNetRenderMailbox::RemoveProgramMailbox(appl_);
    if (appl_)
        while (appl_->GetActiveWindow())
            appl_->PopActiveWindow();
}

void CPaletteManager::ReleaseWindows()
{
    UnlinkWindows_();
    // Windows go in the reverse of the order they were made in, since later ones may hold pointers
    // to earlier ones, as the object material presets do to the document window and their dialogs.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        delete *it;
    made_.clear();
    valuePopup_.reset();
    windows_.fill(nullptr);
    // The editors are not in made_ and go separately. Their resources stay open here and are
    // closed in ReleaseResourceFiles, which therefore has to run after this function.
    editors_.terrainEditor.reset();
    editors_.brushPresets.reset();
    editors_.meshEditor.reset();
    editors_.torusEditor.reset();
    SetPreviewScreen(nullptr);
}

// Each step deletes one window and then closes one file. Where windows share a file, the earlier
// steps carry kNoFile and the last one closes it: kSaveNewTexture closes nothing, and
// kReplaceTexture after it closes kSaveReplaceTxtFile. The text pop-up likewise leaves
// kMaterialComposerFile to the composer's step. TearDown compares positions in this table with
// kTearDownDialogSteps and kTearDownPaletteStart, so a row added or moved across those places
// means changing the constants too.
const std::array<CPaletteManager::STearDownStep, CPaletteManager::kWindowCount> CPaletteManager::kTearDownOrder = {{
    // The dialogs and labs.
    {kSaveNewTexture, kNoFile},
    {kReplaceTexture, kSaveReplaceTxtFile},
    {kSaveChanges, kNoFile},
    {kRevertChanges, kSaveRevertFile},
    {kDeletePreset, kDeletePresetFile},
    {kAddPreset, kAddPresetFile},
    {kDelCategory, kDeleteCategoryFile},
    {kDeleteMaster, kDeleteMasterFile},
    {kTvAnimeImporter, kImportPosewrightFile},
    {kMouseOverText, kMouseOverTextFile},
    {kBrushPatterns, kBrushPresetsFile},
    {kExportMetaballs, kExportMetaballsFile},
    {kRenderSkyRes, kRenderSkyResFile},
    {kExportTree, kExportTreeFile},
    {kChoosePosewright, kChoosePosewrightFile},
    {kAddCategory, kAddCategoryFile},
    {kEditObjAttrs, kEditObjAttrsFile},
    {kEditSkyFog, kEditSkyFogFile},
    {kTreeLab, kTreeLabFile},
    {kInstancingLab, kInstLabFile},
    {kReplicate, kReplicateFile},
    {kRandomReplicate, kRandomReplicateFile},
    {kPictTextures, kPictTexturesFile},
    {kEditGradient, kEditGradientFile},
    {kEditLight, kEditLightFile},
    {kEditPoly, kEditPolyFile},
    {kEditTori, kEditToriFile},
    {kEditHierarchy, kEditHierarchyFile},
    {kEditTime, kEditTimeFile},
    {kReportRender, kReportRenderFile},
    {kEditFamily, kEditFamilyFile},
    {kExportRender, kExportRenderFile},
    {kDTE2, kDTEditorsFile},
    {kReplaceMovie, kNoFile},
    {kMakeMovie, kMakeMovieFile},
    {kEdit3dTrans, kEdit3dTransFile},
    {kPictTextDlg, kPictTextDlgFile},
    {kEditCamera, kEditCameraFile},
    {kSkyFogPresets, kSkyFogPresetsFile},
    {kObjMatPresets, kObjMatPresetsFile},
    {kTextEditPopup, kNoFile},
    {kDocSetup, kDocSetupFile},
    {kRenderSetup, kRenderSetupFile},
    {kNetRenderPurgeJobs, kNoFile},
    {kNetRenderManager, kNetRenderMgrFile},
    {kNetRender, kNetRenderFile},
    // After the time line's descriptions.
    {kMaterialComposer, kMaterialComposerFile},
    {kTerrainEditor, kTerrainEditorFile},
    {kPrefs, kPrefsFile},
    // After the palettes are hidden.
    {kControlPalette, kControlPaletteFile},
    {kCreatePalette, kCreatePaletteFile},
    {kEditPalette, kEditPaletteFile},
    {kSkyFogPalette, kSkyFogPaletteFile},
    {kTimePalette, kTimePaletteFile},
    {kTimeRoom, kTimeRoomFile},
    {kDisplayPalette, kDisplayPaletteFile},
    {kNanoEditor, kNoFile},
    {kDocWindow, kDocWindowFile},
    {kColorPicker, kColorPickerFile},
}};

void CPaletteManager::DeleteWindowAndEnv(EWindow slot, EUIFile file)
{
    if (CUIHostCanvas* window = windows_[size_t(slot)]) {
        // The slot is cleared before the window is deleted, so code that reads it while the
        // destructor runs finds null and not a half-destroyed window.
        windows_[size_t(slot)] = nullptr;
        // Ownership is worked out from the pointer: a window in made_ is deleted directly, and
        // otherwise the editors and the pop-up are compared in turn. It leaves made_ before the
        // delete, so ReleaseWindows cannot delete it a second time.
        if (const auto it = std::find(made_.begin(), made_.end(), window); it != made_.end()) {
            made_.erase(it);
            delete window;
        } else if (window == editors_.terrainEditor.get()) {
            // The editor goes before the resources it was built from; the three branches below
            // keep the same order.
            editors_.terrainEditor.reset();
            editors_.terrainResources.reset();
        } else if (window == editors_.brushPresets.get()) {
            editors_.brushPresets.reset();
            editors_.brushResources.reset();
        } else if (window == editors_.meshEditor.get()) {
            editors_.meshEditor.reset();
            editors_.meshResources.reset();
        } else if (window == editors_.torusEditor.get()) {
            editors_.torusEditor.reset();
            editors_.torusResources.reset();
        } else if (valuePopup_ && window == valuePopup_->Window()) {
            // The value pop-up goes at its own step, while the file its pictures came from is open.
            valuePopup_.reset();
        }
        // A window the manager did not make stays its maker's; only the slot forgets it.
    }
    // The range test keeps a step without a file away from files_. The time line's descriptions
    // are held elsewhere, and TearDown releases them at a step of its own.
    if (file < kUIFileCount && file != kTimelineDescriptionsFile)
        files_[size_t(file)].reset();
}

int32_t CPaletteManager::TearDown(bool storePreferences)
{
    // Nothing can be undone once the windows go; the objects go with the document window.
    if (CDocWindow* doc = DocWindow())
        doc->Document().UndoManager().ClearHistory();
    SetPreviewScreen(nullptr);
    if (storePreferences) {
        // The positions are read from the windows themselves, so this has to happen while the
        // palettes still exist. It fills the record in memory; writing it out comes at the very
        // end.
        StorePalettePositions(false);
        // The render and document sizes of the document set-up's last OK, render size first, for
        // the next start; a run without one keeps the sizes of the run before.
        const CDocSetup::SLastUsedSizes& sizes = CDocSetup::LastUsedSizes();
        // Both render sides must be positive before anything is stored, so the four words change
        // together or not at all. BuildWindows reads the first two at the next start.
        if (sizes.render.x > 0 && sizes.render.y > 0) {
            SetPrefWord(kPrefDocumentSetup, sizes.render.x);
            SetPrefWord(kPrefDocumentSetup + 4, sizes.render.y);
            SetPrefWord(kPrefDocumentSetup + 8, sizes.document.x);
            SetPrefWord(kPrefDocumentSetup + 12, sizes.document.y);
        }
    }
    // The callbacks go before the first window does. Otherwise a command or a network job arriving
    // between two steps could reach a window already deleted.
    UnlinkWindows_();
    // The menus are deleted before the file they were loaded from is closed, the same order the
    // windows follow.
    MenuBarDeleteAll();
    files_[size_t(kMenusFile)].reset();
    // Every window before the file it was built from; they write their settings into the
    // preferences record as they go, which is stored after them all.
    for (size_t n = 0; n < kTearDownOrder.size(); ++n) {
        // The test comes before the step with the same number, so the descriptions are released
        // after the dialogs are gone and just before the next window in the table.
        if (n == kTearDownDialogSteps) {
            if (C3dObject::sCopyParameterName == &CopyTimelineChannelName)
                C3dObject::sCopyParameterName = nullptr;
            ReleaseTimelineDescriptions();
        }
        if (n == kTearDownPaletteStart) {
            // Only the hiding is wanted here: no new layout, and keepNano leaves out the refresh
            // of the control palette's preview, which would be wasted on a palette deleted in the
            // next step.
            ShowPalettes(false, false, false, false, true);
            if (CUIHostCanvas* doc = Window(kDocWindow))
                doc->Hide();
        }
        DeleteWindowAndEnv(kTearDownOrder[n].window, kTearDownOrder[n].file);
    }
    // What no slot holds any more (a window made outside the table) and what is left open.
    ReleaseWindows();
    // This follows ReleaseWindows because the resources of the document editors are released here
    // as well, and the editors must be gone by then.
    ReleaseResourceFiles();
    // The shared picture list is emptied after all the windows, which may use its pictures until
    // they are deleted.
    if (gPictureList) {
        ClearPictureList(*gPictureList);
        DestroyPictureList();
    }
    // Without storePreferences the answer is 0 and the record is not written, though windows may
    // have changed it in memory. With it, a failed write is the only error this function returns.
    return storePreferences ? WritePreferences() : int32_t(kNoErr);
}

void CPaletteManager::ReleaseResourceFiles()
{
    // The hook is cleared only if it still points at this file's function, so one installed by
    // somebody else stays. It has to go before the descriptions it reads are released below.
    if (C3dObject::sCopyParameterName == &CopyTimelineChannelName)
        C3dObject::sCopyParameterName = nullptr;
    MenuBarDeleteAll();
    editors_.terrainResources.reset();
    editors_.brushResources.reset();
    editors_.meshResources.reset();
    editors_.torusResources.reset();
    for (auto& file : files_)
        file.reset();
    ReleaseTimelineDescriptions();
}

CResourceEnv* CPaletteManager::FileEnv(EUIFile file) const
{
    // The index is not checked, so file must be a real file and not kNoFile. The result is null
    // for a file that is not open, and it stays owned by its holder.
    return file == kTimelineDescriptionsFile ? TimelineDescriptionsFile() : files_[size_t(file)].get();
}

// ---- Showing -------------------------------------------------------------------------------------

void CPaletteManager::ResetPalettes()
{
    // Positions are worked out by taking strips off one rectangle, so the order of the blocks
    // below decides who gets the corners: the control palette has the full height, and the others
    // share what it leaves.
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return;
    // The desktop below the menu bar, narrowed by each palette placed in it.
    CiRect area = platform->FulcrumDesktop();
    // The larger value is taken, so a menu bar that ends above the desktop's top cannot pull the
    // area upwards.
    if (!platform->MenuBarHidden())
        area.top = std::max(area.top, platform->MenuBarRect().bottom);
    // A palette's window grows by its shadow at its first show: the room is kept for it, so the
    // whole window stays inside the area.
    auto place = [&](CUIHostCanvas* w, uint32_t flags) {
        // CiRect takes top, left, bottom, right, so the size is given as height before width. A
        // palette 300 wide and 100 high is passed as (0, 0, 100, 300), and the alignment flags
        // then move it inside the area.
        const CiRect d = w->Destination();
        const C2iVector shadow = w->PendingShadowSpace();
        CiRect inside = area;
        inside.right -= shadow.x;
        inside.bottom -= shadow.y;
        w->SetLocation(CiRect(0, 0, d.Height(), d.Width()), flags, &inside, C2Vector(0.0f, 0.0f),
                       C2Vector(1.0f, 1.0f));
        w->Invalidate(nullptr);
    };
    // The control palette down the left side, its full height.
    if (CUIHostCanvas* w = Window(kControlPalette)) {
        place(w, kControlPaletteAlignment);
        // Later palettes start at this edge. On a desktop from 0 to 1024 with a control palette
        // 200 wide at the left, the area now runs from 200 to 1024.
        area.left = w->Destination().right;
    }
    // The create, edit and sky palettes share the top, the full width that is left.
    CUIHostCanvas* lastTop = nullptr;
    for (EWindow slot : {kCreatePalette, kEditPalette, kSkyFogPalette})
        if (CUIHostCanvas* w = Window(slot)) {
            // area.top does not change inside the loop, so all three land on the same place and
            // cover one another. After it the last one found sets the bottom edge for them all,
            // which works only while they are equally high.
            place(w, kTopPaletteAlignment);
            lastTop = w;
        }
    if (lastTop)
        area.top = lastTop->Destination().bottom;
    // The time palette along the bottom, its window tall enough for its menu bar's rows above
    // its layout.
    if (CUIHostCanvas* w = Window(kTimePalette)) {
        auto* time = dynamic_cast<CTimePalette*>(w);
        if (time && time->LayoutHeight() > 0) {
            const CiRect d = w->Destination();
            // The shadow's rows are counted only once the window has grown by them; before that,
            // place() keeps the room free through PendingShadowSpace().
            const int32_t shadow = w->ShadowSpaceAdded() && CUIHostCanvas::Shadow(4)
                                       ? int32_t(CUIHostCanvas::Shadow(4)->TotalRows())
                                       : 0;
            // With a layout of 100, menu rows of 20 and a shadow of 8 the window becomes 128 high.
            // It is resized before place(), as the bottom alignment depends on the final height.
            const int32_t height = time->LayoutHeight() + platform::MenuBarRows(w->DestWindow()) + shadow;
            if (height != d.Height())
                w->Resize(C2iVector(d.Width(), height), false);
        }
        place(w, kTimePaletteAlignment);
        if (time)
            time->LayoutScale();
        area.bottom = w->Destination().top;
    }
    // The display palette down the right side, between the two.
    if (CUIHostCanvas* w = Window(kDisplayPalette)) {
        place(w, kDisplayPaletteAlignment);
        area.right = w->Destination().left;
        displayArea_ = w->Destination();
    }
    // After a reset no palette counts as moved by the user, so StorePalettePositions writes 0 for
    // each until it is dragged or moved again.
    for (EWindow slot : kPaletteGroup) {
        moved_[size_t(slot)] = 0;
        if (CUIHostCanvas* w = Window(slot))
            w->SetDragged(false);
    }
    // Kept in desktop coordinates. ShowPalettes turns it into the document window's own
    // coordinates when hidden palettes come back.
    workingArea_ = area;
    paletteArea_ = platform->FulcrumDesktop();
    // The document window takes what is left; its working view is its whole client area.
    if (CDocWindow* doc = DocWindow()) {
        doc->MoveTo(C2iVector(area.left, area.top));
        doc->Resize(C2iVector(area.Width(), area.Height()), true);
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kWholeClientArea);
        // The working rectangle is relative to the window, so it starts at (0, 0) although the
        // window itself was moved to the area's corner.
        doc->SetWorkingRect(CiRect(0, 0, area.Height(), area.Width()));
        doc->LayoutView(true);
        doc->Invalidate(nullptr);
    }
    for (EWindow slot : {kDisplayPalette, kControlPalette, kTimePalette})
        if (CUIHostCanvas* w = Window(slot))
            w->ForceUpdate();
}

int32_t CPaletteManager::ResetPalettesAndOptions()
{
    CDocWindow* doc = DocWindow();
    if (auto* control = dynamic_cast<CControlPalette*>(Window(kControlPalette)))
        control->ResetToDefaults();
    if (auto* sky = dynamic_cast<CSkyFogPaletteWindow*>(Window(kSkyFogPalette)))
        sky->ResetToDefaults();
    // The display settings of the window's drawing back to their start, read back into the
    // display palette; the wireframes at their resolutions.
    if (auto* display = dynamic_cast<CDisplayPalette*>(Window(kDisplayPalette)))
        display->ReadFromWindow(true);
    else if (doc)
        doc->Draw().SetDisplayDefaults();
    if (auto* time = dynamic_cast<CTimePalette*>(Window(kTimePalette)))
        time->ResetToDefaults();
    // The palettes have been reset by now; only the steps that need a document window are left
    // out.
    if (!doc)
        return kNoErr;
    // This message and the next are handed straight to the document window instead of being sent
    // through commands_, so they do not depend on the window being a member there.
    CUIMessage size(CUIMessage::kUIMsgNotify, "render options menu", "", "doc window", CUIMessage::kMsgLocal);
    size.SetPar2(int32_t(MenuCode("res0")));
    doc->DispatchCommand(&size);
    CUIMessage views(CUIMessage::kUIMsgTrack, "view control", "", "doc window", CUIMessage::kMsgLocal);
    views.SetPar2(8);
    doc->HandleWindowCommand(&views);
    doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawTables);
    // The views are drawn again once at the end, after all the settings and the redraw flags are
    // in place.
    doc->InvalidateViews(true, true);
    return kNoErr;
}

void CPaletteManager::MovePaletteTo(const C2iVector& topLeft, EWindow slot)
{
    if (CUIHostCanvas* w = Window(slot)) {
        w->MoveTo(topLeft);
        // A palette placed by this function counts as moved, just like one dragged by hand, so its
        // position is stored at the end of the run.
        moved_[size_t(slot)] = 1;
    }
}

int32_t CPaletteManager::StorePalettePositions(bool restore)
{
    // This is the order of the entries in the stored record and it differs from kPaletteGroup.
    // Changing it would give palettes each other's positions when an older record is read.
    static constexpr EWindow kOrder[] = {kControlPalette, kCreatePalette,  kEditPalette,
                                         kSkyFogPalette,  kDisplayPalette, kTimePalette};
    if (restore) {
        // The stored state counts only when this word is 1. Otherwise the layout made by
        // ResetPalettes stays as it is.
        if (PrefWord(kPrefRestoreState) != 1)
            return kNoErr;
        editPaletteState_ = PrefByte(kPrefEditPaletteState);
        // The edit palette's state has been taken over by now, so this preference discards only
        // the positions.
        if (PrefByte(kPrefAlwaysResetPalettes)) {
            ResetPalettes();
            return kNoErr;
        }
        for (size_t i = 0; i < std::size(kOrder); ++i) {
            // An entry is a flag byte, then left at offset 1 and top at offset 5, 9 bytes in use.
            // The third entry, i = 2, belongs to the edit palette and starts two entry sizes after
            // kPrefPalettePositions.
            const uint32_t at = kPrefPalettePositions + uint32_t(i) * kPrefPaletteEntrySize;
            if (PrefByte(at))
                MovePaletteTo(C2iVector(PrefWord(at + 1), PrefWord(at + 5)), kOrder[i]);
        }
        return kNoErr;
    }
    for (size_t i = 0; i < std::size(kOrder); ++i) {
        CUIHostCanvas* w = Window(kOrder[i]);
        // The entry of a missing window is left untouched, so its position from an earlier run
        // survives.
        if (!w)
            continue;
        const uint32_t at = kPrefPalettePositions + uint32_t(i) * kPrefPaletteEntrySize;
        const CiRect d = w->Destination();
        // The || binds before the ?:, so the flag is 1 when either test holds. With 0 the two
        // words are still written, but the restore ignores them.
        SetPrefByte(at, moved_[size_t(kOrder[i])] || w->HasBeenDragged() ? 1 : 0);
        SetPrefWord(at + 1, d.left);
        SetPrefWord(at + 5, d.top);
    }
    SetPrefByte(kPrefEditPaletteState, editPaletteState_);
    return kNoErr;
}

int32_t CPaletteManager::ShowPalettesAtStart()
{
    // The standard layout always comes first, because the stored positions cover only palettes the
    // user moved; the others need a place from here.
    ResetPalettes();
    StorePalettePositions(true);
    if (CUIHostCanvas* doc = Window(kDocWindow))
        doc->Show(false);
    // The create, edit and sky palettes share their place: the create palette comes in front.
    for (EWindow slot : kPaletteShowOrder)
        if (CUIHostCanvas* w = Window(slot))
            w->Show(true);
    ForceUpdatePalettes();
    return kNoErr;
}

void CPaletteManager::ForceUpdatePalettes()
{
    // The document window is updated first, since the palettes lie over it.
    if (CUIHostCanvas* doc = Window(kDocWindow))
        doc->ForceUpdate();
    for (EWindow slot : kPaletteGroup)
        if (CUIHostCanvas* w = Window(slot))
            w->ForceUpdate();
}

int32_t CPaletteManager::OpenDefaultDocument(const char* defaultFileName)
{
    // Files waiting from a drop take the place of the default scene. That counts as success, and
    // so does a missing name or file below; only a missing document window is an error.
    if (!droppedFiles_.empty())
        return kNoErr;
    CDocWindow* doc = DocWindow();
    if (!doc)
        return kErrUnexpectedStatus;
    CFileSp file;
    if (!defaultFileName || !*defaultFileName || !appl_ ||
        appl_->ResolveApplRelative(defaultFileName, file) != kNoErr)
        return kNoErr;
    CFile probe(file);
    if (probe.Exists() != kNoErr)
        return kNoErr;
    // The code is kept and returned only at the end, so the dependants are updated and the flags
    // corrected even when the scene could not be read completely.
    const int32_t code = ::OpenDocument(*doc, file);
    UpdateDocumentDependants();
    // The default scene counts as unchanged and as no file of its own: its first save asks for
    // a name.
    uint32_t flags = doc->DocumentFlags();
    flags &= ~(CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile);
    flags |= CDocWindow::kConvertedDocument;
    doc->SetDocumentFlags(flags);
    return code;
}

void CPaletteManager::AddRecentFile(const CFileSp& file)
{
    if (recentFiles_.Add(file) == kNoErr)
        RecentFilesChanged();
}

void CPaletteManager::RecentFilesChanged()
{
    const auto stored = recentFiles_.Stored();
    // The stored form must fill its place in the record exactly: a shorter one would leave old
    // bytes behind, a longer one would overwrite the settings that follow.
    static_assert(stored.size() == size_t(kPrefRecentFileSize) * kPrefRecentFileCount);
    std::memcpy(PreferencesRecord() + kPrefRecentFiles, stored.data(), stored.size());
    UpdateRecentFileItems_();
}

void CPaletteManager::UpdateRecentFileItems_()
{
    CAppl* appl = appl_;
    recentFiles_.UpdateMenu(menuBar_, appl ? appl->ResEnv() : nullptr);
}

void CPaletteManager::RestoreRecentFiles()
{
    // The record is read into a list of its own first, because RecentFilesChanged writes the
    // merged list back over the same bytes.
    CRecentFiles read;
    read.Restore(PreferencesRecord() + kPrefRecentFiles, size_t(kPrefRecentFileSize) * kPrefRecentFileCount);
    // Entries are added from the last to the first: with three of them the order is 2, 1, 0, so
    // the most prominent one is added last, as if the files had just been opened in turn.
    for (uint32_t i = read.Count(); i > 0; --i)
        recentFiles_.Add(*read.Entry(i - 1));
    RecentFilesChanged();
}

// ---- Keys ------------------------------------------------------------------------------------------

namespace {

// The Windows key codes of the function keys are consecutive, which lets HandleKeyDown test F1 to
// F24 as one range.
constexpr UINT kPaletteManagerKeyF1 = 112, kPaletteManagerKeyF4 = 115, kPaletteManagerKeyF24 = 135;

} // namespace

void CMenuBar::DeleteAll()
{
    // The bar owns its menus. Emptying it afterwards matters because TearDown and
    // ReleaseResourceFiles both clear the bar, and the second pass must find nothing to delete.
    for (CMenu* menu : *this)
        delete menu;
    clear();
}

bool CPaletteManager::AnyRoomInFront() const
{
    for (EWindow slot : kRooms)
        if (CUIHostCanvas* room = Window(slot); room && room->Visible() && room->IsFrontWindow(false, true))
            return true;
    return false;
}

bool CPaletteManager::MenuBarFindKey(char key, bool control, bool alt, bool shift, int32_t& code) const
{
    // The menus are asked in bar order and the first that knows the key wins, so a key used in two
    // menus belongs to the one further left.
    for (CMenu* menu : menuBar_)
        if (menu && menu->CMenuKey(key, code, control, alt, shift, control))
            return true;
    return false;
}

bool CPaletteManager::MenuBarFindSelection(HMENU holder, int32_t item, int32_t& code) const
{
    // Only the handle of each bar menu itself is compared. Once it matches, that menu's answer is
    // final and the rest are not asked.
    for (CMenu* menu : menuBar_)
        if (menu && menu->GetPlatformMenu() == holder)
            return menu->CMenuSelection(code, item);
    return false;
}

bool CPaletteManager::HandleMenuCommand(CPlatformData& data, int32_t& result)
{
    int32_t code = 0;
    // Message0 carries the menu's handle and Message1 the item. While something runs modally, or
    // when no bar menu has the handle, the answer is false and result is left unset.
    if (commands_.Modality() != 0 ||
        !MenuBarFindSelection(reinterpret_cast<HMENU>(data.Message0()), int32_t(data.Message1()), code))
        return false;
    // The bar is hidden before the command runs, so a command that opens a window or takes long
    // does not leave it standing.
    if (hideMenuBarAfterCommand_)
        if (CAppl* appl = appl_)
            appl->HideMenuBar(appl->MenuBarAuto());
    result = ExecuteCommand(uint32_t(code));
    return true;
}

void CPaletteManager::ShowPalettes(bool nano, bool show, bool layout, bool placeArea, bool keepNano)
{
    // Read before palettesHidden_ changes at the end, because the layout below depends on the
    // state the call started from.
    const bool wereHidden = palettesHidden_ != 0;
    CDocWindow* doc = DocWindow();
    if (!show) {
        for (EWindow slot : kPaletteGroup)
            if (CUIHostCanvas* w = Window(slot))
                w->Hide();
    } else {
        // The OpenGL preview comes in front again; the palettes come over it.
        if (previewScreen_ && previewScreen_->Visible())
            previewScreen_->Show(true);
        if (auto* time = dynamic_cast<CTimePalette*>(Window(kTimePalette)))
            time->ShowCurrentTime(false, time->Visible(), false, false);
        for (EWindow slot : kPaletteShowOrder)
            if (CUIHostCanvas* w = Window(slot)) {
                // Each palette is shown and updated in turn, so a later one in kPaletteShowOrder
                // ends up above those before it. Of the three that share a place, the create
                // palette comes last and is the one seen.
                w->Show(true, false);
                w->ForceUpdate();
            }
        if (doc && layout && !placeArea) {
            doc->LayoutView(true);
            doc->Invalidate(nullptr);
        }
        if (doc)
            doc->Show(false);
    }
    if (doc && layout && placeArea) {
        const CiRect own = doc->Destination();
        // Coming back from hidden, the view returns to the area between the palettes. In the other
        // case, usually hiding them, there is nothing to keep clear of and the picture is centred
        // instead.
        if (wereHidden) {
            // The working area of the last layout, in the window's coordinates.
            doc->SetWorkingRect(CiRect(workingArea_.top - own.top, workingArea_.left - own.left,
                                       workingArea_.bottom - own.top, workingArea_.right - own.left));
        } else {
            // The picture's size, centred in the window.
            C2iVector size = doc->GetRenderImageSize();
            // Without a rendered image on display the size of the view's own image is used, if
            // there is one.
            if (!(doc->DisplayFlags() & CDocWindow::kDocStateImage))
                if (const CImage* view = doc->ViewImage())
                    size = C2iVector(int32_t(view->UnitsPerRow()), int32_t(view->TotalRows()));
            // In a window of 800 by 600 a picture of 640 by 480 gives left 80 and top 60, so the
            // rectangle is (60, 80, 540, 720). A picture wider than the window gives a negative
            // left and runs over both sides equally.
            const int32_t left = (own.Width() - size.x) / 2, top = (own.Height() - size.y) / 2;
            doc->SetWorkingRect(CiRect(top, left, top + size.y, left + size.x));
        }
        // The flag is set before LayoutView, so the layout already sees the new state. It is set
        // again at the end for calls that skip this block.
        doc->SetDocumentFlags(show ? doc->DocumentFlags() & ~CDocWindow::kPalettesHidden
                                   : doc->DocumentFlags() | CDocWindow::kPalettesHidden);
        doc->LayoutView(true);
        doc->Invalidate(nullptr);
        doc->ForceUpdate();
    }
    if (!keepNano)
        if (auto* control = dynamic_cast<CControlPalette*>(Window(kControlPalette)))
            nano ? control->RefreshNanoPreview() : control->UpdateNanoPreview();
    palettesHidden_ = show ? 0 : 1;
    if (doc)
        doc->SetDocumentFlags(show ? doc->DocumentFlags() & ~CDocWindow::kPalettesHidden
                                   : doc->DocumentFlags() | CDocWindow::kPalettesHidden);
}

int32_t CPaletteManager::HandleKeyDown(CPlatformData& data)
{
    // An answer of 0 means the key was not used here. Modal windows and open rooms handle their
    // own keys, so even Alt+F4 is left to them.
    if (commands_.Modality() != 0 || AnyRoomInFront())
        return 0;
    const UINT message = data.Message();
    const uintptr_t key = data.WParam();
    // Windows reports F4 with Alt held as a system key, so a plain F4 does not match here and
    // falls into the function key range below.
    if (message == WM_SYSKEYDOWN && key == kPaletteManagerKeyF4)
        return ExecuteCommand(kCommandQuit);
    // Function keys are reported as handled without doing anything, which keeps them away from the
    // menu key search.
    if (message == WM_KEYDOWN && key >= kPaletteManagerKeyF1 && key <= kPaletteManagerKeyF24)
        return kStatusHandled;
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    const bool control = platform && platform->ControlDown();
    const bool alt = platform && platform->OptionDown();
    const bool shift = platform && platform->ShiftDown();
    // Menu keys are matched against the menus' present state, so it is brought up to date first.
    // Plain keys skip this work, which would otherwise be done at every stroke.
    if (control || alt)
        UpdateMenuCommandStates(DocWindow());
    const char character = char(data.CharCode());
    int32_t code = 0;
    // The menus come before the fixed keys below, so a menu item with the same key takes
    // precedence over Ctrl+Tab or Ctrl+T.
    if (MenuBarFindKey(character, control, alt, shift, code))
        return ExecuteCommand(uint32_t(code));
    if (!control)
        return 0;
    // Ctrl+Tab switches all the palettes together. They are shown only if they were hidden as a
    // group and none is visible now; if one was opened singly since, the stroke hides it and the
    // next one brings all of them back.
    if (key == VK_TAB && message == WM_KEYDOWN) {
        bool anyShown = false;
        for (EWindow slot : kPaletteGroup)
            if (CUIHostCanvas* w = Window(slot))
                anyShown = anyShown || w->Visible();
        ShowPalettes(false, palettesHidden_ && !anyShown, true, true, false);
        return kStatusHandled;
    }
    if (character == 't' || character == 'T')
        return ExecuteCommand(kCommandEdit);
    return 0;
}

int32_t CPaletteManager::MemberProc_(intptr_t identity, const CUIMessage* message, CCFEntryData*)
{
    // identity is the address given to AddMember in BuildWindows. It is not checked, so membership
    // must end before the manager does.
    return reinterpret_cast<CPaletteManager*>(identity)->DispatchCommand(message);
}

int32_t CPaletteManager::QueueDroppedFile(const CFileSp& file)
{
    // An allocation that fails becomes an error code instead of an exception. Once a file is
    // queued, OpenDefaultDocument leaves the default scene alone.
    try {
        droppedFiles_.push_back(file);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

