#pragma once
// CPaletteManager: the program's registry of user-interface windows. It owns the command function
// every window of the program is built on (the program's message bus), the menu bar table, the
// resource environments of the user-interface files (opened once at start-up, kept for the
// program's life), a pointer to each window, and the list of documents waiting to be opened. It
// neither creates nor deletes windows on its own account: start-up fills the slots
// (BuildWindows) and the application's shutdown empties them (ReleaseWindows).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/Menus.h"
#include "quarn/netrenderui/NetRenderHost.h"
#include "quarn/palettes/TimelineDescriptions.h"
#include "quarn/shell/DocumentEditors.h"
#include "quarn/palettes/RecentFiles.h"

template <class THandler>
class TUINameTable;
class CResourceEnv;
class CUIHostCanvas;

class CAppl;
class CDocWindow;
class CMenu;
class CNetFragProcServer;
class CPlatformData;
class CPreviewScreen;
class CResourceEnv;
class CTextEditPopupWindow;
class CUIHostCanvas;
class CUIMessage;

// A four-character menu command code, its characters from the first (most significant) byte on.
constexpr uint32_t MenuCode(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}
constexpr uint32_t kCommandQuit = MenuCode("quit");
constexpr uint32_t kCommandPreferences = MenuCode("pref");
constexpr uint32_t kCommandResetPalettes = MenuCode("resp");
constexpr uint32_t kCommandEdit = MenuCode("edit");
constexpr uint32_t kCommandOpen = MenuCode("open");
constexpr uint32_t kCommandMerge = MenuCode("mrge");
constexpr uint32_t kCommandSave = MenuCode("save");
constexpr uint32_t kCommandSaveAs = MenuCode("svas");
constexpr uint32_t kCommandRevert = MenuCode("rvrt");
constexpr uint32_t kCommandRender = MenuCode("rndr");
constexpr uint32_t kCommandClearRender = MenuCode("crnd");
constexpr uint32_t kCommandDocSetup = MenuCode("dset");
constexpr uint32_t kCommandAttributes = MenuCode("attr");
constexpr uint32_t kCommandUndo = MenuCode("undo");
constexpr uint32_t kCommandRedo = MenuCode("redo");
constexpr uint32_t kCommandImport = MenuCode("impo");
constexpr uint32_t kCommandExport = MenuCode("expt");
constexpr uint32_t kCommandExportImage = MenuCode("exim");

class C3dObject;
// The export command: every selected object through the exporter of its kind, in selection
// order (height fields, groups with their own export, metaball groups through their dialog, mesh
// groups and meshes, primitives as temporary meshes, solid lights, trees and instances through
// the tree dialog; anything else skipped). A failure does not stop the walk and is what it
// answers, as a plug-in code; 0 for an empty selection.
int32_t ExportSelectedObjects(CDocWindow& doc);
// The export dialog of a metaball group or a tree opened for the object: the set-up's error, else 0.
int32_t OpenExportMetaballsDialog(C3dObject* group);
int32_t OpenExportTreeDialog(C3dObject* tree);

// Hands a web address (http or https) or an existing file to the desktop's opener ("xdg-open",
// started without a shell): 0 when it took it, 6 otherwise (also for anything else).
int32_t RunShellOpen(const char* target);
bool IsWebAddress(const char* address);
// The help commands: 'htut' the integration guide and any other code the artist's guide of the
// "Docs" folder beside the program, 'hlpf' the user forum's page and 'htec' the technical
// support form; 0, or 6 when the opener does not take it. The folder and the error of a missing
// file are appl's.
constexpr const char* kHelpForumAddress = "https://example.com/quarn/forum/";
constexpr const char* kTechnicalSupportAddress = "https://example.com/quarn/support/";
int32_t OpenHelpDocument(CAppl* appl, uint32_t code);
// Tests replace the opener: it gets the argument list and answers 0 when it took it.
extern std::function<int32_t(const std::vector<std::string>&)> gShellOpenLauncher;

