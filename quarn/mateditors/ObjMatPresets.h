#pragma once
// CObjMatPresets: the preset library window of materials, objects and textures. Here: what a
// new preset needs of it, the picture of its preview area, the texts of its add-preset dialog,
// its name and description texts, and the storing of a new preset's preview and description.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/mateditors/PreviewMenuHost.h"
#include "quarn/material/PictTexture.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/files/PresetFolders.h"

template <class THandler>
class TUINameTable;

class CAppl;
class C3dBase;
class C3dBaseSys;
class C3dDocument;
class C3dObject;
class CFileSp;
class CElement;
class CImage;
class CPresetImportReaders;
class CResourceEnv;
class CSpoolSys;
struct SOlderGroupRecord;
class C3dMaterial;
class C3dTexture;
class CBaseObject;
class CElement;
class CIxText;
class CMenu;
class CPreviewObject;
class C3dObjectTable;
class CTextEditTable;
class CTextEdit;
class CTxElement;
class CImElement;
class CAddPreset;
class CDeletePreset;
class CAddCategory;
class CDelCategory;
class CMaterialAction;
namespace preset_window {
struct SPictureListHolder;
}

// The one preset library window of the program ("objmatpresets"): the categories of the current
// library as 14 names, the presets of the selected one as a grid of 10 by 5 pictures, the
// selected preset's name and description, and the commands. Opened from the create and edit
// palettes' pop-up buttons and the "texture presets" message (held: under the pointer, choosing
// while the button stays down; clicked: centred and modal), or by an editor that asks for a
// material or texture (the requester).
class CObjMatPresets : public CUIHostCanvas, public CPreviewMenuHost {
public:
    // kind: 0 materials, 1 objects, 2 textures. scratch: where pictures and descriptions are
    // made before they move into a library (not owned). appl: the application (its pointer, keys
    // and file dialogs); without one nothing that needs it runs. The window is not laid out.
    CObjMatPresets(int32_t kind, CSpoolSys* scratch, CAppl* appl = nullptr);
    // The program's window on the resource file "objmatpresets.dat" and the application:
    // materials first, the four dialogs it drives (not owned); it becomes the one Current()
    // answers.
    CObjMatPresets(CResourceEnv* env, CUICmFunction* function, CCanvas* owner, CAddPreset* addPreset,
                   CDeletePreset* deletePreset, CAddCategory* addCategory, CDelCategory* deleteCategory, CAppl* appl);
    // The program's window (the one made last), or null.
    static CObjMatPresets* Current();
    // Releases in this order: the pop-up menu's entries, the picture list, the window's reference
    // on the working material (deleted when it was the last), its reference on its texture, the
    // grid image, the folder and category file tables, the text-edit table, the texture, the
    // preview scene, the three text lists (the third first), the menu's table and the menu.
    virtual ~CObjMatPresets();
    CObjMatPresets(const CObjMatPresets&) = delete;
    CObjMatPresets& operator=(const CObjMatPresets&) = delete;

    int32_t Kind() const { return kind_; }
    // The grid's first visible preset and the selected category row are saved under the current
    // kind and taken from the new kind's saved pair.
    void SetKind(int32_t kind);
    void SaveKindState();

    // ---- The window ---------------------------------------------------------------------------
    // Lays out "objmatpresets" and binds its elements: 0, the layout's error, 14 for a missing
    // element, 9 when memory runs out, 13 when the heartbeat cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override { return BindElements(env); }
    int32_t BindElements(CResourceEnv* env);
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    // The top left of the window (635 by 381, kept 25 pixels off the desktop's right and bottom
    // edges) for the pointer: 25 up and left of it, inside the desktop and below the menu bar;
    // centred: the desktop's middle less (330, 203).
    static C2iVector PlacementFor(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer);
    // Moves the window there, lists the categories, selects the kind's row and shows the window.
    void PlaceWindow(bool atPointer);
    // Opening from "create plopup", "edit plopup" or "texture presets": set up, modal, then after
    // 10 ticks under the pointer and tracking it while the button is held (its result), else
    // centred (26).
    int32_t OpenLibrary(int32_t kind);
    // While the button stays down: over the top or "scrollUp" the grid moves up, over the bottom
    // or "scrollDown" down, over a category it is selected, over a cell its preset is picked;
    // elsewhere nothing is picked. At release the window closes and the picked preset is
    // applied. 0 or the apply's error.
    int32_t TrackPopUp();
    bool PopUpMode() const { return popUpMode_; }
    // "ok" or "cancel": the window closes; ok replies to the requester or applies the preset.
    // The apply's error, else 26.
    int32_t CloseWindow(bool ok);
    // An editor that asks for a material: its window name (the reply's identity), its material
    // and the byte set when ok copies into it (any may be null). A material switches the window
    // to the materials, whose working material starts as a copy of it.
    void RegisterMaterialRequester(const char* name, C3dMaterial* material, uint8_t* changed);
    // An editor that asks for a texture, as RegisterMaterialRequester: a texture switches the
    // window to the textures and is copied into the window's working texture.
    void RegisterTextureRequester(C3dTexture* texture, const char* name, uint8_t* changed);
    const std::string& RequesterName() const { return pickTag; }
    bool LibraryChanged() const { return libraryChanged_; }
    void SetLibraryChanged(bool on) { libraryChanged_ = on; }

