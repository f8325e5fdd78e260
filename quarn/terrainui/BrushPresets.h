#pragma once
// The brush preset library: the pictures that shape the terrain brush, kept in categories.
// Each category is one preset list file (".vlp", a resource file) in a preset folder; the
// folders come from the installation and from the user's and the common documents folders.
//
// A list file holds, per preset and under one id unique in the file, the picture (resource
// type "C3dCImage", named after the picture) and its description record ("vlppresetdesc").
// Lists are always written whole, into a temporary file that then replaces the old one, so a
// failed write leaves the category as it was.
//
// CBrushPatterns is the library's window ("brushpresets"): its state and actions, and the
// elements that show them. The list of the open category is the program-wide CBrushImageList.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/TextEdit.h"

class C3dCImage;
class CFileSp;
class CImage;
class CImElement;
class CMenu;
class CResRef;
class CResourceEnv;
class CSpoolSys;
class CTxElement;

constexpr const char* kBrushPictureType = "C3dCImage";
constexpr const char* kBrushDescriptionType = "vlppresetdesc";
constexpr const char* kBrushListCreator = "Vld6";
constexpr const char* kBrushListExtension = ".vlp";
constexpr const char* kInstalledBrushFolder = "Installed";
constexpr const char* kInstalledBrushList = "Brush Presets.vlp";
// The installed list's protected preset: choosing it means the plain circular brush.
constexpr const char* kDefaultBrushName = "DefaultBrush";
constexpr const char* kImportedDefaultBrushName = "defaultcpy";

constexpr int32_t kBrushGridCells = 50;
constexpr int32_t kBrushGridColumns = 10;
constexpr int32_t kBrushCategoryRows = 14;
// What the name and description edit fields give back.
constexpr uint32_t kBrushNameFieldChars = 61;
constexpr uint32_t kBrushTextFieldChars = 455;

// One preset of the open category; it holds one use of its picture.
struct SBrushImageListEntry {
    C3dCImage* picture = nullptr;
    std::string name;
    std::string description;
    bool selected = false;
};

class CBrushImageList {
public:
    CBrushImageList() = default;
    ~CBrushImageList() { Clear(); }
    CBrushImageList(const CBrushImageList&) = delete;
    CBrushImageList& operator=(const CBrushImageList&) = delete;

    // Takes one use of the picture. 16 for a null picture, 9 when the table cannot grow.
    int32_t Add(C3dCImage* picture, const std::string& name, const std::string& description);
    // Removes the picture's entry and gives its use back.
    void Remove(const C3dCImage* picture);
    // The index of the entry whose picture has the id; -1 when none has.
    int32_t FindById(int32_t id) const;
    // The index of the picture's entry; -1 when it has none.
    int32_t IndexOf(const C3dCImage* picture) const;
    void Clear();

    int32_t Count() const { return int32_t(entries_.size()); }
    SBrushImageListEntry& At(int32_t i) { return entries_[size_t(i)]; }
    const SBrushImageListEntry& At(int32_t i) const { return entries_[size_t(i)]; }

private:
    std::vector<SBrushImageListEntry> entries_;
};

// The list of the open category; created with the first CBrushPatterns, destroyed with it.
extern CBrushImageList* gBrushImageList;

// A new 8 x 8 picture in the application's spool system, appended to the list under its own
// (empty) name; the list holds its use. 0, or 9 when it cannot be made.
int32_t NewBrushImage(CBrushImageList& list, C3dCImage*& out);
// Appends the picture with the name (null: the picture's own) and the second text (null:
// none); false when the entry cannot be made.
bool AppendBrushImage(CBrushImageList& list, const char* secondText, C3dCImage* picture, const char* name);

// Stores the picture's pixels as resource "C3dCImage" id of env, named after the picture (a
// name taken by another resource leaves it unnamed). 16 without a picture or its pixels.
int32_t StorePresetPicture(CResourceEnv* env, const C3dCImage* picture, int32_t id);
// Reads resource "C3dCImage" id of env into a new picture in scratch (one use, the caller's),
// named after the resource. 9 when it cannot be read.
int32_t ReadPresetPicture(CResourceEnv* env, int32_t id, CSpoolSys* scratch, C3dCImage*& picture);
// The two texts of the preset description ("vlppresetdesc") of that identity in source, whole
// (a description's text may pass 255 characters): 0, or 6 with both empty when there is none.
int32_t ReadBrushDescription(std::string& name, int32_t identity, CResourceEnv* source, CSpoolSys* scratch,
                             std::string& second);