// The program's menu bar: a table of menus it owns (deleted with it, or by DeleteAll), room for
// 32 reserved at once.
class CMenuBar : public std::vector<CMenu*> {
public:
    CMenuBar() { reserve(32); }
    ~CMenuBar() { DeleteAll(); }
    CMenuBar(const CMenuBar&) = delete;
    CMenuBar& operator=(const CMenuBar&) = delete;
    // Deletes every menu and empties the table.
    void DeleteAll();
};

// The web links of the help menu: entries of a 32-character name and a 256-character address
// (both "-" for a separator), and the home page.
class CWebLinks {
public:
    struct SWebLink {
        char name[32] = {};
        char address[256] = {};
    };
    // The table holds at most this many links.
    static constexpr uint32_t kMaxLinks = 100;
    // A link record of the texts, each cut to its field.
    static SWebLink MakeLink(const char* name, const char* address);
    // Appends the link record: 0, 9 without memory, 19 when the table already holds 100 links.
    int32_t AddLink(const SWebLink& link);
    uint32_t Count() const { return uint32_t(links_.size()); }
    const SWebLink* Link(uint32_t i) const { return i < links_.size() ? &links_[i] : nullptr; }
    // Opens link i: 6 past the table or for an address that is not a web address, else the
    // opener's answer.
    int32_t OpenLink(uint32_t index);
    bool RemoveAllLinks();
    int32_t Clear();
    const char* Home() const { return home_.c_str(); }
    void SetHome(const char* address) { home_ = address ? address : ""; }
    // The default link (texts cut to their fields): the program's home page.
    void SetDefaultLink(const char* name, const char* address);
    const SWebLink& DefaultLink() const { return default_; }

private:
    std::vector<SWebLink> links_;
    std::string home_;
    SWebLink default_;
};

// Reads the links file into the table: one link a line, "name","address" and a line break
// (quoted texts; a comma after the name, a line break after the address). 0; the file's error
// when it cannot be read; 8 at the first line of another form (the links before it stay); the
// table's error when it is full. A last link without its line break is left out.
int32_t ReadLinksFile(CWebLinks& links, const CFileSp& file);
// Puts the table's links into the menu after its first four items (which stay; the items after
// them go): a link "-","-" is a separator, the others are named by the link and carry the
// codes 'lk00' to 'lk99' by their place in the table. 0, or 9 when an item cannot be appended.
int32_t BuildLinksMenu(CWebLinks& links, CMenu& menu);

class CPaletteManager : public CBaseObject, public CNetRenderHost {
public:
    // The user-interface resource files, in the order start-up opens them.
    enum EUIFile : int32_t {
        kMenusFile, kDocWindowFile, kControlPaletteFile, kMouseOverTextFile, kBrushPresetsFile,
        kCreatePaletteFile, kEditPaletteFile, kSkyFogPaletteFile, kTimePaletteFile, kTimeRoomFile,
        kDisplayPaletteFile, kDocSetupFile, kRenderSetupFile, kTimelineDescriptionsFile, kNetRenderFile,
        kNetRenderMgrFile, kMaterialComposerFile, kTerrainEditorFile, kReplicateFile, kRandomReplicateFile,
        kSaveRevertFile, kEditSkyFogFile, kTreeLabFile, kInstLabFile, kObjMatPresetsFile, kSkyFogPresetsFile,
        kEditCameraFile, kEdit3dTransFile, kPictTextDlgFile, kEditGradientFile, kEditLightFile,
        kPictTexturesFile, kEditObjAttrsFile, kAddPresetFile, kDeletePresetFile, kDeleteMasterFile,
        kAddCategoryFile, kDeleteCategoryFile, kSaveReplaceTxtFile, kImportPosewrightFile,
        kExportMetaballsFile, kRenderSkyResFile, kExportTreeFile, kChoosePosewrightFile, kColorPickerFile,
        kEditPolyFile, kEditToriFile, kEditHierarchyFile, kEditTimeFile, kReportRenderFile, kEditFamilyFile,
        kExportRenderFile, kDTEditorsFile, kMakeMovieFile, kPrefsFile,
        kUIFileCount
    };
    static const std::array<const char*, kUIFileCount> kUIFileNames;
    // "tldescriptions.dat" holds the time line's description lists 0 to 18.
    static constexpr int32_t kTimelineDescriptionLists = kTimelineDescriptionListCount;
    // Menus of "menus.dat" that make the menu bar, in bar order.
    static constexpr int32_t kBarMenus[5] = {2, 3, 4, 5, 6};