    // ---- Grid and category scrolling ----------------------------------------------------------
    // The largest first visible row: 1 up to 50 presets, else ceil(count / 10) - 5.
    static int32_t LastGridRow(int32_t presets);
    // The largest first visible category row: 1 up to 14 categories, else count - 14.
    static int32_t LastCategoryRow(int32_t categories);
    // One row of the grid down or up: the rows still shown move in the grid image, the new one
    // is drawn from the library, marks and frames follow the presets. 0 or the drawing's code.
    int32_t ScrollGridRow(bool down);
    // The arrow buttons: one row at a time within 0 .. 10 x LastGridRow, repeating while the
    // button is held (after 20 ticks, each repeat a tick sooner, down to none) when asked.
    int32_t ScrollGridRows(bool down, bool repeat);
    // The category arrows: the first shown category moves by one within 0 .. LastCategoryRow,
    // with the grid's repeat.
    int32_t ScrollCategories(bool down, bool repeat);
    // One category row: the list moves, is filled again, and the current category stays
    // selected when it still shows.
    int32_t StepCategories(bool down);
    // "scroll item" and "catscroll item": a press in the lower half moves the grid one cell on,
    // in the upper half one back, within 0 .. presets - cells + 1, repeating while the button is
    // held (after 30 ticks, a tick sooner each time); the item shows state 0 at the start, 2 at
    // the end, else 1. 26 or the drawing's code.
    int32_t ScrollGridCells(const C2iVector& press, bool repeat);
    int32_t LastFirstCell() const;
    // A click in the grid's or the category list's track (its own coordinates): a page of arrow
    // steps towards the place aimed at. 26.
    int32_t PageGrid(const C2iVector& press);
    int32_t PageCategories(const C2iVector& press);
    // The thumbs follow the pointer while the button is held, and the grid (by rows) or the
    // list follows the thumb. The grid's: 26 without a table; else 0.
    int32_t DragGridThumb();
    int32_t DragCategoryThumb();
    // Commits the text edits and selects the category row whose text is name: its text turns
    // 0x0A0A0A, the others 0x969696; its file is opened (read-only when it may not be written)
    // and the grid drawn. 0 or the open's code.
    int32_t SelectCategory(const std::string& name);
    // Fills the 14 category texts from the list's first row.
    void ScanCategories();
    // The row whose category text is name, or -1.
    int32_t FindCategoryText(const std::string& name) const;
    // The index of the category file whose name without its extension is name (ignoring case),
    // or -1.
    int32_t FindCategoryFile(const std::string& name) const;
    // The current category name becomes the text of the kind's selected row (unchanged when the
    // row shows none).
    void RememberCategoryName();
    const std::string& CategoryName() const { return categoryName_; }
    // Draws the frame around a cell in the grid image, red when marked (0x00FF0000), clear
    // otherwise; the grid is redrawn when asked.
    void DrawCellFrame(size_t cell, bool invalidate);
    // The cell under a point of the window (its own coordinates), or -1.
    int32_t CellAt(const C2iVector& windowPoint) const;
    // Cell colours: the frames of marked and unmarked cells, cells without a preset and cells
    // whose picture cannot be read.
    static constexpr uint32_t kMarkedFrame = 0x00FF0000u;
    static constexpr uint32_t kUnmarkedFrame = 0x00000000u;
    static constexpr uint32_t kEmptyCell = 0xFF000000u;
    static constexpr uint32_t kUnreadableCell = 0xFFFFFFFFu;
    static constexpr uint32_t kSelectedCategoryText = 0xFF0A0A0Au;
    // The category files of each kind: their file type and extension.
    static constexpr const char* kKindFileTypes[3] = {"Vmat", "Vobp", "Vbrt"};
    static constexpr const char* kKindExtensions[3] = {".mat", ".obp", ".vlt"};
    static constexpr uint32_t kOtherCategoryText = 0xFF969696u;
    // "preset popup": the menu of the preset folders (sorted, the kind's ticked); a chosen folder
    // becomes the kind's, its categories are listed from the top and the first is selected. 26,
    // or 9 when the menu cannot be made.
    int32_t ChooseFolder();
    // Shows the category at index of the file list: past row 13 the list scrolls so that it is
    // the last row; then it is selected.
    int32_t ShowCategoryAt(int32_t index);