// Reads the picture stored under the reference in source and appends it to the list with the
// name and text of its preset description ("vlppresetdesc" of the same identity; both empty
// when there is none): the list holds its one use. 9 when it cannot be read; the list is
// unchanged on failure.
int32_t LoadBrushPictureResource(const CResRef& reference, CBrushImageList* list, CResourceEnv* source,
                                 CSpoolSys* scratch);

// The current pattern of the program's preset window as the paint drag asks for it (null: the
// circular brush), resampled to a 2R x 2R copy for the brush mask. changed tells whether the
// pattern differs from the one of the previous call. 13 when the copy cannot be made.
int32_t BrushPatternCopy(int32_t radius, std::unique_ptr<CImage>& out, bool& changed);

// Where the preset folders are: presetDirectory is the relative path ('|' between folders)
// below the installation root and below "Quarn" in each documents root; defaultFolder is the
// text a path must contain to be the folder chosen first (empty: "Installed").
struct SBrushPresetPlaces {
    std::string installRoot;
    std::string presetDirectory;
    std::vector<std::string> documentsRoots;
    std::string defaultFolder;
};

class CBrushPatterns : public CUIHostCanvas {
public:
    enum EClick : int32_t { kClickPlain = 0, kClickToggle = 1, kClickRange = 2 };

    // Creates the program-wide image list when none exists (9 in Status() when it cannot) and
    // becomes the program's preset window. Without a command function and resources the
    // window only keeps the library's state.
    CBrushPatterns(CSpoolSys* scratch, SBrushPresetPlaces places);
    CBrushPatterns(CUICmFunction* function, CResourceEnv* env, CSpoolSys* scratch, SBrushPresetPlaces places);
    ~CBrushPatterns() override;
    CBrushPatterns(const CBrushPatterns&) = delete;
    CBrushPatterns& operator=(const CBrushPatterns&) = delete;

    // The program's preset window (the one made last), or null.
    static CBrushPatterns* Current();
    int32_t Status() const { return status_; }

    // --- The window -----------------------------------------------------------------------

    // Lays out "brushpresets": the grid's picture, the 50 cells, the element procedures, the
    // name and description edit fields; the preset folders from the texts "preset
    // directories" and "default folders" when none were given. 0, the layout's error, 14 for
    // a missing element, 9 when memory runs out.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    // The window's top left: 330 pixels left of and 203 above the desktop's centre.
    static C2iVector PlacementFor(const CiRect& desktop);
    // Sets the window up on first use, places it, selects the current category (the first
    // when none is) and opens it modally: 0 or the set-up's error.
    int32_t OpenModal();
    // Draws cells firstPreset .. firstPreset + 49 into the grid's picture, places the
    // scrollers and refreshes the grid element.
    void RedrawGrid();
    // Rescans the folders and shows the categories, the folder's name and the scrollers.
    int32_t RefreshCategories();
    CImage* GridImage() const { return gridImage_; }
    CImage* PreviewPicture() const { return previewImage_; }
    // The category line showing the current list, -1 when it is not shown.
    int32_t ShownCategoryLine() const;

    // --- Folders and categories -----------------------------------------------------------

    // Rebuilds the folder and list tables. A current folder without any list gets an empty
    // list named after the folder. 6 without a preset directory.
    int32_t ScanPresetFolders();
    const std::vector<std::string>& Folders() const { return folders_; }
    const std::vector<std::string>& Lists() const { return lists_; }
    int32_t CurrentFolder() const { return currentFolder_; }
    // Makes folder index current and selects its first category.
    int32_t ChooseFolder(int32_t index);
    // The list names (file names without extension) shown from firstCategory, at most 14.
    std::vector<std::string> ShownCategories() const;
    int32_t FirstCategory() const { return firstCategory_; }
    // Scrolls the category column by steps, within 0 .. lists - 14.
    void ScrollCategories(int32_t steps);
    // Height of the category scroller's thumb; 0 while the column does not scroll.
    int32_t CategoryThumbHeight() const;
    const std::string& CurrentListName() const { return currentListName_; }
    std::string CurrentListPath() const;
    bool CurrentIsInstalledList() const;