    // The windows of the program, one slot each.
    enum EWindow : int32_t {
        kDocWindow, kControlPalette, kCreatePalette, kEditPalette, kSkyFogPalette, kMouseOverText,
        kBrushPatterns, kTimeRoom, kTimePalette, kDisplayPalette, kTextEditPopup, kObjMatPresets,
        kSkyFogPresets, kEditCamera, kDocSetup, kRenderSetup, kEdit3dTrans, kPictTextDlg, kEditGradient,
        kEditLight, kPictTextures, kReplicate, kRandomReplicate, kEditSkyFog, kTreeLab, kInstancingLab,
        kEditObjAttrs, kAddPreset, kDeletePreset, kDeleteMaster, kAddCategory, kDelCategory,
        kTvAnimeImporter, kExportMetaballs, kRenderSkyRes, kExportTree, kChoosePosewright, kSaveChanges,
        kRevertChanges, kSaveNewTexture, kReplaceTexture, kColorPicker, kEditPoly, kEditTori,
        kEditHierarchy, kEditTime, kReportRender, kEditFamily, kExportRender, kDTE2, kReplaceMovie,
        kMakeMovie, kPrefs, kNetRender, kNetRenderManager, kNetRenderPurgeJobs, kMaterialComposer,
        kTerrainEditor, kNanoEditor,
        kWindowCount
    };
    // The full-screen rooms: while one is in front the keys are its own.
    static constexpr EWindow kRooms[] = {kMaterialComposer, kPictTextures, kDTE2,          kTerrainEditor, kTreeLab,
                                         kInstancingLab,    kEditSkyFog,   kTimeRoom,      kEditLight};
    // How a window is set up at start-up: at once, eagerly (while start-up is young and no click
    // waits) or by its first opener.
    enum ESetup : uint8_t { kSetupAtOnce, kSetupEager, kSetupLater };
    struct SWindowInfo {
        const char* group;    // the window's name on the message bus
        EUIFile file;         // the file it is built from
        const char* layout;   // its layout in that file
    };
    static const std::array<SWindowInfo, kWindowCount> kWindowInfo;
    // Eager set-up only while fewer ticks than this have passed since the windows' creation began.
    static constexpr uint32_t kEagerTicks = 600;

    // The manager of the application that owns it; the windows it makes are handed the same one.
    // Without one (tests of the document queue) nothing that needs the application runs.
    explicit CPaletteManager(CAppl* appl = nullptr);
    // Tears down the tables; the windows are the application's to release (ReleaseWindows).
    ~CPaletteManager() override;
    CPaletteManager(const CPaletteManager&) = delete;
    CPaletteManager& operator=(const CPaletteManager&) = delete;

    bool IsValid() const { return valid_ != 0; }
    CAppl* Appl() const { return appl_; }
    CUICmFunction& Commands() { return commands_; }
    // The about box ("abot"): "splashscreen.dat" of the data folder opened again, its window
    // built on the command function and run (CSplashscreen::RunAboutBox) with the menu bar put
    // away, then deleted. 0, the path's error, 13 when the file or the window cannot be made, or
    // the set-up's error.
    int32_t ShowAboutBox();
    // The about box's window, which the application folder builds (its splash screen): made on
    // the resources and the command function (null when it cannot be), and run. Installed
    // before main (quarn/Startup.cpp); empty: the about box cannot be made.
    struct SAboutBoxHooks {
        std::unique_ptr<CUIHostCanvas> (*make)(CResourceEnv* env, CUICmFunction* commands) = nullptr;
        void (*run)(CUIHostCanvas& window) = nullptr;
    };
    static SAboutBoxHooks sAboutBox;

