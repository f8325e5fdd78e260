#pragma once
// CPictTextures: the picture library, the modal window "picttextures" in which the user manages
// the document's pictures (the picture list): a scrolling grid of 30 thumbnails, the selected
// picture's colour, alpha and combined previews, loading, pasting, copying, filling, inverting,
// renaming and deleting pictures, picture list files, filter plug-ins over the colour, the alpha
// or the whole picture with one step of undo, and the new-picture dialog. On OK the window that
// opened it takes the selected picture.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"

class C3dCImage;
class C3dMaterial;
class CElement;
class CImage;
class CImElement;
class CPictTexture;
class CTxElement;

// The picture the library has selected (none: null) and the selected grid cell.
extern C3dCImage* gPictLibraryCurrent;
extern int32_t gPictLibrarySelectedCell;

class CPictTextures : public CUIHostCanvas {
public:
    // ==== Grid and operations (PictTexturesGrid.cpp) ===========================================
    static constexpr int32_t kGridCells = 30;
    static constexpr int32_t kGridColumns = 10;
    static constexpr uint32_t kFrameSelected = 0xFFFF0000u;
    static constexpr uint32_t kFrameNormal = 0xFF000000u;
    // The file-dialog texts: entries 7-13 of the window's text list.
    static constexpr int32_t kFirstFileText = 7;
    static constexpr int32_t kFileTexts = 7;
    enum EPictPart : int32_t { kPartColour, kPartAlpha, kPartWhole };

    CPictTextures(CUICmFunction* function, CResourceEnv* env);
    ~CPictTextures() override;
    CPictTextures(const CPictTextures&) = delete;
    CPictTextures& operator=(const CPictTextures&) = delete;

    // Lays out "picttextures", binds the buttons, the previews and the 30 cells and subscribes
    // the heartbeat: 0, the layout's error, 14 for a missing element, 13 when the heartbeat
    // cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Tracks the element under the pointer for the status text.
    int32_t Heartbeat();

    // The grid from the start of the picture list; with a texture its picture's cell is selected.
    int32_t FillGrid(const CPictTexture* select);
    // After a picture was added: scrolls the newest one into view and selects it; its cell.
    int32_t UpdateGrid();
    // Scrolls by delta pictures (a row is 10); false when the move is not allowed.
    bool ScrollGrid(int32_t delta, bool fromKnob);
    // A click on cell: its picture becomes current.
    int32_t ClickCell(int32_t cell);
    // Deletes the current picture, or every picture; beeps without a current picture.
    int32_t DeletePictures(bool all);
    // Runs a filter plug-in over the part of the current picture, keeping one step of undo.
    int32_t RunFilter(EPictPart part);
    // Swaps the filtered picture and its backup.
    int32_t UndoFilter();
    // Copies the picture into the previews and makes it current: 1 for an invalid picture.
    int32_t SetImage(C3dCImage* picture);
    int32_t RefreshPreviews();
    // On OK and after deletions: the opener, or the selection's and edited material, take the
    // current picture.
    int32_t NotifyOpener();
    // The current picture as a new picture texture in the DiffuseC, AmbientC and Trans channels.
    static int32_t ApplyPictureToMaterial(C3dMaterial* material);
    // Fills the part of the current picture (colour or alpha) with white or black, or inverts
    // the alpha (invert set).
    int32_t FillPart(EPictPart part, bool white, bool invert);

    int32_t FirstIndex() const { return firstIndex_; }
    bool ScrollBarShown() const { return scrollBarShown_; }
    C3dCImage* CellPicture(int32_t cell) const { return cell >= 0 && cell < kGridCells ? cells_[cell].picture : nullptr; }
    bool CellSelected(int32_t cell) const { return cell >= 0 && cell < kGridCells && cells_[cell].selected; }
    const std::string& FileText(int32_t entry) const { return fileTexts_[entry - kFirstFileText]; }
    const std::string& NamePattern() const { return namePattern_; }
    const std::string& StatusText() const { return statusText_; }
    CImage* PreviewImage(EPictPart part) const { return previews_[part]; }