    // ---- Commands ------------------------------------------------------------------------------
    // A press on "preset name" or "preset description": its text goes into a native edit over
    // the field (the other field's edit is taken back first). 0 without a selected preset or
    // for the protected preset, else 26.
    int32_t BeginTextEdit(const char* fieldName);
    // The edits' texts back into the fields; when a preset is selected and a field was edited,
    // its description takes them (the name made unique against the protected one) and the
    // material or texture the name. 0 or the write's code.
    int32_t CommitTextEdits();
    // The hidden native edit that stands in for a text field while it is edited (the name's 63
    // characters, the description's 456 on several lines), made hidden in the window's edit
    // table at set-up (nothing when the field has one). 0, 9 when it cannot be made.
    int32_t AttachEditControl(CTxElement& field, CTextEdit*& edit);
    // The first selected object of the document (not owned): what the objects library stores.
    void SetFirstSelectedObject(C3dObject* object) { firstSelected_ = object; }
    // The preview of the kind being opened (the first selected object is taken from the
    // document's selection when the window has a document). Materials: the document's current
    // material, or the first selected object's (a group's first leaf's), copied into the working
    // material, named after its last texture and shown on the remembered shape ('pcyl' for a
    // tree's 'pact'). Objects: the first selected object (a light lighting the preview's own
    // object), its flag bit 0x40 saved and cleared while the window shows it and given back when
    // the window closes. Textures: a texture preview restart from row 0 with step 4. 0 or the
    // first error.
    int32_t SetupMaterialPreview();
    int32_t SetupObjectPreview();
    int32_t PrepareTexturePreview();
    // The next slice of the preview render into "preview image" while it runs (not for
    // textures). 0 or the render's error.
    int32_t PreviewHeartbeat();
    // The objects library's chosen preset read into a database of its own; its first object
    // without a parent becomes the preview object, named as the window's name text, and shows in
    // the preview. 0 (also when nothing is chosen) or the read's error.
    int32_t LoadObjectPreview();
    // Frees the object preset loaded for the preview: 1 when none was loaded, else 0.
    int32_t ReleaseObjectPreview();
    // "ok" of the objects library: the preview object stands on the ground at the place the
    // document gives new objects, and every object of the loaded preset moves into the document,
    // which is then rebuilt with a fresh selection. 0 without a loaded preset, else the transfer's
    // or the geometry's error.
    int32_t AddObjectToScene();
    C3dObject* PreviewObject() const { return previewObject_; }
    // The chosen material into the requester's: its channels, or in animation mode a copy at the
    // document's current time that keys it there. 0 or the copy's error.
    int32_t CopyToRequester(C3dMaterial* target);
    // What adding objects asks of the document window: the place of a new object (false: the
    // origin) and the refresh after objects were added. The shell installs them.
    // An applied material becomes the document window's current material (what new objects
    // receive) and the objects' information is refreshed (materialApplied).
    struct SSceneHooks {
        bool (*newObjectPosition)(C3dVector& point) = nullptr;
        void (*objectsAdded)() = nullptr;
        C3dMaterial* (*currentMaterial)() = nullptr;
        void (*materialApplied)() = nullptr;
    };
    static SSceneHooks sSceneHooks;
    // "preview options" of the materials (menu 200) and objects (201) libraries: the menu of the
    // preview's shapes, views and options at the point, ticked as the preview stands, its choice
    // applied to the preview; the textures library's menu 444 (shape and bump of the texture
    // preview). 0 or the menu's loading error.
    int32_t PreviewOptions(const C2iVector& point);
    int32_t TextureOptionsMenu(const C2iVector& point);
    // Presses on the four scroll arrows: the arrow shows its pressed look (picture 1) and tells
    // the window, with the step (-1, -1) up or (1, 1) down as the message's first point. The
    // scrolling loops give the arrows their normal look back when they end.
    static int32_t ArrowUpProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ArrowDownProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // A press on "preview image": the texture preview starts again; any other preview turns
    // while the button is held.
    int32_t PressPreview(const C2iVector& point);
    // Pops a menu of the window up at the point: the chosen item's identity, 0 for none.
    intptr_t TrackPreviewMenu(CMenu& menu, const C2iVector& point) override;
    C3dDocument* PreviewMenuDocument() const override { return document; }
    // The texture preview's bump flag and shape index.
    bool textureBump = false;
    int32_t textureShapeIndex = 0;
    // The material preview's remembered shape (0 until one was shown) and the texture preview's
    // restart request.
    uint32_t rememberedShape = 0;
    int32_t textureRestartStep = 0;
    int32_t textureRestartRow = 0;
    // True when a camera is anywhere below the object.
    static bool HoldsCamera(const C3dObject* object);
    // The preset table read again from the open category (the kind's main type, unmarked);
    // 0 or the library's error.
    int32_t ReloadPresetTable();
    // The description of the kind with that id shown in the name and description texts (the
    // name also through name); the editing mark cleared. 6 when it cannot be read.
    int32_t ShowDescription(int32_t id, std::string* name);
    // A description of the kind with that name and an empty text written into env under id, then
    // shown in the name and description texts. Always 0: a write that fails leaves the preset
    // without a description.
    int32_t CreateDescription(const char* name, int32_t id, CResourceEnv* env);
    // The objects library previews a path: the first selected object is a path ('3dob', 'path').
    bool IsPathObject() const;
    // "Material Preset %ld" and the like (the "names" list's entries 7, 6, 8, 5 when it holds more
    // than three), with the number of presets of the open category.
    std::string DefaultPresetName() const;
    // The name a new preset is offered: the object's, material's or texture's own when it has one
    // ("New Default?" becomes "Material"), else the default; at most 127 characters.
    std::string OfferedPresetName() const;
    // "add": objects need a selected object that neither is nor holds a camera (the user is told
    // why); then the add-preset dialog and, when confirmed, StorePreset. 26 or the store's error.
    int32_t OfferNewPreset();
    // The material, texture or object as a new preset of the open category, with the window's
    // picture and a description of name and text; it takes the first marked preset's place and
    // the grid scrolls to the end when the category fills it. -43 without a category; a
    // read-only category is refused (the user is told -54) with 26; else 26 or the first error.
    int32_t StorePreset(const std::string& name, const std::string& text);
    // Moves the preset to position of the grid's order: 0 (also without a table), 16 for a
    // position outside it, 6 for an empty table or an unknown preset.
    int32_t MovePreset(int32_t presetId, int32_t position);
    // Whether the preset at index carries the open category's protected name.
    bool IsProtectedPreset(size_t index) const;
    // "delete": a beep without a table, without a marked preset or when a marked one is
    // protected; else, once confirmed, DeleteMarkedPresets. 26.
    int32_t DeletePresets();
    // Removes every marked preset with its picture and description; the category's last preset
    // leaves the window without a table. The grid goes back to its top. 0.
    int32_t DeleteMarkedPresets();
    // A category name that is a plain file name: not empty, no separator, no "..".
    static bool AcceptableCategoryName(const std::string& name);
    // Selects the category of that name (in any case), made as a new file of the current folder
    // when there is none. A name that is not a plain file name beeps and makes nothing. 26.
    int32_t AddCategory(const std::string& name);
    // Deletes the open category's file (never one with a protected preset: a beep) and selects
    // the first category. 26.
    int32_t DeleteCategory();