    // ---- Start-up --------------------------------------------------------------------------------
    // Opens every user-interface file of dataFolder in table order and loads the menu bar; the
    // first failure ends the list: 13 for a file that is missing or not a resource file (its
    // environment still fills its slot), the path's resolution error, or the menu bar's error.
    [[nodiscard]] int32_t OpenResourceFiles(const char* dataFolder);
    // Resolves dataFolder + name beside the program (appl's) and opens it read-only into slot: 0 for a
    // valid environment, 13 otherwise, or the resolution's error.
    [[nodiscard]] static int32_t OpenUIResourceFile(CAppl* appl, const char* dataFolder, const char* name,
                                                    std::unique_ptr<CResourceEnv>& slot);
    // Loads menu identity of env into the application window's bar and appends it to bar: 0, 9
    // when it cannot be appended (the menu is deleted), or the menu's error.
    [[nodiscard]] static int32_t LoadMenuIntoBar(CResourceEnv* env, HWND window, int32_t identity,
                                                 std::vector<CMenu*>& bar);
    // Creates every window in start-up order on its file and the command function (see the
    // table in the source): 0, 9 when a window cannot be allocated, 13 when one was not built,
    // or the first set-up's error.
    // The help menu's links come from linksFileName beside the program, when given.
    [[nodiscard]] int32_t BuildWindows(const char* dataFolder, const char* linksFileName = nullptr);
    // Lays the palettes out and shows them with the document window; 0.
    int32_t ShowPalettesAtStart();
    // Opens the default document into the document window unless documents wait to be opened:
    // 0 (also when the default file does not exist), 15 without a document window, or the
    // open's error.
    [[nodiscard]] int32_t OpenDefaultDocument(const char* defaultFileName);
    // Shutdown's first step: the active window is popped, the six palettes and the document
    // window are hidden.
    void HideWindows();
    // Shutdown: the undo history is cleared, the OpenGL preview window deleted, the palette
    // positions and the document set-up's last sizes remembered, the menus deleted, then every window and file in kTearDownOrder
    // (the time line's descriptions after the dialogs, the palettes hidden before they go), the
    // documents' shared pictures let go, and (when asked) the preferences record stored: the
    // store's result (1 stored, 0 failed, 9 no memory), or 0.
    int32_t TearDown(bool storePreferences);
    // One step of the tear-down: a window and the file that goes with it (kNoFile: none of its
    // own, or the time line's descriptions).
    static constexpr EUIFile kNoFile = kUIFileCount;
    struct STearDownStep {
        EWindow window;
        EUIFile file;
    };
    // The dialogs and labs (in the order they go), then the composer, the terrain editor and
    // the preferences dialog, then the palettes, the document window and the colour picker.
    // Each file goes with the last window built from it.
    static const std::array<STearDownStep, kWindowCount> kTearDownOrder;
    // The dialogs' share of kTearDownOrder (the time line's descriptions go after them), and the
    // end of the share that goes before the palettes are hidden.
    static constexpr size_t kTearDownDialogSteps = 46;
    static constexpr size_t kTearDownPaletteStart = 49;
    // Deletes the slot's window (shutdown), then the file's environment (kNoFile: none), and
    // clears both; either may be empty already.
    void DeleteWindowAndEnv(EWindow slot, EUIFile file);
    // Deletes every window, last made first, and forgets the slots; then the editors.
    void ReleaseWindows();
    // Closes the user-interface files and deletes the menu bar's menus.
    void ReleaseResourceFiles();