    // Hooks of the window's surroundings.
    virtual void Beep();
    // The confirmation window for a command; true when the user confirmed.
    virtual bool Confirm(const char* command);
    // The filter plug-in from source into result: 0 when done, else the cancel or error code.
    virtual int32_t RunFilterPlugin(CImage& source, CImage& result);
    virtual bool OptionHeld() const;
    virtual bool ShiftHeld() const;
    // Shows an error text (the filter's "Please import Picture to apply filter to").
    virtual void ShowError(const char* text);
    // Loads a picture file as a new picture (whole), or into the current picture's colour or
    // alpha; otherForm: the second load form.
    virtual int32_t LoadPicture(EPictPart part, bool otherForm);
    // The naming dialog with text; false when cancelled.
    virtual bool AskName(std::string& text);
    // Opens or saves a picture list file.
    virtual int32_t PictureListFile(bool save);
    // The material being edited (the composer's), or null.
    virtual C3dMaterial* EditedMaterial() const { return nullptr; }
    // Every selected object's material takes the picture under one material undo action.
    virtual int32_t ApplyToSelection() { return 0; }
    // The message to the root element naming the opener.
    virtual void SendOpenerMessage(const char* opener, int32_t width, int32_t height);

    // The grid cell of an element, or -1.
    int32_t CellOf(const CElement* element) const;

    std::string lastError;
    std::string opener;  // the window that opened the library ("doc window"); cleared when told
    int32_t pictureCounter = 0;

private:
    struct SGridCell {
        C3dCImage* picture = nullptr;
        bool selected = false;
    };

    void DrawCell_(int32_t cell);
    void DrawAllCells_();
    void ClearGrid_();
    void PlaceKnob_();
    void ShowScrollBar_(bool on);
    void ShowPreviews_(bool on);
    int32_t PictureCount_() const;
    C3dCImage* ListPicture_(int32_t index) const;
    void NameUnnamed_(C3dCImage* picture);
    void LoadTexts_(CResourceEnv* env);
    void DragKnob_(const C2iVector& start);
    void Deselect_();
    int32_t RegisterMovieName_();

    SGridCell cells_[kGridCells];
    CImElement* cellElements_[kGridCells] = {};
    CImElement* previewElements_[3] = {};
    CImage* previews_[3] = {};  // colour, alpha as grey, combined
    CElement* scrollBar_ = nullptr;
    CElement* knob_ = nullptr;
    CTxElement* status_ = nullptr;
    CElement* lastHover_ = nullptr;
    std::vector<CElement*> hoverables_;
    uint32_t lastHeartbeat_ = 0;
    int32_t firstIndex_ = 0;
    bool scrollBarShown_ = false;
    bool heartbeatSubscribed_ = false;
    CImage* filterSource_ = nullptr;
    CImage* filterResult_ = nullptr;
    CImage* undoBackup_ = nullptr;
    C3dCImage* undoPicture_ = nullptr;
    std::string fileTexts_[kFileTexts];
    std::string namePattern_ = "Image%ld";
    std::string statusText_;
};

// The new-picture dialog "pict dlg": name, width, height and fill colour of a new picture.
class CPictTextDlg : public CUIHostCanvas {
public:
    CPictTextDlg(CUICmFunction* function, CResourceEnv* env);
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The menu 203 item 1-4: 128, 256, 512 or 1024 on both sides.
    void ChooseSize(int32_t item);
    // Pops up menu 203 and answers the chosen item (0: none).
    virtual int32_t PopUpSizeMenu();
    // A picture of the name, size and colour in the picture list.
    int32_t CreatePicture();

    std::string name;
    int32_t width = 128;
    int32_t height = 128;
    uint32_t colour = 0xFF000000u;
};