    CTxElement* CategoryText(int32_t row) const { return row >= 0 && row < 14 ? categoryTexts_[row] : nullptr; }
    // Picking a texture preset for another window: the tag of the asking window ("mat comp",
    // "dte"), the texture it edits and where the pick goes back to; mode 4 while picking.
    static constexpr int32_t kPickingMode = 4;
    std::string pickTag;
    C3dTexture* pickTexture = nullptr;
    void* pickReturn = nullptr;
    int32_t mode = 0;
    C3dMaterial* requesterMaterial = nullptr;
    uint8_t* requesterChanged = nullptr;
    // The document the presets go into (not owned).
    C3dDocument* document = nullptr;
    // The apply step of ok and of the pop-up mode: a material preset goes onto the selection.
    // 0 or the apply's error.
    virtual int32_t ApplyPreset();
    // The picked material onto every selected object (a group's children, but those that keep
    // their own, in its place; cameras never), keyed at the current time in animation mode, as
    // one undoable step. 0 or the first error.
    int32_t ApplyMaterialToSelection();
    int32_t ApplyMaterialToObject(C3dObject* object, CMaterialAction& action);
    // The preview render stops; the window is set up (0 or an error).
    virtual void StopPreviewRender();
    virtual int32_t SetupWindow() { return 0; }
    // The picture the preview area shows (not owned; null when there is none).
    void SetPreviewImage(CImage* image) { preview_ = image; }
    CImage* PreviewImage() const { return preview_; }
    // The name and text the user typed into the add-preset dialog.
    void SetAddPresetTexts(const char* name, const char* text);
    // The name and description texts the window shows.
    const std::string& NameText() const { return nameText_; }
    const std::string& DescriptionText() const { return descriptionText_; }
    // The path of the open library and the document window's list of preset file names, which
    // tell the libraries that reserve a name.
    void SetLibraryPath(const std::string& path) { libraryPath_ = path; }
    const std::string& LibraryPath() const { return libraryPath_; }
    void SetPresetFileNames(std::vector<std::string> names) { presetFileNames_ = std::move(names); }
    // The name no preset of the open library may take: only three material libraries have one.
    const char* ProtectedPresetName() const;

    // Stores a copy of the preview picture and a description made from the add-preset
    // dialog's texts into env under id, with the kind's types, and shows the texts. A step
    // that fails leaves its resource out of the library; the answer is 0 in every case.
    int32_t StorePreviewAndDescription(int32_t id, CResourceEnv* env);

    // The open library's composite file (owned), or null.
    void SetLibraryFile(std::unique_ptr<CQuarnDataFile5> library);
    CQuarnDataFile5* LibraryFile() const { return libraryFile_.get(); }
    // Lets the library go; with Control and Alt held and a writable file, its file is rebuilt
    // first (through a temporary file, under the busy pointer). 0 or the rebuild's error.
    int32_t CompactLibrary(bool controlAndAltHeld);
    // ---- The open library ------------------------------------------------------------------
    // One entry per preset in list order; a flagged entry marks where imported presets go.
    struct SLibraryEntry {
        int32_t id = 0;
        uint32_t flags = 0;
    };
    // The open library (not owned) and its entries.
    void SetLibrary(CResourceEnv* library) { library_ = library; }
    CResourceEnv* Library() const { return library_; }
    std::vector<SLibraryEntry>& LibraryEntries() { return entries_; }
    bool LibraryModified() const { return libraryModified_; }
    void MarkLibraryModified() { libraryModified_ = true; }
    // The grid's scroller and its thumb (not owned), and the scroll position (0 .. 10 x (rows - 5)).
    void SetScroller(CElement* scroller, CElement* thumb) { scroller_ = scroller, thumb_ = thumb; }
    void SetScrollPosition(int32_t position) { scrollPosition_ = position; }
    int32_t ScrollPosition() const { return scrollPosition_; }
    static constexpr int32_t kGridPresets = 50;
    // Set while a preset is written.
    static bool sSavingPreset;

    // Saves the object and its descendants as a new preset of the library under the library's
    // next preset id; its entry is added last. 16 without a library or object.
    int32_t SaveObjectAsPreset(C3dObject* object, C3dDocument* document);
    // Copies the preview picture and the description stored under fromId in from to the
    // library's preset id; a part that is missing is left out. 0, or 16 without the two
    // environments.
    int32_t CopyPreviewAndDescription(CResourceEnv* from, int32_t fromId, int32_t id);

    // Imports the objects of a file into the library: each root object list of an object preset
    // file becomes one preset, a Windows 2.x object file (".obj") and an older whole-file object
    // document go through the readers. 0 or the first error; presets saved before it stay.
    int32_t ImportObjects(const CFileSp& file, CPresetImportReaders* readers);