    // ---- The slots -------------------------------------------------------------------------------
    CUIHostCanvas* Window(EWindow slot) const { return windows_[size_t(slot)]; }
    CResourceEnv* Env(EWindow slot) const { return files_[size_t(kWindowInfo[size_t(slot)].file)].get(); }
    CResourceEnv* FileEnv(EUIFile file) const;
    CDocWindow* DocWindow() const override;
    CPreviewScreen* PreviewScreen() const { return previewScreen_.get(); }
    void SetPreviewScreen(std::unique_ptr<CPreviewScreen> screen);
    // Fills a slot (tests, and the windows made outside BuildWindows); the window stays the
    // caller's to delete unless adopted.
    void SetWindow(EWindow slot, CUIHostCanvas* window) { windows_[size_t(slot)] = window; }
    // Whether the slot's window was set up during start-up or waits for its first opener.
    ESetup SetupKind(EWindow slot) const { return setupKinds_[size_t(slot)]; }
    const CMenuBar& MenuBar() const { return menuBar_; }
    const std::string& DataFolder() const { return dataFolder_; }
    SDocumentEditors& Editors() { return editors_; }

    // ---- Palette-wide operations -----------------------------------------------------------------
    // Force-updates the document window and the six palettes that exist.
    void ForceUpdatePalettes();
    // Lays the six palettes out on the desktop below the menu bar: the control palette down the
    // left side, the create, edit and sky palettes across the top, the time palette along the
    // bottom and the display palette down the right side, each taking the full length of what
    // the palettes before it left; the document window takes the rest as its working area
    // ("reset palettes" and "zoom palettes"). No palette counts as moved afterwards.
    void ResetPalettes();
    // 'rese': the control palette back to its defaults, the window's drawing settings to theirs,
    // the document size to the first resolution preset ('res0') and every view reset through
    // the director ("view control" 8); the views drawn again. 0.
    int32_t ResetPalettesAndOptions();
    // The alignments of that layout (the framework's placement flags).
    static constexpr uint32_t kControlPaletteAlignment = 0xC2;
    static constexpr uint32_t kTopPaletteAlignment = 0xC1;
    static constexpr uint32_t kTimePaletteAlignment = 0x181;
    static constexpr uint32_t kDisplayPaletteAlignment = 0x242;
    // Moves a palette's top-left corner to the point, keeping its size; it counts as moved.
    void MovePaletteTo(const C2iVector& topLeft, EWindow slot);
    // With restore (and a valid preferences record): the layout again when the record asks for
    // it always, else every palette remembered as moved back to its remembered corner. Without:
    // each palette's corner and whether it was moved go into the record. 0.
    int32_t StorePalettePositions(bool restore);
    bool PaletteMoved(EWindow slot) const { return moved_[size_t(slot)] != 0; }
    // The display palette's rectangle of the last layout.
    const CiRect& DisplayArea() const { return displayArea_; }
    // The manager's own member procedure on the bus: "update palettes", "reset palettes", "zoom
    // palettes" and the opening of a window named by its group; 26 handled, else 0.
    int32_t DispatchCommand(const CUIMessage* message);