    // Empties the image list and loads the named category's file (read-only). A file that is
    // not a resource file leaves the list empty and answers 0; 6 without such a list.
    int32_t SelectCategory(const std::string& name);
    // Selects the category of that name, or creates an empty list of that name in the current
    // folder and selects it. 16 for an empty name or one that is not a plain file name.
    int32_t AddCategory(const std::string& name);
    // Deletes the current list file and selects the first category; 16 for the installed
    // list or without lists.
    int32_t DeleteCategory();

    // --- Loading and writing --------------------------------------------------------------

    // Appends every picture of env with its description; when importing "DefaultBrush" is
    // renamed "defaultcpy". A picture that cannot be read stops with 9.
    int32_t LoadPresets(CResourceEnv* env, bool importing);
    // Writes every entry, or only the selected visible ones, with ids 1, 2, ... in list order.
    int32_t WritePresets(CResourceEnv* env, bool selectedOnly);
    // Rewrites the current list file whole; a failure leaves the file as it was.
    int32_t SaveCurrentList();
    // Writes the selected visible presets into a new list file at path (replacing it), whose
    // extension becomes ".vlp".
    int32_t ExportBrushPresets(const std::string& path);
    // Loads the list file at path into the open list and saves it; a file that is no composite
    // file adds nothing, any other that cannot be opened gives 9 and leaves the list alone.
    int32_t ImportBrushList(const std::string& path);
    // Adds the picture file at path, made grey and named after the file, as a new preset of the
    // open list and saves the list ("DefaultBrush" is named "defaultcpy"). 2 for a file no reader
    // knows, -43 when it cannot be read.
    int32_t AddBrushPicture(const std::string& path);
    // The commands: "import" adds the brushes of a chosen list file to the open list (26
    // without categories, 0 when cancelled, else ImportBrushList's answer); "export" writes the
    // selected visible brushes into a chosen new list file (0 with nothing selected or when
    // cancelled); "add" makes a brush of a chosen picture file (26 without categories, 24 when
    // cancelled, else AddBrushPicture's answer). The dialogs remember their folders.
    int32_t OpenBrushList();
    int32_t SaveBrushList();
    int32_t ImportBrushImage();

    // --- Grid -----------------------------------------------------------------------------

    // A click on grid cell 0..49. The cell's picture becomes the current pattern and is shown.
    void ClickCell(int32_t cell, EClick kind);
    bool CellSelected(int32_t cell) const;
    int32_t SelectedCount() const { return selectedCount_; }
    int32_t FirstPreset() const { return firstPreset_; }
    // Rows the grid can scroll by; 0 for 50 presets or fewer.
    int32_t ScrollRows() const;
    // Moves the grid by rows of 10 (or by presets), kept within range.
    void ScrollGrid(int32_t rows);
    void ScrollGridByPresets(int32_t presets);
    // Height and top of the grid scroller's thumb; 0 height while the grid does not scroll.
    int32_t GridThumbHeight() const;
    int32_t GridThumbTop() const;

    // The current pattern: null when none or its entry is gone; without anyPicture null for
    // the installed list's "DefaultBrush" too (the plain circular brush).
    C3dCImage* CurrentPattern(bool anyPicture) const;

    // --- Names and descriptions -----------------------------------------------------------

    // Whether the texts of the last clicked preset may be edited.
    bool CanEditTexts() const;
    // Texts typed into the edit fields; they are stored on commit.
    void EditTexts(const std::string& name, const std::string& description);
    const std::string& ShownName() const { return shownName_; }
    const std::string& ShownDescription() const { return shownDescription_; }
    int32_t CommitEdits();

    // --- Window actions -------------------------------------------------------------------