    // What the window shows, brought up to date (the window's own drawing does the work).
    virtual void RestartPreview() {}
    virtual void StartNameEditing(const char* name) { nameText_ = name ? name : ""; }
    virtual void RefreshList() {}
    // With more presets in the open library than the grid's fifty, the scroller is shown and its
    // thumb laid out for the scroll position (LayoutPresetScroller: top and height inside the
    // scroller); otherwise it is hidden. Nothing without a scroller.
    virtual void UpdateScroller();
    // The category scroller shown (more than 14 categories, or scrolled) with its thumb placed,
    // else hidden; the thumb alone. 0.
    int32_t UpdateCategoryScroller();
    int32_t PlaceCategoryScroller();
    // The grid thumb for the scroll position: 214 - 10 x the last row high (at least 40), its top
    // 10 + (214 - height) x (position / 10) / last row. Nothing without a thumb.
    void PlaceScrollerThumb();

    // ---- Folders and categories -----------------------------------------------------------------
    // Where the category folders are: the program's and the documents folders, and per kind the
    // entry of the "preset directories" and "default folders" lists (the window's resources).
    void SetPresetPlaces(const std::string& installRoot, std::vector<std::string> documentsRoots)
    {
        installRoot_ = installRoot;
        documentsRoots_ = std::move(documentsRoots);
    }
    // The two lists of the resource file: 0, or the code of "preset directories" when it cannot
    // be read ("default folders" may be missing). Entry k of each is kind k's.
    int32_t ReadPresetLists(CResourceEnv* env);
    void SetPresetLists(std::vector<std::string> directories, std::vector<std::string> defaults)
    {
        presetDirectories_ = std::move(directories);
        defaultFolders_ = std::move(defaults);
    }
    // The category folders of the kind and the library files of the current folder (an empty
    // library named after a folder that holds none is made): 0, the list's code without the
    // "preset directories" entry, or 9.
    int32_t ScanPresetFolders();
    // The first folder whose path holds the kind's default folder name becomes current, the
    // category offset 0; none: the index stays.
    int32_t ChooseDefaultFolder();
    // Opens a library file (null: the one of the selected category row) for the permission, read
    // only when it may not be written (-54), and lists its presets; with refresh the selection is
    // cleared and the grid's scroller updated. 0; 6 without library files; 9; the file's code.
    int32_t OpenLibraryFile(const std::string* file, bool refresh, int32_t permission);
    // No current preset, no preset marked, no cell marked.
    int32_t ClearSelection();
    // The names shown in the category rows (the library files from the offset on, at most 14)
    // and the category scroller (none when every file shows and the offset is 0).
    std::vector<std::string> ShownCategories() const;
    bool CategoryScrollerShown() const;
    SCategoryScroller CategoryScroller() const;
    int32_t CurrentFolder() const { return currentFolder_[KindSlot_()]; }
    void SetCurrentFolder(int32_t index) { currentFolder_[KindSlot_()] = index; }
    int32_t CategoryOffset() const { return categoryOffset_; }
    void SetCategoryOffset(int32_t offset) { categoryOffset_ = offset; }
    int32_t CategoryRow() const { return selectedCategory_[KindSlot_()]; }
    void SetCategoryRow(int32_t row) { selectedCategory_[KindSlot_()] = row; }
    bool LibraryReadOnly() const { return libraryReadOnly_; }
    int32_t CurrentPresetId() const { return currentPresetId_; }

    // ---- Presets -----------------------------------------------------------------------------
    // The preset at index of the open library read into the material or texture (reset to its
    // defaults first), its id through id; its description's name, when not empty, becomes the
    // object's name and is shown. 6 without a library or for an index outside it; the read's code.
    int32_t LoadMaterialPreset(C3dBase* material, int32_t index, int32_t* id);
    int32_t LoadTexturePreset(C3dBase* texture, int32_t index, int32_t* id);
    // A texture preset of the current texture library drawn at random into texture; the library
    // is closed again. 0, or the scan's or the open's code.
    int32_t ApplyRandomTexturePreset(C3dBase* texture);
    // A click on cell: Ctrl toggles it, Shift extends the selection from the first selected cell,
    // neither selects it alone; then a material or texture preset is loaded into the window's
    // material or texture. Ctrl and Shift together (unless the window is picking a preset for
    // another) replace the preset's preview and description with the window's picture and
    // texts instead. 26 for a cell that shows no preset; else the load's result.
    int32_t ClickPresetGrid(int32_t cell, bool control, bool shift);
    // The "preset grid" press: the text edits committed, the cell under the press point chosen
    // with the held modifiers (plain selects, Shift extends, Control toggles), the preset's texts
    // shown and the frames redrawn. ClickPresetGrid's error, else 26.
    int32_t HandleGridPress(CUIMessage* message);
    // "ok" with a requester: "record undo" to the requester, the chosen material or texture into
    // its own, its changed byte set. 0 without a requester name, else 26.
    int32_t ReplyToRequester();