    // ---- Menu commands ---------------------------------------------------------------------------
    // Runs the menu command of a four-character code: 'quit' stops the application (24 while a
    // modal dialog runs, 26 while a quit waits), 'pref' opens the preferences dialog, 'resp' lays
    // the palettes out again, 'open'/'mrge' open or merge a scene, 'save'/'svas' save it,
    // 'mru0'+n opens recent file n, 'undo'/'redo' go to the document window's history,
    // 'rndr'/'crnd' to its render buttons, and the palettes' dialogs open by their codes. 26 when
    // the command ran or there was nothing to do, or the first failing step's code.
    int32_t ExecuteCommand(uint32_t& code);
    int32_t ExecuteCommand(const uint32_t& code);
    int32_t QuitProgram() override { return ExecuteCommand(kCommandQuit); }
    // The network render server whose jobs a quit asks about (null: none).
    void SetNetworkJobs(CNetFragProcServer* server) { networkJobs_ = server; }
    CNetFragProcServer* NetworkJobs() const override { return networkJobs_; }
    // Whether a quit must first ask about network jobs: the document window's network option is
    // on and the server has a job in state 1 (running). A failing look-up counts as no job.
    bool NetworkJobRunning();
    // Opens (merge false) or merges a scene into the document window; a null file asks with the
    // open dialog. With unsaved changes the save-changes dialog asks first (the open waits: 0).
    // An open marks the document as its file's, lists it among the recent files and shows the
    // picture stored beside it; a merge leaves the document changed (with Option: unchanged) and
    // the next Save asks for a name. The palettes are linked to the window again. The open's
    // result; 26 without a document window.
    int32_t OpenDocument(bool merge, const CFileSp* file, bool option);
    // Opens recent file n of a 'mru0'+n code; a file that is missing or fails to open leaves the
    // list. 0.
    int32_t OpenRecentFile(uint32_t code);
    // Puts the file at the front of the recent files, stores the list in the preferences record
    // and shows it in the menu.
    void AddRecentFile(const CFileSp& file);
    // Stores the recent files in the preferences record and writes their names into the items
    // 'mru0' to 'mru3' (the unused ones disabled, showing "Recent File").
    void RecentFilesChanged();
    // Fills the recent files from the preferences record, oldest first.
    void RestoreRecentFiles();

    // ---- The document window -------------------------------------------------------------------
    // Replaces the document window by a new one with a new scene of the sizes (the "new document"
    // message): the old window's render report, gamma and dither settings and animation mode pass
    // on, the quality code is applied; the old window goes. 9 when the window cannot be made, the
    // set-up's or the new document's error (the old window stays), else the preview's restore.
    int32_t ReplaceDocumentWindow(C2iVector imageSize, C2iVector renderSize, uint32_t quality, bool report);
    // The message (kind 1, group "instancing lab") a new document sends the instancing lab's
    // window, whose pages then return to their start.
    static constexpr const char* kInstancingLabResetPages = "reset pages";
    // Links the palettes and dialogs to the current window and its document.
    void UpdateDocumentDependants();
    // With a preview style other than the plain wireframe, the OpenGL preview window is placed
    // over the view and shown (the palettes above it); then the views are drawn. 15 without a
    // window, the placing's or showing's error, else 0.
    int32_t RestorePreviewScreen();
    // The web links of the help menu.
    CWebLinks& WebLinks() { return webLinks_; }

    // ---- Keys ------------------------------------------------------------------------------------
    // The program's own keys, ahead of the windows': nothing while a modal dialog runs or a
    // full-screen room is in front (0); Alt+F4 quits; F1 to F24 do nothing (26); a key
    // equivalent of the menu bar runs its command (the menu states recomputed first when Control
    // or Alt is held); Control+Tab shows or hides the palettes (26); Control+T edits. The
    // command's result, 26, or 0 when the key is not the program's.
    int32_t HandleKeyDown(CPlatformData& data);
    // Whether one of the full-screen rooms is the front window.
    bool AnyRoomInFront() const;
    // The command of the first menu of the bar that knows the key with these modifiers; false
    // when none does.
    bool MenuBarFindKey(char key, bool control, bool alt, bool shift, int32_t& code) const;
    // The command of item number item of the bar's menu whose platform menu is holder; false
    // when no menu of the bar is that one or its item has no command.
    bool MenuBarFindSelection(HMENU holder, int32_t item, int32_t& code) const;
    // A menu choice (the menu in the record's first message word, the item number in its
    // second): unless a modal dialog runs, the item's command of the bar's menu runs, the menu
    // bar hidden first when the hide-after-command byte is set. Whether a command was found;
    // result takes its answer.
    bool HandleMenuCommand(CPlatformData& data, int32_t& result);
    // Whether a menu command hides the menu bar before it runs; clear unless set.
    bool HideMenuBarAfterCommand() const { return hideMenuBarAfterCommand_ != 0; }
    void SetHideMenuBarAfterCommand(bool on) { hideMenuBarAfterCommand_ = on ? 1 : 0; }
    // Deletes every menu of the menu bar (shutdown).
    void MenuBarDeleteAll() { menuBar_.DeleteAll(); }
    // Shows the six palettes where they are (the OpenGL preview in front first, the time
    // palette on the current time), or hides them. With layout and placeArea the document
    // window's working area becomes, as the palettes come back, the one of the last layout,
    // and as they go, the picture's size centred in the window; with layout alone the view is
    // laid out again. Unless keepNano the nano preview is made again (nano: whether or not it
    // updates itself). The palettes-hidden byte and the window's bit 0x1000 follow.
    void ShowPalettes(bool nano, bool show, bool layout, bool placeArea, bool keepNano);
    bool PalettesHidden() const { return palettesHidden_ != 0; }
    // Recomputes the enabled states of the menu commands from the document window's document
    // and selection and writes them into the menu bar; 0.
    int32_t UpdateMenuCommandStates(CDocWindow* window);