    int32_t Ok();
    void Cancel();
    int32_t Result() const { return result_; }
    // Whether "delete" may open its dialog (false means a beep).
    bool CanDeleteSelected() const;
    // Removes every selected visible preset and rewrites the list.
    int32_t DeleteSelected();

protected:
    virtual void Beep();
    // The name typed into the "add category" dialog; false when it was cancelled.
    virtual bool AskCategoryName(std::string& name);
    // Whether the user confirmed the named delete dialog ("delete preset", "delete category").
    virtual bool ConfirmDelete(const char* layout);
    // The files chosen for "import", "export" and "add"; false when cancelled or failed, with
    // the command's answer in chooseAnswer_ (1: the folder could not be remembered).
    virtual bool ChooseListToImport(std::string& path);
    virtual bool ChooseListToExport(std::string& path);
    virtual bool ChoosePictureToAdd(std::string& path);
    int32_t chooseAnswer_ = 0;
    int32_t RunOpenDialog_(CFileSp& chosen, CFileSp& folder, const char* filter, const char* title);
    // The pointer on the desktop while the button stays down (false at release).
    virtual bool TrackPointer(C2iVector& desktop);
    // The command code chosen from the folder menu; 0 when the menu closed without a choice.
    virtual intptr_t TrackFolderMenu(CMenu& menu);
    // Waits the ticks (1/60 second each) between the repeats of a held scroll arrow.
    virtual void DelayTicks(uint32_t ticks);

private:
    // What the window shows of the state; nothing before the set-up.
    void ShowCategories_();
    void ShowText_(CTxElement* field, const std::string& text, bool redraw);
    void ShowPreview_(const C3dCImage* picture);
    void DrawCell_(int32_t cell);
    void PlaceScrollers_();
    int32_t GridClick_(const CUIMessage& message);
    int32_t BeginTextEdit_(bool name);
    // Reads the open edit fields back into the edits and hides them.
    void EndTextEdits_();
    int32_t FolderMenu_();
    int32_t DragThumb_(bool grid, const CUIMessage& message);
    int32_t TrackPage_(bool grid, const CUIMessage& message);
    void RepeatWhileHeld_(bool grid, int32_t step);
    int32_t Close_(bool ok);

    void EmptyList();
    bool IsProtected(int32_t index) const;
    void ShowEntry(int32_t index);
    // Writes the open list (or no preset at all) into the list file at path.
    int32_t WriteListFile(const std::string& path, bool selectedOnly, bool empty = false);
    int32_t CountSelected() const;

    CSpoolSys* scratch_;
    SBrushPresetPlaces places_;
    int32_t status_ = 0;
    std::vector<std::string> folders_;
    std::vector<std::string> lists_;
    int32_t currentFolder_ = -1;
    int32_t firstCategory_ = 0;
    std::string currentListName_;
    int32_t firstPreset_ = 0;
    int32_t selectedCount_ = 0;
    int32_t lastClicked_ = -1;
    C3dCImage* current_ = nullptr;
    C3dCImage* accepted_ = nullptr;
    bool edited_ = false;
    std::string editName_;
    std::string editDescription_;
    std::string shownName_;
    std::string shownDescription_;
    int32_t result_ = 0;

    // The window's elements and pictures (null before the set-up).
    CImElement* grid_ = nullptr;
    CImage* gridImage_ = nullptr;
    CiRect cellRects_[kBrushGridCells];
    CImElement* previewElement_ = nullptr;
    CImage* previewImage_ = nullptr;
    CTxElement* nameField_ = nullptr;
    CTxElement* descriptionField_ = nullptr;
    CTxElement* folderLabel_ = nullptr;
    CImElement* folderArrow_ = nullptr;
    CTxElement* categoryLines_[kBrushCategoryRows] = {};
    CImElement* gridSet_ = nullptr;
    CImElement* gridThumb_ = nullptr;
    CImElement* gridState_ = nullptr;
    CImElement* categorySet_ = nullptr;
    CImElement* categoryThumb_ = nullptr;
    CImElement* categoryState_ = nullptr;
    CTextEditTable textEdits_;
    CTextEdit* nameEdit_ = nullptr;
    CTextEdit* descriptionEdit_ = nullptr;
};