    // ---- Exchange with other files --------------------------------------------------------------
    // The resource file of the window's texts ("names" and the kinds' filter lists); not owned.
    void SetResources(CResourceEnv* env) { resources_ = env; }
    // The window's own picture list, in use while presets are read or written (null: the
    // document's); not owned.
    CPictTexture::CImageList* ownPictures = nullptr;
    virtual void Beep();
    // Tells the user of an error (the permission error of a library that may not be written).
    virtual void NotifyError([[maybe_unused]] int32_t code) { }
    // The open library's presets of the kind listed afresh: those listed before keep their
    // places and marks, new ones follow in the library's order. 0 (also without a library) or
    // the library's error.
    int32_t RefreshKindTable();
    // The selected presets of the open library, from the last to the first, written into the
    // target library (made when missing) with their previews and descriptions. Materials and
    // textures take the ids the target gives them and pass over a preset that cannot be read or
    // written; 0 also when the target cannot be opened. Objects keep their ids and stop at the
    // first failing preset with its code; those written before it stay.
    int32_t ExportSelectedMaterials(const CFileSp& target);
    int32_t ExportSelectedTextures(const CFileSp& target);
    int32_t ExportSelectedObjects(const CFileSp& target);
    // The materials of a material library added to the open library with their previews and
    // descriptions: where the last selected preset stands (each marked), else at the end. 6
    // without an open library, 9 for an invalid source, else the first error.
    int32_t ImportMaterialLibrary(CResourceEnv* source);
    // The textures of a texture library file added to the open library: the file's code when it
    // cannot be opened (100 for a file that is no composite file), else the import's answer.
    int32_t ImportTextureLibrary(const CFileSp& file);
    // Every texture of source with a preview picture into the open category, each with its
    // picture and description (or a description made from the texture's name): where the last
    // marked preset stood, in the source's order, else at the end. Marks are cleared first. 6
    // without an open category, 9 for an invalid source, else the first error.
    int32_t ImportTexturePresets(CResourceEnv* source);
    // A material file into the open library: a material library, an older-layout material file
    // (".shd" in any case) through the readers, or an older scene file whose materials become
    // presets named as the window offers ("names" entry 0, else "Untitled Preset"). 0 when the
    // file was taken (also when it held no material); the open error of a file that is none.
    int32_t ImportPresetFile(const CFileSp& file, CPresetImportReaders* readers);
    // A material read from another file stored as a new preset with the window's preview and
    // description; the store's error.
    int32_t StoreImportedMaterial(C3dMaterial* material);
    // The import and export commands: the kind's filter list and remembered folder, the dialog,
    // then the file read into or written from the open library. 26 when done (or, for the
    // export, when nothing is selected: a beep); 6 without a library; 9 without the filter list;
    // 1 when the folder cannot be remembered; the dialog's answer (24 after a cancel); else the
    // reader's or writer's code. A read-only library refuses the import with the permission
    // error and no dialog.
    int32_t ImportFile(CPresetImportReaders* readers);
    int32_t ExportFile();

    // ---- Thumbnail grid ----------------------------------------------------------------------
    // A preset of the current category: its id and whether it is marked (above 0).
    struct SPresetEntry {
        int32_t id = 0;
        int32_t marked = 0;
    };
    // A cell of the grid: its element (may be null) and its area in the grid image.
    struct SThumbnailCell {
        CElement* element = nullptr;
        CiRect area;
        int32_t presetId = -1;  // -1: blank
        bool enabled = false;
        bool marked = false;
    };
    // Each cell shows the preset at the first visible index + its number, enabled (and marked
    // when the preset is marked); a cell without a preset is cleared and its area of the grid
    // image, grown by one pixel on every side, is set to 0. The first error of a thumbnail.
    int32_t BuildThumbnails();
    // Draws the preset's preview picture from the library fitted into the grid image's area
    // (nothing when the library holds none); 0 or an error.
    virtual int32_t DrawThumbnail(int32_t presetId, CImage* grid, const CiRect& area);
    // The window shows; then the grid element is redrawn.
    virtual bool WindowVisible() const { return false; }

    // The working material: the window holds one reference on it (the old one is released).
    void SetWorkingMaterial(C3dMaterial* material);
    C3dMaterial* WorkingMaterial() const { return material_; }
    C3dTexture* Texture() const { return texture_; }

    // A pop-up menu entry owns its object.
    struct STxtMenu {
        CBaseObject* object = nullptr;
        std::string text;
    };
    // Deletes every entry's object, empties the entry table and removes the menu's items.
    void ClearPresetMenu();
    // ---- The texture preset menu (the entries' objects are its submenus, their texts the
    // library files) ----
    // Marks the menu out of date and clears it: 0, or 9 when the menu cannot be held.
    int32_t ClearTexturePresetMenu();
    // Rebuilds the menu (identity 69): one item per texture library file of the preset folders,
    // named after the file without its last extension, with a submenu of its presets named by
    // their descriptions (first letter upper case), sorted. A library that cannot be opened keeps
    // an empty submenu. 0, the scan's code, 9 for memory, or the platform set-up's code.
    int32_t BuildTexturePresetMenu();
    bool TexturePresetMenuOutOfDate() const { return textureMenuOutOfDate_; }
    // The record of the submenu whose scrolling menu was chosen; null for none of them.
    const STxtMenu* TexturePresetRecord(intptr_t chosenSubmenu) const;
    // The texture preset menu (rebuilt when out of date) popped up at the desktop point: 0 when
    // nothing is chosen; 26 when a preset was chosen, which the window's texture then holds (or
    // when the menu lists no library); 9, or the library's code. The chosen menu and item number
    // go out when asked.
    int32_t ChooseTexturePreset(const C2iVector& point, intptr_t* menuResult = nullptr, uint32_t* item = nullptr);