    // ---- The system's messages ------------------------------------------------------------------
    // A change of the work area (WM_SETTINGCHANGE) or of the display (WM_DISPLAYCHANGE) puts the
    // menu bar and the windows in their places again; a second start's command line
    // (WM_COPYDATA, handled when its documents are queued) and a command line of this process
    // (WM_USER) queue their documents; dropped files (WM_DROPFILES) are queued in drop order and
    // the drop goes on to the receivers. 1 when handled, else 0.
    int32_t HandleWindowsMessage(CPlatformData& data);
    // The session is to end: true at once while a modal dialog runs; otherwise the quit command
    // runs, and while its save-changes question is open the messages are pumped. Whether the
    // session may end (false without a document window or while the quit still waits).
    bool HandleEndSession();
    // The windows are laid out again when the bounds they were laid out on have changed; 0.
    int32_t FitDocumentWindow();

    // ---- Documents waiting to be opened ----------------------------------------------------------
    // Appends a document; 9 when memory runs out.
    [[nodiscard]] int32_t QueueDroppedFile(const CFileSp& file);
    const std::vector<CFileSp>& DroppedFiles() const { return droppedFiles_; }
    void ClearDroppedFiles() { droppedFiles_.clear(); }
    // Removes the first count documents (at most all of them); true.
    bool RemoveDroppedFiles(uint32_t count);
    // The idle step's share: nothing while no document waits, a batch runs, a modal dialog runs
    // or there is no document window. A document with unsaved changes raises the save-changes
    // question first (its answer comes through the bus to DispatchCommand); otherwise the
    // batch runs. 0 or the batch's or the question's error.
    int32_t RunQueuedDocuments();
    // Works the documents off in order: a scene (an extension beginning with "vl") is opened
    // into the document window, rendered to its end and saved: its picture beside it (the
    // scene's path with ".bmp"), or, with Command and Shift held as the batch starts, the scene
    // itself. A file that is no scene, or that does not open, is opened as a picture into the
    // render image and ends the batch (its result is answered). A cancelled or failed render
    // ends the batch with 0; saves that fail do not. The list is empty afterwards.
    int32_t RunDroppedFiles();
    bool BatchRunning() const { return batchRunning_ != 0; }
    // The files last saved or opened, behind the menu items 'mru0' to 'mru3'.
    CRecentFiles& RecentFiles() { return recentFiles_; }

