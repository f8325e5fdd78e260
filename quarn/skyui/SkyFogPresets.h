#pragma once
// CSkyFogPresets: the sky preset library window ("skyfogpresets"). It lists the category files
// of the current preset folder as a column of 14 lines, shows the presets of the current
// category as a grid of 7 by 5 preview pictures, the selected preset's preview, name and
// description (both editable in place), and adds, deletes, imports and exports presets and adds
// and deletes categories. Applying a preset replaces the document's sky and sun light. The same
// window restores the default sky for new documents and for the palette's reset.
//
// The files themselves are CSkyPresetFile's (SkyFogPresetsFile.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/skyui/SkyFogPresetsFile.h"
#include "quarn/view/PreviewObject.h"

class CAppl;
class C3dDocument;
class C3dSky;
class C3dSunLight;
class C3dHDRImage;
class CElement;
class CImage;
class CMenu;
class CImElement;
class CSkyAction;
class CSkyFogPalette;
class CTxElement;

class CSkyFogPresets : public CUIHostCanvas {
public:
    CSkyFogPresets(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CSkyFogPresets() override;
    CSkyFogPresets(const CSkyFogPresets&) = delete;
    CSkyFogPresets& operator=(const CSkyFogPresets&) = delete;

    // The application's window (the one made last), or null.
    static CSkyFogPresets* Current();

    // Lays out "skyfogpresets", binds its elements and procedures, makes the grid picture and
    // the preview sky and sun light, and lists the folders and categories: 0, the layout's error,
    // 14 for a missing element, 9 when memory runs out.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;

    // ---- Opening and closing ----
    // The window's top left. At the pointer: 25 pixels up and left of it, moved in so that the
    // window (660 by 406) stays on the desktop, at least 0 from the left and below the menu bar.
    // Otherwise the desktop's middle less (330, 203).
    static C2iVector PlacementFor(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer);
    // Opening from the palette's title strip: the window is set up, an earlier pending undo
    // action is deleted and a new one holds the current settings, the document's sky and sun
    // light go into the preview, and the window opens modally (placed at the pointer while the
    // button is still held, then tracking the pointer; else in the desktop's middle).
    int32_t BeginForDocument();
    // While the button that opened the window stays down: near the top or over "scrollUp" the
    // grid scrolls up, near the bottom or over "scrollDown" down; over a new cell its preset is
    // selected and loaded; elsewhere nothing is selected. At release the window closes and a
    // loaded preset goes into the document as one undoable step.
    int32_t TrackPopUp();
    // The preview's preset into the document's sky and sun light, keyed in animation mode.
    int32_t ApplyToDocument();
    // Opening from the sky lab: ok hands the preset to the lab's sky and sun light (flags: what
    // changed, for the lab) and tells the lab through the message name.
    void BeginForLab(const char* messageName, uint32_t flags, C3dSky* sky, C3dSunLight* sun, C3dHDRImage* hdri);
    bool OpenedForLab() const { return !labMessage_.empty(); }
    // Places the window (at the pointer, or in the desktop's middle), selects the current
    // category again and shows the window in front.
    void PlaceWindow(bool atPointer);
    CSkyAction* PendingAction() const { return pendingAction_; }

    // ---- Folders and categories ----
    // The default category's file (the document window's preset path); categories are compared
    // with it without regard to case.
    void SetDefaultLibraryPath(const std::string& path) { defaultLibraryPath_ = path; }
    const std::string& DefaultLibraryPath() const { return defaultLibraryPath_; }
    // Lists the folders (the resources' "preset directories", relative ones under the program's
    // folder, then the documents folders) and the current folder's categories, and refills the
    // category column: 0.
    int32_t RefreshCategories();
    // Makes folder index current and selects its first category.
    int32_t ChooseFolder(int32_t index);
    const std::vector<std::string>& Folders() const { return folders_; }
    const std::vector<std::string>& Categories() const { return categories_; }
    int32_t FirstShownCategory() const { return firstCategory_; }
    // Selects the category line whose text equals name (commits edits first, opens its file with
    // the read-only retry, clears the fields and redraws the grid): the open's error.
    int32_t SelectCategory(const std::string& name);
    // Moves the first shown category by one line, within 0 .. max(1, n - 14).
    void ScrollCategories(bool down);
    // The category line whose text equals text exactly; -1 for none.
    int32_t FindCategoryButton(const std::string& text) const;
    const std::string& CategoryName() const { return categoryName_; }
    CSkyPresetFile* Library() const { return library_.get(); }
    // "Quarn Default Sky" when the open category is the default library, else null.
    const char* ReservedPresetName() const;
    // Creates the category name in the current folder (a name that is not acceptable as a file
    // name answers 16 and creates nothing), or selects the category of that name (in any letter
    // case) when it exists.
    int32_t AddCategory(const std::string& name);
    // Deletes the open category's file (never the default one's: a beep and 15).
    int32_t DeleteCategory();

    // ---- The grid ----
    int32_t Scroll() const { return scroll_; }
    // Scrolls one row, within rows 0 .. SkyGridExtraRows; false when it may not.
    bool ScrollOneRow(bool down);
    // Scrolls by step presets (the item scroller), within 0 .. n - 35.
    void ScrollByItem(int32_t step);
    // Redraws every cell of the grid picture from the page on show: cells below the preset
    // count show preset scroll + i (0xFF000000 past the list's end) framed by its selection,
    // which becomes the cell's user word 0; the other cells and their frames are cleared to 0.
    // One redraw of the grid is asked for, none while the window is hidden. 0, or the code of
    // the cell registry's failed hold (nothing then changes).
    int32_t UpdateGrid();
    // Selects the preset under local point (of "preset grid") as a click with the modifiers does;
    // 26, also for a point past the last preset.
    int32_t SelectAt(const C2iVector& point, bool shift, bool command);
    int32_t SelectedId() const { return selectedId_; }
    CImage* GridImage() const { return gridImage_; }

    // ---- Presets ----
    // The window's preview scene; its own sky and sun light are the preview sky and sun light,
    // the ones a new preset is made from (made by SetupDialog).
    CPreviewObject& Preview() { return preview_; }
    C3dSky* PreviewSky() const { return preview_.OwnSky(); }
    C3dSunLight* PreviewSun() const { return preview_.SunLight(); }
    // Shows sky and sun in the preview: the preview sky is reset, takes the sky's settings and
    // textures, the preview sun light the sun's values, and the preview sky is prepared.
    int32_t ShowSkyInPreview(const C3dSky& sky, const C3dSunLight& sun);
    // The preview render of "preview image" starts again from a fresh shadow cache (a click on
    // the picture, a newly shown sky or preset). The window's heartbeat renders it.
    void RestartPreview();
    // The window's heartbeat: the preview's pending render into "preview image" (its result),
    // else the pointer feedback of the fields and scroll buttons; 0 while the window sleeps.
    int32_t PreviewHeartbeat(const CCFEntryParms* parms);
    // Renders what remains of the preview picture at once and redraws it, so that a new
    // preset's stored picture is a finished one.
    void FinishPreview();
    // Writes the preview sky and sun light as a new preset with its preview and description,
    // selects only it and scrolls so that the last row shows.
    int32_t StoreNewPreset(const char* name, const char* text);
    // Deletes the selected presets (never the default one in the default category: a beep).
    int32_t DeleteSelectedPresets();
    int32_t ImportPresets(const std::string& path);
    // "import": the file chosen in the open dialog (its folder remembered) into the open
    // category: a sky preset library or an older sky file (ImportPresets), or an older scene
    // file whose skies become presets (sReadOlderSkies, with a white preview and the window's
    // new-preset name). 26 when a file was taken, 24 when cancelled, 6 without a category,
    // else the reading's error.
    int32_t OpenSkyFile();
    // Reads every sky of the older scene file at path into the window's preview sky and stores
    // each as a new preset named name (StoreNewPreset); the shell installs it. 0 or the file's
    // open error.
    using TOlderSkiesReader = int32_t (*)(const std::string& path, CSkyFogPresets& window, const std::string& name);
    static TOlderSkiesReader sReadOlderSkies;
    // Writes the selected presets into a new category file at path (its extension made ".vsk"):
    // the file is built beside the target and takes its place only once written, so that a
    // failed export leaves an existing file as it was. A beep and 26 without a selection.
    int32_t ExportPresets(const std::string& path);
    // The preview's preset into the target sky and sun light: the sky takes the name shown, its
    // settings and textures; the sun light its values with no shadow ambience.
    // flags (when given) gains 1, 2 when the first cloud texture changes and 4 for the second.
    int32_t ApplyPreviewTo(C3dSky& sky, C3dSunLight& sun, uint32_t* flags = nullptr);
    // The default preset into the sky and sun light (see ApplyDefaultSkyFromLibrary); the
    // palette then refreshes from the sky and the open category is released. 0.
    int32_t ApplyDefaultSky(C3dSky& sky, C3dSunLight& sun, bool keyAtTimeZero);

    // ---- In-place editing ----
    // A click on "preset name" or "preset description": 26 when an edit began or went on, 0 when
    // the click is ignored (no preset selected, or the protected default preset).
    int32_t BeginTextEdit(const char* field);
    // Ends the edits and, when a preset is selected and a field was edited, writes its name
    // (63 characters, the reserved-name rule applied) and description (456).
    int32_t CommitTextEdits();
    // The texts the two fields show.
    const std::string& NameText() const { return nameText_; }
    const std::string& DescriptionText() const { return descriptionText_; }

    // The palette that refreshes from the sky after an apply (not owned) and the document.
    CSkyFogPalette* palette = nullptr;
    C3dDocument* document = nullptr;

protected:
    virtual void Beep();
    // The name typed into the add-category dialog; false when it was cancelled. Without the
    // dialog's resources the command does nothing.
    virtual bool AskCategoryName(std::string& name);
    // Whether the user confirmed the named delete dialog ("delete preset", "delete category");
    // false when the dialog cannot be made.
    virtual bool ConfirmDelete(const char* layout);
    // The add-preset dialog, opened with name proposed: the name and description typed, or
    // false when it was cancelled. Without the dialog's resources the preset is stored at once
    // under the proposed name.
    virtual bool AskNewPreset(std::string& name, std::string& text);
    // The file chosen to import from, or the place to export to; false when cancelled. An import
    // that does not go on leaves its answer in chooseAnswer_ (24 cancelled, 1 the folder could
    // not be remembered).
    virtual bool ChooseImportFile(std::string& path);
    virtual bool ChooseExportFile(std::string& path);
    // The remembered export place: the folder the save dialog starts in, and the chosen file
    // remembered after it; false when it cannot be kept (the export then stops with 1). The
    // program's persistence file keeps it between runs; without one it is kept for the run.
    virtual std::string RememberedExportPlace() const;
    virtual bool RememberExportPlace(const std::string& path);
    // The pointer on the desktop while the button stays down (false at release), and now.
    virtual bool TrackPointer(C2iVector& desktop);
    virtual C2iVector PointerLocation() const;
    // The command code chosen from the folder menu; 0 when the menu closed without a choice.
    virtual intptr_t TrackFolderMenu(CMenu& menu);
    // Waits the ticks (1/60 second each) between the repeats of a held scroll arrow.
    virtual void DelayTicks(uint32_t ticks);

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    int32_t OpenCategoryFile();
    void CloseCategoryFile();
    void FillCategoryLines_();
    void PlaceScrollers_();
    void DrawCell(int32_t cell);
    void DrawCellFrame(int32_t cell, bool marked);
    void ShowFields_(bool show);
    void SetField_(CTxElement* field, std::string& text, const std::string& value);
    std::string TextEntry_(const char* list, uint32_t entry) const;
    int32_t chooseAnswer_ = 0;
    int32_t LoadPreset(int32_t id);
    int32_t PresetCount_() const;
    int32_t Close_(bool ok);
    // The keys as a message found them, for the elements' handlers (SkyFogPresets.cpp).
    struct SKeys {
        bool shift;
        bool command;
    };
    // "ok" and "cancel" of the window's own group; another group's go to the elements.
    int32_t OwnClose_(CUIMessage& message, bool ok);
    // A scroll arrow: one step, repeated while the button is held; 26.
    int32_t ScrollRowsWhileHeld_(bool down);
    int32_t ScrollCategoriesWhileHeld_(bool down);
    // "add": the new preset under the name typed into the add-preset dialog.
    int32_t AddPreset_();
    int32_t PostPendingAction_();
    int32_t FolderMenu_();
    // The cell under a desktop point; -1 outside the cells.
    int32_t CellAt_(const C2iVector& desktop) const;
    void ClearSelection();
    // The grid moves by step presets: only the cells it brings into view are read again.
    void ShiftCells_(int32_t step);
    // Repeats step while the button stays down, sooner each time; stops when it answers false.
    void RepeatWhileHeld_(const std::function<bool()>& step);
    int32_t DragThumb_(bool grid, const CUIMessage& message);
    int32_t TrackPage_(bool grid, const CUIMessage& message);

    std::unique_ptr<CSkyPresetFile> library_;
    std::string defaultLibraryPath_;
    std::vector<std::string> folders_;
    std::vector<std::string> categories_;
    int32_t currentFolder_ = 0;
    int32_t firstCategory_ = 0;
    std::string categoryName_;
    int32_t scroll_ = 0;
    int32_t selectedId_ = 0;
    bool modified_ = false;

    CImElement* grid_ = nullptr;
    CImage* gridImage_ = nullptr;
    CiRect cellRects_[kSkyGridCells];
    CImElement* previewElement_ = nullptr;
    CImage* previewImage_ = nullptr;
    CImElement* hdriMark_ = nullptr;
    CTxElement* nameField_ = nullptr;
    CTxElement* descriptionField_ = nullptr;
    CTxElement* folderLabel_ = nullptr;
    CTxElement* categoryLines_[kSkyCategoryLines] = {};
    CImElement* gridThumb_ = nullptr;
    CImElement* gridTrack_ = nullptr;
    CImElement* categoryThumb_ = nullptr;
    CImElement* categoryTrack_ = nullptr;
    CImElement* gridState_ = nullptr;
    CImElement* categoryState_ = nullptr;
    std::string nameText_;
    std::string descriptionText_;
    CTextEditTable textEdits_;
    CTextEdit* nameEdit_ = nullptr;
    CTextEdit* descriptionEdit_ = nullptr;
    CTxElement* editing_ = nullptr;

    CPreviewObject preview_;
    bool heartbeatSubscribed_ = false;
    CSkyAction* pendingAction_ = nullptr;

    // What an opening from the sky lab hands back at ok.
    std::string labMessage_;
    uint32_t labFlags_ = 0;
    C3dSky* labSky_ = nullptr;
    C3dSunLight* labSun_ = nullptr;
    C3dHDRImage* labHdri_ = nullptr;
};