    CElement* grid = nullptr;          // the thumbnail grid element (not owned)
    CImage* gridImage = nullptr;       // owned
    int32_t firstVisible = 0;
    std::vector<SPresetEntry> presets;
    std::vector<SThumbnailCell> cells;
    std::vector<STxtMenu> menuEntries;
    CMenu* menu = nullptr;             // owned
    CIxText* texts[3] = {};            // owned: texts 1, 2 and 3
    CPreviewObject* previewScene = nullptr;  // owned
    CTextEditTable* textEdits = nullptr;     // owned
    preset_window::SPictureListHolder* pictureList = nullptr;  // owned
    std::vector<std::string> categoryFiles;
    std::vector<std::string> libraryFolders;

protected:
    // The pointer on the desktop while the button stays down (false at release), now, and a wait.
    virtual bool TrackPointer(C2iVector& desktop);
    virtual C2iVector PointerLocation() const;
    virtual void DelayTicks(uint32_t ticks);
    virtual bool ButtonStillDown();
    // Pops the menu up at the pointer: the chosen item's identity, 0 for none.
    virtual intptr_t TrackFolderMenu(CMenu& menu);
    // The add-preset dialog with name offered: the name and text typed, false when cancelled.
    virtual bool AskNewPreset(std::string& name, std::string& text);
    // Whether the user confirmed the delete dialog of the layout ("delete preset", "delete
    // category").
    virtual bool ConfirmDelete(const char* layout);
    // The name typed into the add-category dialog; false when cancelled.
    virtual bool AskCategoryName(std::string& name);
    // Tells the user the text (the application's error notification).
    virtual void NotifyMessage(const char* text);

private:
    CObjMatPresets(int32_t kind, CSpoolSys* scratch, CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    CAppl* appl_ = nullptr;
    // The window's own elements, each bound once by name to what it does (ObjMatPresetsWindow.cpp).
    using TElement_ = int32_t (*)(CObjMatPresets& window, CUIMessage& message, bool repeat);
    static const TUINameTable<TElement_>& Elements_();
    static int32_t ScrollItem_(CObjMatPresets& window, CUIMessage& message, bool repeat);
    void ForgetCurrent_();
    // Gives the previewed object its bit 0x40 back.
    void RestoreTrajectoryFlag_();
    // The preview scene over "preview image", made on first need; 0 or its error.
    int32_t EnsurePreviewScene_();
    void TakeFirstSelectedObject_();
    void RestartPreviewRender_();
    // The objects preview shown afresh: a path drawn at once with the render stopped, anything
    // else rendered again from a reset shadow cache.
    void RefreshObjectPreview_();
    void FrameAndRestart_(CPreviewObject& scene);
    // The two arrows of a scroller with their normal look (picture 0), redrawn.
    static void ShowArrowsAtRest_(CElement* up, CElement* down);
    // In animation mode: the chosen material copied into target at the document's time, keying
    // it there (result: the copy's answer); false outside animation mode.
    bool CopyAtDocumentTime_(C3dMaterial& target, int32_t& result) const;
    // Draws one cell from its preset (black without one, white when its picture cannot be read).
    int32_t DrawCell_(size_t cell);
    // Marks of the cells from their presets, and their frames; the grid is redrawn once.
    void RefreshMarks_();
    int32_t DragThumb_(CElement* track, CElement* thumb, bool grid);
    // Shows the name and description texts in their fields, or hides both.
    void ShowPresetTexts_(bool show);
    // Selects the category of row 0 when it shows one.
    void SelectFirstCategory_();
    // Repeats step while the button is held, after 20 ticks and a tick sooner each time.
    void RepeatWhileHeld_(bool repeat, const std::function<bool()>& step);
    int32_t CopyPresetExtras_(CResourceEnv* from, int32_t fromId, CResourceEnv* to, int32_t id);
    // Clears every mark of the open category: the place of the last marked preset, -1 for none.
    int32_t ClearMarks_();
    // The selected material or texture presets through scratch into target (the kind's type).
    int32_t ExportSelected_(const CFileSp& target, C3dBase* scratch);
    uint32_t KindSlot_() const { return kind_ >= 0 && kind_ < 3 ? uint32_t(kind_) : 0; }
    int32_t LoadPreset_(C3dBase* object, int32_t index, int32_t* id, const char* descriptionType);

    CResourceEnv* resources_ = nullptr;
    std::string installRoot_;
    std::vector<std::string> documentsRoots_;
    std::vector<std::string> presetDirectories_;
    std::vector<std::string> defaultFolders_;
    int32_t currentFolder_[3] = {-1, -1, -1};
    int32_t selectedCategory_[3] = {0, 0, 0};
    int32_t categoryOffset_ = 0;
    std::unique_ptr<CResourceEnv> openLibrary_;
    bool textureMenuOutOfDate_ = true;
    bool libraryReadOnly_ = false;
    int32_t currentPresetId_ = 0;
    int32_t kind_;
    CSpoolSys* scratch_;
    CImage* preview_ = nullptr;
    std::string libraryPath_;
    std::vector<std::string> presetFileNames_;
    std::string addName_;
    std::string addText_;
    std::string nameText_;
    std::string descriptionText_;
    std::unique_ptr<CQuarnDataFile5> libraryFile_;
    CResourceEnv* library_ = nullptr;
    std::vector<SLibraryEntry> entries_;
    bool libraryModified_ = false;
    C3dMaterial* material_ = nullptr;
    C3dTexture* texture_ = nullptr;  // referenced once by the window
    CElement* scroller_ = nullptr;
    CElement* thumb_ = nullptr;
    int32_t scrollPosition_ = 0;

    CCanvas* owner_ = nullptr;
    C3dObject* firstSelected_ = nullptr;
    CElement* previewElement_ = nullptr;  // "preview image"
    SProgressivePreview texturePreview_;        // the textures library's preview in progress
    std::unique_ptr<C3dBaseSys> loadedPreset_;  // the object preset shown in the preview
    C3dObject* previewObject_ = nullptr;         // its first root object
    bool savedTrajectoryFlag_ = false;
    C3dObject* flagSavedFor_ = nullptr;  // the object whose bit 0x40 the window keeps
    CAddPreset* addPreset_ = nullptr;
    CDeletePreset* deletePreset_ = nullptr;
    CAddCategory* addCategory_ = nullptr;
    CDelCategory* deleteCategory_ = nullptr;
    CElement* title_ = nullptr;
    CTxElement* categoryTexts_[14] = {};
    CElement* scrollParent_ = nullptr;
    CElement* scrollUp_ = nullptr;
    CElement* scrollDown_ = nullptr;
    CElement* scrollArrows_[2] = {};
    CElement* catScrollParent_ = nullptr;
    CElement* catScrollUp_ = nullptr;
    CElement* catScrollDown_ = nullptr;
    CElement* catThumb_ = nullptr;
    CTxElement* folderLabel_ = nullptr;
    CImElement* gridState_ = nullptr;
    CTxElement* nameField_ = nullptr;
    CTxElement* descriptionField_ = nullptr;
    CTxElement* editing_ = nullptr;
    CTextEdit* nameEdit_ = nullptr;  // owned by textEdits
    CTextEdit* descriptionEdit_ = nullptr;
    bool textEdited_ = false;
    std::string categoryName_;
    int32_t savedFirst_[3] = {0, 0, 0};
    int32_t savedRow_[3] = {0, 0, 0};
    bool libraryChanged_ = true;
    bool popUpMode_ = false;
    bool heartbeat_ = false;
};

// The readers of the object files that are not preset files.
class CPresetImportReaders {
public:
    virtual ~CPresetImportReaders() = default;
    // Reads a Windows 2.x object file into the database and adds its objects to the window's
    // library; 0 or the reader's error.
    virtual int32_t ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window) = 0;
    // Reads an older whole-file object document into the database with its group records; its
    // own error when the file is not one.
    virtual int32_t ReadOlderObjects(const CFileSp& file, C3dBaseSys* database,
                                     std::vector<SOlderGroupRecord>& groups) = 0;
    // Every material of an older-layout material file, each stored through the window's
    // StoreImportedMaterial; the first error.
    virtual int32_t ReadWin2Materials([[maybe_unused]] CResourceEnv& env, [[maybe_unused]] CObjMatPresets& window)
    {
        return kErrNotImplemented;
    }
    // The materials of an older scene file, each stored through StoreImportedMaterial until the
    // file ends or a record cannot be read; the file's open error when it is no such file.
    virtual int32_t ReadOlderMaterials([[maybe_unused]] const CFileSp& file, [[maybe_unused]] CObjMatPresets& window)
    {
        return kErrNotImplemented;
    }
};