    // The working area of the document window and the space left for the palettes.
    const CiRect& WorkingArea() const { return workingArea_; }
    const CiRect& PaletteArea() const { return paletteArea_; }

private:
    // DispatchCommand's notices by element name, bound once (MenuCommands.cpp): each answers
    // nothing when the notice is not its case, and the dispatch goes on.
    using TNotice_ = std::optional<int32_t> (*)(CPaletteManager& manager, const CUIMessage& message);
    static const TUINameTable<TNotice_>& Notices_();
    // "create text" or "edit text": the palette comes forward (the create palette with the view).
    std::optional<int32_t> PaletteTab_(bool create);
    // The edit palette's menu command of the code; nothing from another group.
    std::optional<int32_t> EditPaletteCommand_(const CUIMessage& message, uint32_t code);
    // ExecuteCommand's menu sections (MenuCommands.cpp): each answers the codes of its menu and
    // nothing for another's.
    std::optional<int32_t> FileCommand_(uint32_t code, CDocWindow* doc, CAppl* appl);
    std::optional<int32_t> EditCommand_(uint32_t code, CDocWindow* doc);
    std::optional<int32_t> ObjectCommand_(uint32_t code, CDocWindow* doc, bool shift);
    std::optional<int32_t> SceneCommand_(uint32_t code, CDocWindow* doc);
    std::optional<int32_t> RenderMenuCommand_(uint32_t code, CDocWindow* doc, bool shift);
    std::optional<int32_t> WebCommand_(uint32_t code, uint32_t link);
    // The manager leaves the bus, the calls into the windows are cut and the active windows
    // popped: what goes before the windows are deleted.
    void UnlinkWindows_();
    // Makes the window of one slot on its file (adopting it); 9, 13 or 0.
    int32_t MakeWindow_(EWindow slot);
    // The window's set-up now, recording how it was set up.
    int32_t SetupNow_(EWindow slot, ESetup kind);
    static int32_t MemberProc_(intptr_t identity, const CUIMessage* message, CCFEntryData* data);
    // The recent files' menu items from the list (CRecentFiles::UpdateMenu on the menu bar).
    void UpdateRecentFileItems_();
    // Gives the window the palettes, dialogs and menu bar it reaches.
    void LinkDocWindow_(CDocWindow& doc);
    CWebLinks webLinks_;

    CAppl* appl_ = nullptr;
    std::array<std::unique_ptr<CResourceEnv>, kUIFileCount> files_;
    std::array<CUIHostCanvas*, kWindowCount> windows_{};
    std::array<ESetup, kWindowCount> setupKinds_{};
    std::vector<CUIHostCanvas*> made_;
    uint8_t valid_ = 0;
    CUICmFunction commands_;
    CMenuBar menuBar_;
    CiRect workingArea_;
    CiRect paletteArea_;
    CiRect displayArea_;
    std::array<uint8_t, kWindowCount> moved_{};
    uint8_t editPaletteState_ = 0;
    CRecentFiles recentFiles_;
    std::vector<CFileSp> droppedFiles_;
    std::string dataFolder_;
    std::unique_ptr<CPreviewScreen> previewScreen_;
    SDocumentEditors editors_;
    // The value pop-up (the window of the "text edit popup" slot), the program's one.
    std::unique_ptr<CTextEditPopupWindow> valuePopup_;
    uint32_t eagerStart_ = 0;
    uint8_t palettesHidden_ = 0;
    uint8_t hideMenuBarAfterCommand_ = 0;
    uint8_t batchRunning_ = 0;
    CNetFragProcServer* networkJobs_ = nullptr;
};

// Queues the documents named by text on the manager: 0 (also for an empty text or switches
// only, "-..."), 6 for the first named file that does not exist (those before stay queued), 9
// without memory. A text naming one existing file (blanks and all) is that one path; otherwise
// the paths are cut at blanks, or at double quotes when they are quoted.
[[nodiscard]] int32_t QueueDocumentPaths(const char* text, CPaletteManager& manager);

// The program's palette manager (the application's), or null before the application exists.
CPaletteManager* GetPaletteManager();
// Where GetPaletteManager finds it: the application sets it, tests may too.
void SetPaletteManager(CPaletteManager* manager);