// The window's own picture list; null when memory runs out.
preset_window::SPictureListHolder* NewPresetPictureList();
// The picture list the holder keeps (null for none).
CPictTexture::CImageList* PresetPictureList(preset_window::SPictureListHolder* holder);

// The first object of the database's '3dob' family without a parent, or null.
C3dObject* FirstRootObject(C3dBaseSys& database);

// Removes an object preset's resources from the library: its object records (read into a
// temporary database in removal mode, which takes their entries out of the library), then its
// preview picture and description. 16 without a library, 9 when the temporary database cannot be
// made, else the read's error.
int32_t RemoveObjectPresetObjects(CResourceEnv* library, CSpoolSys* scratch, int32_t presetId);

// The first object of the list whose selected flag is set: 0, or 6 for an empty list or none.
int32_t FindFirstSelectedObject(const C3dObjectTable* list, C3dObject*& out);
// A light shown in a preview lights the preview's own object: the light is previewed without
// its own drawing and the own object takes entry 1 of the preview's table.
void SetupLightPreview(C3dObject* light, CPreviewObject& preview);
// Rebuilds the geometry of every object of the database, stopping at the first error.
int32_t RebuildObjectGeometry(C3dBaseSys& database);
// One preset of the library removed with its preview picture and description: a material
// (loaded, its resources removed: the load's error, else the removal's), a texture (its
// resources removed: 0) or an object preset's objects (the first error). 9 when the material or
// texture cannot be made.
int32_t DeleteMaterialPreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id);
int32_t DeleteTexturePreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id);
int32_t DeleteObjectPreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id);
// True when an entry of the list holds a picture of exactly that name (case counts).
bool PictureListHasName(const CPictTexture::CImageList* list, const char* name);
// The name of the picture a picture texture shows ("" without one).
const char* PictureTextureName(const CPictTexture& texture);
// Every picture of the list takes a new random non-zero identity that no "C3dCImage" resource
// of the library uses. 0, or the library's error when its table cannot be read.
int32_t RenumberPictures(CPictTexture::CImageList* list, CResourceEnv* library);
// The preview options menu of the resource id (from env) for the preview, popped up at the point
// through the window and its choice applied. 0, or the menu's loading error.
int32_t ShowPreviewOptionsMenu(int32_t menuId, CPreviewObject& preview, CResourceEnv* env, CPreviewMenuHost& window,
                               const C2iVector& point);
